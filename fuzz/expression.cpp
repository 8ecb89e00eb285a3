// The grid's expression language on any text: parsing either succeeds or throws
// ExpressionError, and evaluating a parsed expression against a row of every kind of value
// either gives a value or throws ExpressionError. Nothing else may happen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/grid/expression.h"

namespace {

using host::grid::ExprValue;

constexpr std::string_view k_columns[] = {"编号", "姓名", "area", "born", "empty"};

class Row final : public host::grid::ExprContext {
  public:
    [[nodiscard]] long row() const override { return 3; }
    [[nodiscard]] long row_count() const override { return 7; }
    [[nodiscard]] ExprValue column(std::size_t index) const override {
        switch (index) {
            case 0:
                return host::Decimal{1234, 0};
            case 1:
                return std::string{"张三 O'Brien"};
            case 2:
                return host::Decimal{-753000, 4};
            case 3:
                return host::Date{1970, 1, 31};
            default:
                return std::monostate{};
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    const host::grid::ColumnResolver columns =
        [](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < std::size(k_columns); ++i)
            if (host::grid::same_name(k_columns[i], name)) return i;
        return std::nullopt;
    };
    try {
        const auto e = host::grid::Expression::parse(text, columns);
        const ExprValue v = e.evaluate(Row{});
        (void)host::grid::as_long(v);
        (void)host::grid::as_condition(v);
        (void)host::grid::as_text(v);
    } catch (const host::grid::ExpressionError&) {
    }
    return 0;
}
