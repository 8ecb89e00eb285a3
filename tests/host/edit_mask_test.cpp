/*
 * Tests Mask::accept, which filters typed text down to what a pattern admits, and Mask::date_of,
 * which reads accepted date text as the first day of its month. A last test covers the EditMask
 * control applying its mask when typing ends.
 */
#include "host/edit_mask.h"

#include <gtest/gtest.h>

#include "host/controls.h"
#include "host/user_actions.h"

namespace {

struct MaskCase {
    const char* typed;
    const char* content;
};

// For "###.##", extra digits are dropped rather than rounded (1234.567 gives 123.56), only the
// first point is kept, and signs, letters, blanks and full-width digits vanish.
TEST(NumberMask, KeepsOnlyWhatTheMaskAdmitsAsTyped) {
    const host::Mask mask{"###.##"};
    const MaskCase cases[] = {
        {"7.5", "7.5"},         {"50", "50"},      {"999.99", "999.99"},
        {"1234.567", "123.56"}, {"12a3", "123"},   {"-5", "5"},
        {"1.2.3", "1.23"},      {" 60 ", "60"},    {".5", ".5"},
        {"7.", "7."},           {"", ""},          {"abc", ""},
        {"１２", ""},           {"0.001", "0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask.accept(c.typed), c.content) << c.typed;
}

// Digits fill the y and m places. A fixed character is written only when a later digit or the last
// place needs it, so "2003" stays bare and "20030" gives "2003年0". Typed separators are skipped.
TEST(DateMask, FillsDigitPlacesAndFixedCharacters) {
    const host::Mask mask{"yyyy年mm月"};
    const MaskCase cases[] = {
        {"200305", "2003年05月"},
        {"2003年05月", "2003年05月"},
        {"2003年05", "2003年05月"},
        {"2003-05", "2003年05月"},
        {"20030", "2003年0"},
        {"2003", "2003"},
        {"2003050607", "2003年05月"},
        {"", ""},
        {"年月", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mask.accept(c.typed), c.content) << c.typed;
}

// No date for incomplete text, month 00 or 13, or year 0000.
TEST(DateMask, ReadsTheFirstDayOfACompleteRealMonthElseNull) {
    const host::Mask mask{"yyyy年mm月"};
    EXPECT_EQ(mask.date_of(mask.accept("200305")), (host::Date{2003, 5, 1}));
    EXPECT_EQ(mask.date_of(mask.accept("200412")), (host::Date{2004, 12, 1}));
    for (const char* typed : {"", "2003", "20030", "200300", "200313", "000005"}) {
        EXPECT_FALSE(mask.date_of(mask.accept(typed)).has_value()) << typed;
    }
}

// Masks with more digit places than a date has: a number too big for its place is no date,
// however many digits it has.
TEST(DateMask, MoreDigitPlacesThanADateHasReadAsNoDate) {
    // A value too large for its place is no date, yet a five-digit year with a leading zero,
    // 02024, reads as 2024.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyyyyyyyyyyyyyyyyyy-mm", "20220244202202442202-01"},
        {"yyyy-mmmmmmmmmmmm", "2024-999999999999"},
        {"yyyy-mm-dddddddddddd", "2024-01-999999999999"},
        {"yyyyy-mm", "12024-01"},
    };
    for (const auto& [pattern, typed] : cases) {
        const host::Mask mask{pattern};
        EXPECT_FALSE(mask.date_of(mask.accept(typed)).has_value()) << pattern << " " << typed;
    }
    const host::Mask five{"yyyyy-mm"};
    EXPECT_EQ(five.date_of(five.accept("02024-03")), (host::Date{2024, 3, 1}));
}

TEST(EditMaskControl, TypingDropsWhatTheMaskRefuses) {
    host::EditMask em{nullptr, "em_1", "###.##"};
    int modified = 0;
    em.on_modified = [&] { ++modified; };
    host::type_and_leave(em, "12x.5");
    EXPECT_EQ(em.text(), "12.5");
    // The mask yields the same content again, so on_modified stays at one call.
    host::type_and_leave(em, "12.5y");  // same content: no change, no event
    EXPECT_EQ(modified, 1);
}

}  // namespace
