/*
 * Tests Expression::parse, which builds an expression from text using a resolver that turns column
 * names into indexes, and evaluate, which computes it against an ExprContext supplying the row
 * number, row count and column values. Row is a fixed context of row 4 of 7. resolve matches A in
 * any case through same_name. eval_text marks null and booleans so they cannot be mistaken for
 * text results. Malformed text throws ExpressionError at parse, and values of the wrong type throw
 * at evaluate.
 */
#include "host/grid/expression.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::Date;
using host::Decimal;
using host::grid::Expression;
using host::grid::ExpressionError;
using host::grid::ExprValue;

// Row 4 of 7, with the columns A (text), 离退休时间 (date or null) and 面积 (decimal).
class Row final : public host::grid::ExprContext {
  public:
    // Decimal{753000, 4} is 753000 / 10^4, read as 75.3 by the cases below.
    std::vector<ExprValue> values{std::string("姓名"), std::monostate{}, Decimal{753000, 4}};
    long row_number = 4;
    [[nodiscard]] long row() const override { return row_number; }
    [[nodiscard]] long row_count() const override { return 7; }
    [[nodiscard]] ExprValue column(std::size_t i) const override { return values.at(i); }
};

// An unknown name gives nullopt, which parse reports as an error, as "nosuch = 1" shows.
std::optional<std::size_t> resolve(std::string_view name) {
    if (host::grid::same_name(name, "a")) return 0;
    if (name == "离退休时间") return 1;
    if (name == "面积") return 2;
    return std::nullopt;
}

// Null and booleans get marker text; every other value goes through as_text.
std::string eval_text(std::string_view text, const Row& row) {
    const ExprValue v = Expression::parse(text, resolve).evaluate(row);
    if (std::holds_alternative<std::monostate>(v)) return "<null>";
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "<true>" : "<false>";
    return host::grid::as_text(v);
}

TEST(Expression, EvaluatesTheTableOfCases) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // rgb packs r + g*256 + b*65536, so rgb(216,233,250) = 216 + 59648 + 16384000 = 16443864,
    // chosen because getrow() is 4 and even. A null compared with 1 is false, null + 1 is null,
    // and a decimal result drops trailing zeros (1 + 2.50 gives 3.5).
    const Case cases[] = {
        {"if ( mod( getrow() , 2) =0 , rgb (216 , 233 , 250 )  , 16777215 )", "16443864"},
        {"if ( isnull( 离退休时间 ) , 0 ,  1)", "0"},
        {"string ( rowcount() )", "7"},
        {"string(rowcount() ) + ' 个 '  ", "7 个 "},
        {"RGB(228,240,253)", "16642276"},
        {"rgb( 32 , 156 , 255)", "16751648"},
        {"A='姓名'", "<true>"},
        {"a = '姓名'", "<true>"},
        {"A='姓'", "<false>"},
        {"A <> '姓名'", "<false>"},
        {"'it''s'", "it's"},
        {"面积 = 75.3", "<true>"},
        {"面积 > 75.29 and 面积 < 75.31", "<true>"},
        {"面积 >= 76 or not (1 = 2)", "<true>"},
        {"面积 <= 75", "<false>"},
        {"离退休时间 = 1", "<false>"},
        {"isnull(离退休时间 + 1)", "<true>"},
        {"1 + 2.50", "3.5"},
        {"10 - 2 * 3", "4"},
        {"-mod(7, 3)", "-1"},
        {"IF(1 < 2, 'yes', 'no')", "yes"},
        {"string(面积)", "75.3"},
        {"'a' < 'b'", "<true>"},
    };
    const Row row;
    for (const Case& c : cases) EXPECT_EQ(eval_text(c.text, row), c.expected) << c.text;
}

TEST(Expression, AlternatingColourFollowsTheRow) {
    const Expression e = Expression::parse(
        "if ( mod( getrow() , 2) =0 , rgb (216 , 233 , 250 )  , 16777215 )", resolve);
    Row row;
    row.row_number = 1;
    EXPECT_EQ(host::grid::as_long(e.evaluate(row)), 16777215);
    row.row_number = 2;
    EXPECT_EQ(host::grid::as_long(e.evaluate(row)), 216 + 233 * 256 + 250 * 65536);
}

// Each text must fail at parse: a stray quote, a missing operand, if with two arguments, an
// unknown name or function, an unclosed parenthesis, two values with no operator, and empty text.
TEST(Expression, ParseErrorsAreClearErrors) {
    const char* bad[] = {"A='O'Brien'", "A=",  "if(1,2)", "nosuch = 1", "frobnicate(1)", "(1 + 2",
                         "'open",       "1 2", ""};
    for (const char* text : bad) {
        try {
            (void)Expression::parse(text, resolve);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const ExpressionError& e) {
            EXPECT_NE(std::string(e.what()).find("Expression"), std::string::npos) << e.what();
        }
    }
}

// Parentheses, not, minus and chains of operators deeper than any list definition needs are a
// parse error, not a walk off the end of the stack.
TEST(Expression, NestingTooDeepIsAParseError) {
    const Row row;
    auto repeat = [](std::string_view s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // A hundred levels of parentheses and a chain of 150 additions still parse, so the depth limit
    // lies above these and below 100000.
    EXPECT_EQ(eval_text(repeat("(", 100) + "1" + repeat(")", 100), row), "1");
    EXPECT_EQ(eval_text("1" + repeat(" + 1", 150), row), "151");
    for (const std::string& text :
         {repeat("(", 100000) + "1" + repeat(")", 100000), repeat("-", 100000) + "1",
          repeat("not ", 100000) + "1 = 1", "1" + repeat(" + 1", 100000),
          repeat("string(", 100000) + "1" + repeat(")", 100000)}) {
        try {
            (void)Expression::parse(text, resolve);
            ADD_FAILURE() << "parsed: " << text.substr(0, 20);
        } catch (const ExpressionError& e) {
            EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos)
                << std::string(e.what()).substr(0, 60);
        }
    }
}

TEST(Expression, ValuesThatDoNotFitAreErrors) {
    const Row row;
    // Text times a number, and text compared with a number, parse but throw once evaluated.
    EXPECT_THROW((void)eval_text("'a' * 2", row), ExpressionError);
    EXPECT_THROW((void)eval_text("A = 1", row), ExpressionError);
}

TEST(Expression, ADoubledQuoteInsideTextIsOneQuote) {
    Row row;
    row.values[0] = std::string("O'Brien");
    // The doubled quote inside the literal is one quote, matching the column's O'Brien.
    EXPECT_EQ(eval_text("A='O''Brien'", row), "<true>");
}

}  // namespace
