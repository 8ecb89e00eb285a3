/*
 * Implements the runtime's text, date, number and colour helpers as free functions that share no
 * state. Dates are worked out from Date's day count or from std::chrono calendar arithmetic.
 * Numbers go through from_chars and to_chars, and each case where a conversion fails is turned
 * into a fixed fallback value.
 */
#include "host/services.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace host {

std::string trim(std::string_view s) {
    // Only the blank counts; an empty or all-blank string gives "", and "  ab " gives first 2,
    // last 3, so "ab".
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string{s.substr(first, last - first + 1)};
}

std::string double_quotes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        out += ch;
        // Each quote is doubled where it stands, so "it's" becomes "it''s".
        if (ch == '\'') out += '\'';
    }
    return out;
}

namespace {
void append_padded(std::string& out, long value, int width) {
    if (value < 0) out += '-';
    // The magnitude is taken in unsigned arithmetic, so the most negative long does not overflow
    // when it is negated.
    const unsigned long magnitude =
        value < 0 ? 0 - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
    const auto digits = static_cast<int>(res.ptr - buf);
    const int sign = value < 0 ? 1 : 0;
    // The sign counts toward the width, and the zeros go after it: year 987 at width 4 gives
    // "0987", and -5 at width 4 gives "-005".
    if (digits + sign < width) out.append(static_cast<std::size_t>(width - digits - sign), '0');
    out.append(buf, res.ptr);
}
}  // namespace

std::string format_date(const Date& d, std::string_view format) {
    std::string out;
    std::size_t i = 0;
    // At each position the tokens are tried in turn, and anything else is copied one character at
    // a time. So "YYY" stays literal, and "YYYYY" gives the year followed by "Y".
    while (i < format.size()) {
        const auto rest = format.substr(i);
        if (rest.starts_with("YYYY")) {
            append_padded(out, d.year(), 4);
            i += 4;
        } else if (rest.starts_with("MM")) {
            append_padded(out, d.month(), 2);
            i += 2;
        } else if (rest.starts_with("DD")) {
            append_padded(out, d.day(), 2);
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

Date relative_date(const Date& d, long days) {
    // Month and year ends are handled by the day count itself, so this needs no calendar logic.
    return Date::from_days(d.days() + days);
}

Date first_of_next_month(const Date& d) {
    // Adding a month to year_month carries month 12 into month 1 of the next year. The day is set
    // to 1 afterwards, so a day of 31 in d cannot produce an invalid date.
    const auto next =
        std::chrono::year_month{d.ymd().year(), d.ymd().month()} + std::chrono::months{1};
    return Date{next / std::chrono::day{1}};
}

// Numbers are read and written with from_chars and to_chars, which always use '.' as the
// decimal point: the C library's conversions follow the process locale, which a desktop
// front end sets from the environment (then 7.5 would read as 7 and print as "7,50").
float to_real(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // The sign is taken here because from_chars does not accept a leading '+'.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first != last && (*first == '+' || *first == '-')) return 0.0F;  // a second sign
    float value = 0.0F;
    // Only the longest number prefix is parsed, so "7.5kg" reads as 7.5; text with no number gives
    // an error and 0.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as a C conversion would.
        double wide = 0.0;
        // The same digits are read again as a double to see which way the float overflowed; a
        // magnitude below 1 means it underflowed.
        const std::errc wide_ec = std::from_chars(first, end, wide).ec;
        bool tiny = wide_ec == std::errc{} && std::fabs(wide) < 1.0;
        if (wide_ec == std::errc::result_out_of_range) {
            const std::string_view digits{first, static_cast<std::size_t>(end - first)};
            const auto e = digits.find_first_of("eE");
            // When even a double overflows, the sign of the exponent decides: "1e-999" gives 0,
            // and "1e999" gives infinity.
            tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        }
        value = tiny ? 0.0F : std::numeric_limits<float>::infinity();
    } else if (ec != std::errc{}) {
        return 0.0F;
    }
    // The sign is applied last, so "-1e999" gives negative infinity.
    return negative ? -value : value;
}

std::string format_number(double value, std::string_view picture) {
    int places = 0;
    const auto point = picture.find('.');
    if (point != std::string_view::npos) {
        for (std::size_t i = point + 1; i < picture.size(); ++i) {
            // Only '0' and '#' after the first '.' count, so "0.00" gives 2 places; the part
            // before the point is ignored.
            if (picture[i] == '0' || picture[i] == '#') ++places;
        }
    }
    // The largest double has 309 digits before the point.
    std::string out(static_cast<std::size_t>(places) + 320, '\0');
    const auto res =
        std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, places);
    // If the conversion fails, the result is an empty string.
    out.resize(res.ec == std::errc{} ? static_cast<std::size_t>(res.ptr - out.data()) : 0);
    // For example, -0.004 with 2 places prints "-0.00", which becomes "0.00".
    if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) {
        out.erase(0, 1);  // no negative zero
    }
    return out;
}

Colour colour_from(std::optional<double> value) {
    // Colours are 32-bit codes; anything far outside has no colour to give.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 4294967295.0) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*value));
}

}  // namespace host
