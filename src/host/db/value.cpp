#include <charconv>

#include "host/db/connection.h"

namespace host::db {

std::optional<std::string> text_of(const ValueView& v) {
    struct Visitor {
        std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::string> operator()(std::int64_t n) const { return std::to_string(n); }
        std::optional<std::string> operator()(double d) const {
            char buf[32];
            const auto res = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, res.ptr);
        }
        std::optional<std::string> operator()(std::string_view s) const { return std::string{s}; }
        std::optional<std::string> operator()(const Date& d) const { return to_iso(d); }
        std::optional<std::string> operator()(const Decimal& d) const { return d.to_string(); }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace host::db
