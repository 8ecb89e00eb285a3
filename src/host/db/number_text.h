#pragma once

// Numbers as text, one way for the screen, the saved files, the print and the expressions:
// powers of ten, unsigned digits (two at a time, for the save path) and a decimal as the
// "[general]" display shows it (every digit it has, trailing zeros of the fraction dropped).
// Written without the process locale.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// 10^0 .. 10^18: every power of ten an int64 holds.
inline constexpr std::array<std::int64_t, 19> powers_of_ten = [] {
    std::array<std::int64_t, 19> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

[[nodiscard]] inline std::int64_t pow10(int n) {
    return powers_of_ten[static_cast<std::size_t>(n)];
}

// Room for any number these functions write: 20 digits, a sign, a point and spare.
inline constexpr std::size_t number_text_room = 24;

namespace number_text_detail {

// "00".."99".
inline constexpr std::array<char, 200> two_digits = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

}  // namespace number_text_detail

// Writes v with at least min_digits digits (leading zeros) ending before `end`; returns the
// first character written.
inline char* digits_before(char* end, std::uint64_t v, int min_digits = 1) {
    char* p = end;
    while (v >= 100) {
        const auto pair = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        *--p = number_text_detail::two_digits[pair + 1];
        *--p = number_text_detail::two_digits[pair];
        min_digits -= 2;
    }
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
        --min_digits;
    } while (v != 0);
    while (min_digits-- > 0) *--p = '0';
    return p;
}

// A decimal of `units` at `scale` (0..18) as "[general]" shows it, written ending before `end`
// (number_text_room characters are enough); returns the first character written.
inline char* general_before(char* end, std::int64_t units, int scale) {
    // The magnitude as unsigned, so that the smallest int64 has one too.
    const std::uint64_t mag =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    const auto pw = static_cast<std::uint64_t>(pow10(scale));
    std::uint64_t frac = mag % pw;
    char* p = end;
    if (frac != 0) {
        int digits = scale;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        p = digits_before(p, frac, digits);
        *--p = '.';
    }
    p = digits_before(p, mag / pw, 1);
    if (units < 0) *--p = '-';
    return p;
}

// Appends v with at least min_digits digits.
inline void append_digits(std::string& out, std::uint64_t v, int min_digits = 1) {
    char buf[number_text_room];
    char* end = buf + sizeof buf;
    const char* p = digits_before(end, v, min_digits);
    out.append(p, static_cast<std::size_t>(end - p));
}

// Appends the "[general]" text of a decimal.
inline void append_general(std::string& out, std::int64_t units, int scale) {
    char buf[number_text_room];
    char* end = buf + sizeof buf;
    const char* p = general_before(end, units, scale);
    out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace host
