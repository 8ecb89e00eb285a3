#pragma once

// The grid's small expression language, parsed once and evaluated per row: the colour,
// visibility and text expressions of the list definitions and the search expressions of `find`.
//
//   if(c, a, b)  mod(a, b)  getrow()  rowcount()  rgb(r, g, b)  isnull(x)  string(x)
//   = <> < > <= >=   + (numbers, or text joined)   - * (numbers)   and or not   ( )
//   123  75.3  'text' (a quote inside is written '')   column names (CJK, or ASCII in any case)
//
// Function names and and/or/not are matched in any case. Numbers are exact decimals; a
// comparison or condition with a null is false; `if` with a null or false condition takes
// its third argument.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/db/date.h"
#include "host/db/decimal.h"

namespace host::grid {

// A value while evaluating: null, true/false, number, text or date.
using ExprValue = std::variant<std::monostate, bool, Decimal, std::string, Date>;

// A text that is not an expression, or a column name that the grid does not have; also
// raised while evaluating for values that do not fit together ('a' * 2).
class ExpressionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What an expression reads while it is evaluated for one row.
class ExprContext {
  public:
    virtual ~ExprContext() = default;
    [[nodiscard]] virtual long row() const = 0;        // getrow(): the row evaluated, 1-based
    [[nodiscard]] virtual long row_count() const = 0;  // rowcount()
    [[nodiscard]] virtual ExprValue column(std::size_t index) const = 0;
};

// Finds a column's 0-based index by name; nullopt when there is no such column.
using ColumnResolver = std::function<std::optional<std::size_t>(std::string_view)>;

// ASCII letters compared without case; other bytes exactly.
[[nodiscard]] bool same_name(std::string_view a, std::string_view b);

class Expression {
  public:
    struct Node;

    // Throws ExpressionError with the position and the reason.
    [[nodiscard]] static Expression parse(std::string_view text, const ColumnResolver& columns);

    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    ~Expression();

    // Throws ExpressionError when the values do not fit the operation.
    [[nodiscard]] ExprValue evaluate(const ExprContext& ctx) const;

    [[nodiscard]] const std::string& text() const { return m_text; }

  private:
    Expression(std::string text, std::unique_ptr<Node> root);
    std::string m_text;
    std::unique_ptr<Node> m_root;
};

// Conversions used by the grid for results: a colour or 0/1 flag as a whole number (nullopt
// for null or text), a condition (true, or a non-zero number), and text ("" for null).
[[nodiscard]] std::optional<long> as_long(const ExprValue& v);
[[nodiscard]] bool as_condition(const ExprValue& v);
[[nodiscard]] std::string as_text(const ExprValue& v);

}  // namespace host::grid
