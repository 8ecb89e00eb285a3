/*
 * Decimal holds a signed 64-bit count of units at a scale of 0..18. parse and from_double build
 * values and refuse overflow. rescaled and rounded move a value to another scale, and compare
 * relies on rescaled before falling back to integer and fractional parts. Text goes through the
 * digit writers of number_text.h, whose pow10 indexes a table, so every scale reaching it must
 * stay within 0..18.
 */
#include "host/db/decimal.h"

#include <cmath>
#include <cstdlib>

#include "host/db/number_text.h"

namespace host {

namespace {

bool valid_scale(int scale) {
    return scale >= 0 && scale <= Decimal::max_scale;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// A second point fails as a non-digit, and a lone sign or point gives nullopt. Example: " -12.50"
// gives units 1250 at scale 2, then -1250.
std::optional<Decimal> Decimal::parse(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t units = 0;
    int scale = 0;
    bool point = false;
    bool digits = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        digits = true;
        if (point) {
            if (scale == max_scale) return std::nullopt;
            ++scale;
        }
        // Units are gathered as a positive count, so the negation at the end never meets the
        // smallest int64.
        if (__builtin_mul_overflow(units, 10, &units) ||
            __builtin_add_overflow(units, c - '0', &units)) {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return Decimal{negative ? -units : units, scale};
}

std::optional<Decimal> Decimal::from_double(double value, int scale) {
    if (!valid_scale(scale) || !std::isfinite(value)) return std::nullopt;
    // std::round rounds half away from zero: 2.5 at scale 0 gives 3.
    const double scaled = std::round(value * static_cast<double>(pow10(scale)));
    // Stays below the int64 limit of about 9.22e18; the negated test also refuses an infinite
    // product.
    if (!(std::fabs(scaled) < 9.2e18)) return std::nullopt;
    return Decimal{static_cast<std::int64_t>(scaled), scale};
}

std::optional<Decimal> Decimal::rescaled(int scale) const {
    if (!valid_scale(scale)) return std::nullopt;
    if (scale >= m_scale) {
        std::int64_t units = 0;
        // 125 at scale 1 to scale 3 becomes 12500, or nullopt if the product overflows.
        if (__builtin_mul_overflow(m_units, pow10(scale - m_scale), &units)) return std::nullopt;
        return Decimal{units, scale};
    }
    const std::int64_t divisor = pow10(m_scale - scale);
    // 1250 at scale 2 to scale 1 gives 125, while 1255 gives nullopt because its last 5 would be
    // lost.
    if (m_units % divisor != 0) return std::nullopt;
    return Decimal{m_units / divisor, scale};
}

std::optional<Decimal> Decimal::rounded(int scale) const {
    if (!valid_scale(scale)) return std::nullopt;
    if (scale >= m_scale) return rescaled(scale);
    const std::int64_t divisor = pow10(m_scale - scale);
    // Division truncates toward zero and the remainder keeps the sign of m_units. For -1255 at
    // scale 2 to scale 1, q is -125 and r is -5; since 5*2 >= 10, q moves to -126, that is -12.6.
    std::int64_t q = m_units / divisor;
    const std::int64_t r = m_units % divisor;
    if (std::llabs(r) * 2 >= divisor) q += m_units < 0 ? -1 : 1;
    return Decimal{q, scale};
}

std::string Decimal::to_string() const {
    const bool negative = m_units < 0;
    // The magnitude as unsigned, so that the smallest int64 has one too.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(m_units) : static_cast<std::uint64_t>(m_units);
    const auto pw = static_cast<std::uint64_t>(pow10(m_scale));
    char buf[number_text_room];
    char* const end = buf + sizeof buf;
    char* p = end;
    if (m_scale > 0) {
        // The fraction is padded to m_scale digits: -50 at scale 2 writes "50", ".", "0" and "-",
        // giving "-0.50".
        p = digits_before(p, magnitude % pw, m_scale);
        *--p = '.';
    }
    p = digits_before(p, magnitude / pw, 1);
    if (negative) *--p = '-';
    return std::string(p, end);
}

std::string Decimal::to_general() const {
    std::string s;
    append_general(s, m_units, m_scale);
    return s;
}

double Decimal::to_double() const {
    return static_cast<double>(m_units) / static_cast<double>(pow10(m_scale));
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
    // Bring both to the larger scale; when that overflows, the one with more whole digits wins,
    // which the integer parts decide.
    const int scale = a.m_scale > b.m_scale ? a.m_scale : b.m_scale;
    const auto x = a.rescaled(scale);
    const auto y = b.rescaled(scale);
    if (x && y) return x->m_units < y->m_units ? -1 : (x->m_units > y->m_units ? 1 : 0);
    // Integer parts truncate toward zero, so -0.5 and 0.5 both have 0 and are ordered by the
    // fraction test.
    const std::int64_t ia = a.m_units / pow10(a.m_scale);
    const std::int64_t ib = b.m_units / pow10(b.m_scale);
    if (ia != ib) return ia < ib ? -1 : 1;
    const double fa = a.to_double() - static_cast<double>(ia);
    const double fb = b.to_double() - static_cast<double>(ib);
    return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

}  // namespace host
