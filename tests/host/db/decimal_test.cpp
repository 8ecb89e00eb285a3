/*
 * Checks host::Decimal, which holds a value as integer units and a scale, where the value is units
 * divided by ten to the scale. parse reads plain decimal text, to_string prints every place of the
 * scale, and to_general drops trailing zeros. Comparison goes by value, and rescaled, rounded and
 * from_double produce a new scale.
 */
#include "host/db/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace host {
namespace {

TEST(Decimal, ParsesAndPrintsDigitForDigit) {
    struct Case {
        const char* text;
        std::int64_t units;
        int scale;
        const char* full;
        const char* general;
    };
    // "75.3000" keeps its four places as 753000 units, and "-0.0" loses its sign as zero units at
    // scale 1; blanks around the number are allowed.
    const Case cases[] = {
        {"75.3000", 753000, 4, "75.3000", "75.3"},
        {"75.3", 753, 1, "75.3", "75.3"},
        {"-0.50", -50, 2, "-0.50", "-0.5"},
        {".5", 5, 1, "0.5", "0.5"},
        {"7.", 7, 0, "7", "7"},
        {" 12 ", 12, 0, "12", "12"},
        {"+0.000", 0, 3, "0.000", "0"},
        {"-0.0", 0, 1, "0.0", "0"},
        {"123456789012.34", 12345678901234, 2, "123456789012.34", "123456789012.34"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = Decimal::parse(c.text);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->units(), c.units);
        EXPECT_EQ(d->scale(), c.scale);
        EXPECT_EQ(d->to_string(), c.full);
        EXPECT_EQ(d->to_general(), c.general);
    }
}

// The one number formatter at its edges: every digit of the widest values, all places of the
// largest scale, and the smallest int64, whose magnitude no int64 holds.
TEST(Decimal, PrintsTheExtremesOfItsRange) {
    struct Case {
        std::int64_t units;
        int scale;
        const char* full;
        const char* general;
    };
    // The smallest int64 at scale 18 prints as -9.223372036854775808, and scale 18 prints all
    // eighteen places.
    const Case cases[] = {
        {std::numeric_limits<std::int64_t>::max(), 0, "9223372036854775807", "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808",
         "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::min(), 18, "-9.223372036854775808",
         "-9.223372036854775808"},
        {1, 18, "0.000000000000000001", "0.000000000000000001"},
        {-100, 18, "-0.000000000000000100", "-0.0000000000000001"},
        {1000000000000000000, 18, "1.000000000000000000", "1"},
        {-7, 3, "-0.007", "-0.007"},
        {1230, 2, "12.30", "12.3"},
        {0, 18, "0.000000000000000000", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + " at " + std::to_string(c.scale));
        const Decimal d{c.units, c.scale};
        EXPECT_EQ(d.to_string(), c.full);
        EXPECT_EQ(d.to_general(), c.general);
    }
}

TEST(Decimal, RefusesWhatIsNoNumber) {
    // The twenty nines do not fit in int64 units, and the last text has nineteen places, more than
    // scale 18.
    for (const char* text : {"", "-", ".", "1.2.3", "1e5", "1,5", "12a", "99999999999999999999",
                             "0.1234567890123456789"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text));
    }
}

TEST(Decimal, ComparesByValueAcrossScales) {
    EXPECT_EQ(*Decimal::parse("1.50"), *Decimal::parse("1.5"));
    EXPECT_LT(*Decimal::parse("-2"), *Decimal::parse("-1.99"));
    // The first value is int64 max at scale 1, so raising it to scale 18 would not fit in int64,
    // yet the comparison must still hold.
    EXPECT_GT(*Decimal::parse("922337203685477580.7"), *Decimal::parse("0.000000000000000001"));
}

TEST(Decimal, RescalesExactlyOrNotAtAll) {
    EXPECT_EQ(Decimal::parse("75.3")->rescaled(4)->to_string(), "75.3000");
    EXPECT_EQ(Decimal::parse("75.3000")->rescaled(1)->to_string(), "75.3");
    // rescaled gives no value when places would be lost; rounded rounds halves away from zero, so
    // 2.345 gives 2.35 and -2.345 gives -2.35.
    EXPECT_FALSE(Decimal::parse("75.3001")->rescaled(2));
    EXPECT_EQ(Decimal::parse("2.345")->rounded(2)->to_string(), "2.35");
    EXPECT_EQ(Decimal::parse("-2.345")->rounded(2)->to_string(), "-2.35");
    EXPECT_EQ(Decimal::from_double(75.30000000000001, 4)->to_string(), "75.3000");
}

}  // namespace
}  // namespace host
