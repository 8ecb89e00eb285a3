#include "app/w_05_zginfo_edit_new.h"

#include <charconv>
#include <variant>

#include "app/globals.h"
#include "app/schema.h"
#include "host/date.h"
#include "host/frontend.h"

namespace app {

namespace {

std::string record_select_sql() {
    std::string sql = "SELECT ";
    bool first = true;
    for (const auto& c : baseinfo_columns()) {
        if (!first) sql += ", ";
        sql += c.name;
        first = false;
    }
    sql += " FROM ";
    sql += baseinfo_table;
    sql += " WHERE 编号 = ?";
    return sql;
}

}  // namespace

std::string value_text(const host::db::Value& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(double d) const {
            char buf[32];
            const auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const host::Date& d) const { return host::to_iso(d); }
        std::string operator()(const host::Decimal& d) const { return d.to_string(); }
    };
    return std::visit(Visitor{}, v);
}

w_05_zginfo_edit_new::w_05_zginfo_edit_new() : host::Window("w_05_zginfo_edit_new") {
    set_title("职工基本信息");
}

int w_05_zginfo_edit_new::wf_retrievedata(const std::string& as_zgbh) {
    ++m_retrievals;
    m_record = as_zgbh;
    m_fields.clear();
    host::db::Connection* conn = sqlca.connection();
    if (conn == nullptr) {
        host::frontend().message(title(),
                                 "The record cannot be read: not connected to a database.");
        return -1;
    }
    try {
        const host::db::Value key{as_zgbh};
        auto rows = conn->select(record_select_sql(), std::span<const host::db::Value>{&key, 1});
        std::vector<host::db::Value> row;
        if (rows->fetch(row, 1) == 0) return 0;
        const auto& cols = rows->columns();
        for (std::size_t i = 0; i < cols.size(); ++i) {
            m_fields.push_back({cols[i].name, std::move(row[i])});
        }
        return 1;
    } catch (const std::exception& e) {
        host::frontend().message(title(), "The record " + as_zgbh + " cannot be read: " + e.what());
        return -1;
    }
}

}  // namespace app
