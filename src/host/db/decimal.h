#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// An exact decimal number: `units` × 10^-`scale`. Areas (4 places) and amounts (2 places) are
// held this way from the database to the screen, the saved files and every write, so that a
// value shown or written back equals the stored one digit for digit. Text is read and written
// without the process locale.
class Decimal {
  public:
    static constexpr int max_scale = 18;

    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t units, int scale) : m_units{units}, m_scale{scale} {}

    // "[-+]digits[.digits]" (".5" and "5." too), blanks around it allowed; no exponent, no
    // thousands separator. nullopt when the text is no such number or does not fit 18 digits.
    [[nodiscard]] static std::optional<Decimal> parse(std::string_view text);
    // A floating-point value (a number SQLite stored as REAL in a decimal column) to `scale`
    // places, rounded half away from zero; nullopt when it does not fit.
    [[nodiscard]] static std::optional<Decimal> from_double(double value, int scale);

    [[nodiscard]] constexpr std::int64_t units() const { return m_units; }
    [[nodiscard]] constexpr int scale() const { return m_scale; }

    // The same value with `scale` places: exact when places are added; when places are
    // removed, nullopt unless the removed digits are all zero.
    [[nodiscard]] std::optional<Decimal> rescaled(int scale) const;
    // Rounded half away from zero to `scale` places (fewer or more).
    [[nodiscard]] std::optional<Decimal> rounded(int scale) const;

    // All places of the scale: "75.3000", "-0.50", "12".
    [[nodiscard]] std::string to_string() const;
    // Trailing zeros of the fraction dropped, and the point with them: "75.3", "12", "-0.5".
    [[nodiscard]] std::string to_general() const;
    // Only for drawing charts or sums where exactness is not needed.
    [[nodiscard]] double to_double() const;

    // By value: 1.50 == 1.5.
    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        return compare(a, b) <=> 0;
    }

  private:
    static int compare(const Decimal& a, const Decimal& b);

    std::int64_t m_units = 0;
    int m_scale = 0;
};

}  // namespace host
