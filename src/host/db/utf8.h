#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace host {

// The length of the UTF-8 sequence a lead byte begins: 1 for ASCII and for a byte that begins
// no sequence, else 2 to 4. Whether the bytes that follow belong to it is for the caller.
[[nodiscard]] constexpr std::size_t utf8_sequence_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// One character of UTF-8 text: its code point and the bytes it takes.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};

// The character that begins at byte `i` of `s`, or nothing when the bytes there are none: a
// stray or missing continuation byte, an overlong form, a surrogate or a value past U+10FFFF.
[[nodiscard]] constexpr std::optional<Utf8Char> decode_utf8(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
        return Utf8Char{b, 1};
    } else if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07u;
    } else {
        return std::nullopt;
    }
    if (i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (cb & 0x3Fu);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
    return Utf8Char{cp, len};
}

}  // namespace host
