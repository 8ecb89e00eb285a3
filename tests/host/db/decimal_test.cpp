#include "host/db/decimal.h"

#include <gtest/gtest.h>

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

TEST(Decimal, RefusesWhatIsNoNumber) {
    for (const char* text : {"", "-", ".", "1.2.3", "1e5", "1,5", "12a", "99999999999999999999",
                             "0.1234567890123456789"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text));
    }
}

TEST(Decimal, ComparesByValueAcrossScales) {
    EXPECT_EQ(*Decimal::parse("1.50"), *Decimal::parse("1.5"));
    EXPECT_LT(*Decimal::parse("-2"), *Decimal::parse("-1.99"));
    EXPECT_GT(*Decimal::parse("922337203685477580.7"), *Decimal::parse("0.000000000000000001"));
}

TEST(Decimal, RescalesExactlyOrNotAtAll) {
    EXPECT_EQ(Decimal::parse("75.3")->rescaled(4)->to_string(), "75.3000");
    EXPECT_EQ(Decimal::parse("75.3000")->rescaled(1)->to_string(), "75.3");
    EXPECT_FALSE(Decimal::parse("75.3001")->rescaled(2));
    EXPECT_EQ(Decimal::parse("2.345")->rounded(2)->to_string(), "2.35");
    EXPECT_EQ(Decimal::parse("-2.345")->rounded(2)->to_string(), "-2.35");
    EXPECT_EQ(Decimal::from_double(75.30000000000001, 4)->to_string(), "75.3000");
}

}  // namespace
}  // namespace host
