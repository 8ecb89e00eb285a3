/*
 * Converts UTF-8 text to GBK bytes through a table of 65536 entries, one per BMP code point, that
 * iconv fills one character at a time on first use. convert decodes each one-, two- or three-byte
 * UTF-8 sequence into a code point, looks it up and writes one or two bytes. append_gbk stops at
 * the first character that cannot be written. append_gbk_sort_key writes a placeholder instead and
 * goes on. The table sits in a function-local static, so it is built once per process.
 */
#include "host/grid/gbk.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace host::grid {

namespace {

constexpr std::uint16_t k_unmapped = 0;

// GBK code of each BMP character: one byte (< 0x100) or two (lead byte high); 0 = none.
struct GbkTable {
    // The 65536 two-byte entries (128 KiB) are held on the heap. Surrogates and characters iconv
    // rejects keep k_unmapped.
    std::unique_ptr<std::array<std::uint16_t, 0x10000>> code =
        std::make_unique<std::array<std::uint16_t, 0x10000>>();

    GbkTable() {
        code->fill(k_unmapped);
        // ASCII maps to itself without asking iconv. Entry 0 stays k_unmapped, but convert copies
        // every byte below 0x80 directly and never looks these entries up.
        for (std::uint32_t c = 1; c < 0x80; ++c) (*code)[c] = static_cast<std::uint16_t>(c);
        iconv_t cd = iconv_open("GBK", "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no GBK");
        for (std::uint32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000) continue;
            // Each code point is passed as four UTF-32LE bytes: low byte first, and the upper two
            // bytes are zero because c stays below 0x10000.
            char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF), 0, 0};
            char out[8];
            char* ip = in;
            char* op = out;
            std::size_t il = sizeof in;
            std::size_t ol = sizeof out;
            // Resets the converter's shift state before every character, so one character's
            // conversion cannot affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) continue;
            const auto n = static_cast<std::size_t>(op - out);
            const auto b0 = static_cast<unsigned char>(out[0]);
            // A one-byte result is stored as is. A two-byte result packs lead byte L and trail
            // byte T as L << 8 | T, which convert splits back into L then T.
            if (n == 1) {
                (*code)[c] = b0;
            } else if (n == 2) {
                (*code)[c] =
                    static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(out[1]));
            }
        }
        iconv_close(cd);
    }
};

const GbkTable& table() {
    // Initialised on the first call only, even when several threads call at once; an iconv_open
    // failure throws from here, and the next call tries again.
    static const GbkTable t;
    return t;
}

}  // namespace

namespace {

// With `key`, a character GBK cannot write sorts after every other (0xFF 0xFF) instead of
// stopping the conversion.
bool convert(std::string& out, std::string_view s, bool key) {
    const auto& code = *table().code;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t len = 0;
        // Only two- and three-byte lead bytes give a length; the existing comment covers every
        // other lead byte.
        if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1Fu;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0Fu;
            len = 3;
        } else {
            len = 0;  // outside the BMP (GBK has none of those) or not UTF-8
        }
        // A sequence cut short by the end of the text, or with a byte that is no continuation
        // byte, counts as unmappable rather than being read past.
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            ok = (cb & 0xC0) == 0x80;
            cp = cp << 6 | (cb & 0x3Fu);
        }
        const std::uint16_t g = ok ? code[cp] : k_unmapped;
        if (g == k_unmapped) {
            if (!key) return false;
            out += "\xFF\xFF";
            // skip the character: its lead byte and any continuation bytes
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        // Codes above 0xFF are written lead byte first, matching how the table packed them.
        if (g > 0xFF) out += static_cast<char>(g >> 8);
        out += static_cast<char>(g & 0xFF);
        i += len;
    }
    return true;
}

}  // namespace

bool append_gbk(std::string& out, std::string_view utf8) {
    return convert(out, utf8, false);
}

void append_gbk_sort_key(std::string& out, std::string_view utf8) {
    convert(out, utf8, true);
}

}  // namespace host::grid
