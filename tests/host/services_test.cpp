/*
 * Checks the host's string, date, number and colour helpers. Number reading and writing are also
 * checked under a locale whose decimal point is a comma. `CommaLocale` switches both the C and the
 * C++ global locale for one test and switches them back when it goes out of scope.
 * `ENTER_COMMA_LOCALE` builds that guard inside a test body and skips or fails the test when the
 * German locale is not installed.
 */
#include "host/services.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <string>

namespace {

// Switches the C and the C++ global locale to German, whose decimal point is a comma, as a
// desktop front end does from the environment; restores both when it goes.
class CommaLocale {
  public:
    // The name returned by `setlocale(LC_ALL, nullptr)` points into storage that later `setlocale`
    // calls overwrite, so it is copied into a string before the switch.
    CommaLocale() : m_c{std::setlocale(LC_ALL, nullptr)} {
        // When the locale is missing, nothing changes and `m_active` stays false, so the
        // destructor restores nothing.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return;
        // `std::locale::global` returns the previous global locale, which is kept for the
        // destructor.
        m_cpp = std::locale::global(std::locale("de_DE.UTF-8"));
        m_active = true;
    }
    ~CommaLocale() {
        if (!m_active) return;
        // Setting a named global C++ locale also resets the C locale, so the C locale is restored
        // afterwards to end up exactly as it was.
        std::locale::global(m_cpp);
        std::setlocale(LC_ALL, m_c.c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    [[nodiscard]] bool active() const { return m_active; }

  private:
    std::string m_c;
    std::locale m_cpp;
    bool m_active = false;
};

// This is a macro and not a function because `FAIL`, `GTEST_SKIP` and `ASSERT_EQ` return from the
// enclosing test body. When the `CI` variable is set, a missing locale is a failure instead of a
// skip. The final assertion confirms that `localeconv` really reports a comma.
#define ENTER_COMMA_LOCALE(guard)                                                        \
    CommaLocale guard;                                                                   \
    if (!(guard).active()) {                                                             \
        if (std::getenv("CI") != nullptr) FAIL() << "the locale de_DE.UTF-8 is missing"; \
        GTEST_SKIP() << "the locale de_DE.UTF-8 is missing; scripts/setup generates it"; \
    }                                                                                    \
    ASSERT_EQ(*std::localeconv()->decimal_point, ',')

// Only the plain space is blank here: a tab and the ideographic space U+3000 survive, and
// all-space input becomes empty.
TEST(Trim, RemovesOnlyTheBlank) {
    EXPECT_EQ(host::trim("  张 三  "), "张 三");
    EXPECT_EQ(host::trim("   "), "");
    EXPECT_EQ(host::trim("\t张三\t"), "\t张三\t");
    EXPECT_EQ(host::trim("\u3000张三\u3000"), "\u3000张三\u3000");
}

// Stepping back one day from March 1 gives Feb 29 in 2004 and Feb 28 in 2003. December rolls over
// into January of the next year.
TEST(Dates, FormatAndMoveAcrossMonthYearAndLeapDays) {
    EXPECT_EQ(host::format_date(host::Date{2003, 5, 1}, "YYYY年MM月"), "2003年05月");
    EXPECT_EQ(host::format_date(host::Date{2003, 4, 30}, "YYYY-MM-DD"), "2003-04-30");
    EXPECT_EQ(host::relative_date(host::Date{2004, 3, 1}, -1), (host::Date{2004, 2, 29}));
    EXPECT_EQ(host::relative_date(host::Date{2003, 3, 1}, -1), (host::Date{2003, 2, 28}));
    EXPECT_EQ(host::relative_date(host::Date{2003, 12, 31}, 1), (host::Date{2004, 1, 1}));
    EXPECT_EQ(host::first_of_next_month(host::Date{2004, 12, 1}), (host::Date{2005, 1, 1}));
    EXPECT_EQ(host::first_of_next_month(host::Date{2003, 7, 1}), (host::Date{2003, 8, 1}));
}

// A bare trailing or leading point still reads as a number. Empty or non-numeric text reads as 0,
// which formats as "0.00".
TEST(Numbers, ConvertAndFormatWithTwoPlaces) {
    struct Case {
        const char* text;
        const char* formatted;
    };
    const Case cases[] = {{"50", "50.00"}, {"7.5", "7.50"},  {"999.99", "999.99"}, {"7.", "7.00"},
                          {".5", "0.50"},  {"0.01", "0.01"}, {"", "0.00"},         {"abc", "0.00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(host::format_number(host::to_real(c.text), "0.00"), c.formatted) << c.text;
    }
}

// Reading stops at the first character that is not part of a number, so "7,5" gives 7 even in a
// comma locale. "-0.004" rounds to "0.00" with no sign. With pattern "0", 2.5 gives "2", and a
// year below 1000 is zero-padded to four digits.
TEST(Numbers, ReadAndWrittenWithAPointWhateverTheLocale) {
    ENTER_COMMA_LOCALE(german);
    struct Case {
        const char* text;
        float value;
        const char* formatted;
    };
    const Case cases[] = {
        {"7.5", 7.5F, "7.50"},       {"80", 80.0F, "80.00"},   {"  +3.25x", 3.25F, "3.25"},
        {"-0.004", -0.004F, "0.00"}, {"7,5", 7.0F, "7.00"},    {"1.5e2", 150.0F, "150.00"},
        {"+-1", 0.0F, "0.00"},       {"1e-999", 0.0F, "0.00"}, {"\t.5", 0.5F, "0.50"},
    };
    for (const auto& c : cases) {
        const float v = host::to_real(c.text);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(host::format_number(v, "0.00"), c.formatted) << c.text;
    }
    EXPECT_TRUE(std::isinf(host::to_real("1e999")));
    EXPECT_EQ(host::format_number(1234567.891, "0.00"), "1234567.89");
    EXPECT_EQ(host::format_number(2.5, "0"), "2");
    EXPECT_EQ(host::format_number(-1.25, "0.0#"), "-1.25");
    EXPECT_EQ(host::format_date(host::Date{987, 5, 1}, "YYYY.MM.DD"), "0987.05.01");
}

// A value beyond int range, such as 1e30, gives no colour, just as null does. For `rgb`, 228 +
// 240*256 + 253*65536 = 16642276.
TEST(Colours, TruncateTowardZeroAndKeepNull) {
    EXPECT_EQ(host::colour_from(15790320.9), 15790320);
    EXPECT_EQ(host::colour_from(-3.9), -3);
    EXPECT_FALSE(host::colour_from(std::nullopt).has_value());
    EXPECT_FALSE(host::colour_from(1e30).has_value());
    EXPECT_EQ(host::rgb(228, 240, 253), 228 + 240 * 256 + 253 * 65536);
}

}  // namespace
