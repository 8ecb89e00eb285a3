/*
 * Implements the record edit window. load reads one base-info row by 编号 into two vectors: m_fields
 * holds the values with decimals brought to their column's scale, for display, and m_stored holds
 * them as returned, with SQLite's raw REAL in place of a decimal. show_fields puts m_fields into
 * the edit controls, and wf_modified and wf_save compare each control's text with that shown text.
 * wf_save checks the changed fields, then runs one UPDATE in one transaction whose WHERE matches
 * every stored value, and appends history entries before committing. On success it updates both
 * vectors and the matching rows in other windows' dw_result grids; reconnects, broken commits and
 * conflicts are each reported to the person.
 */
#include "app/w_05_zginfo_edit_new.h"

#include <variant>

#include "app/field_check.h"
#include "app/globals.h"
#include "app/history.h"
#include "app/schema.h"
#include "host/datagrid.h"
#include "host/db/date.h"
#include "host/frontend.h"
#include "host/grid/grid.h"
#include "host/services.h"

namespace app {

namespace {

constexpr std::string_view key_column = "编号";

bool is_number(const ColumnDef& c) {
    return c.kind == ColumnKind::area || c.kind == ColumnKind::amount;
}

// Every column; on SQLite also every decimal column as an expression, which the back end
// hands over exactly as stored (a REAL with all its digits) rather than at the column's places.
std::string record_select_sql(bool raw_numbers) {
    std::string sql = "SELECT ";
    bool first = true;
    for (const auto& c : baseinfo_columns()) {
        if (!first) sql += ", ";
        sql += c.name;
        first = false;
    }
    // The raw expressions come after all plain columns, in the order of the decimal columns. With
    // five columns whose 3rd and 5th are decimals, row[5] is the 3rd's raw value and row[6] the
    // 5th's.
    if (raw_numbers) {
        for (const auto& c : baseinfo_columns()) {
            if (!is_number(c)) continue;
            sql += ", ";
            sql += c.name;
            sql += " + 0";
        }
    }
    sql += " FROM ";
    sql += baseinfo_table;
    sql += " WHERE 编号 = ?";
    return sql;
}

// What the clerk is told when the database refused a write because it only reads: a PostgreSQL
// hot standby or a server with default_transaction_read_only (SQLSTATE 25006), or a read-only
// SQLite file or connection (SQLITE_READONLY and its extended codes). Empty for other faults.
std::string read_only_refusal(const std::exception& e) {
    const auto* db = dynamic_cast<const host::db::DbError*>(&e);
    if (db == nullptr) return {};
    // The SQLite branch applies only when the error carries no SQLSTATE. Its code is masked to the
    // low byte, so extended codes whose primary code is the read-only one match too.
    constexpr long sqlite_readonly = 8;
    if (db->sqlstate() == "25006")
        return "数据库服务器只读（例如只读副本），修改没有保存，记录保持原样。"
               "请连接主服务器后再保存。";
    if (db->sqlstate().empty() && (db->code() & 0xff) == sqlite_readonly)
        return "数据库文件只读，修改没有保存，记录保持原样。";
    return {};
}

// A decimal read from the database, at its column's scale.
host::db::Value normalized(const ColumnDef& c, host::db::Value v) {
    // Only area and amount columns are rescaled. Other kinds come back unchanged, and so does a
    // value of another type or one that rounded, rescaled or from_double cannot bring to the
    // scale. An integer is taken as a decimal with no places and rescaled.
    if (c.kind != ColumnKind::area && c.kind != ColumnKind::amount) return v;
    const int scale = decimal_scale(c);
    if (const auto* d = std::get_if<host::Decimal>(&v)) {
        if (auto r = d->rounded(scale)) return *r;
    } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
        if (auto r = host::Decimal{*n, 0}.rescaled(scale)) return *r;
    } else if (const auto* f = std::get_if<double>(&v)) {
        if (auto r = host::Decimal::from_double(*f, scale)) return *r;
    }
    return v;
}

// A text as a literal of a grid's find expression.
std::string expression_literal(std::string_view s) {
    std::string literal;
    literal.reserve(s.size() + 2);
    literal += '\'';
    literal += host::double_quotes(s);
    literal += '\'';
    return literal;
}

}  // namespace

std::string value_text(const host::db::Value& v) {
    // A value with no text form shows as an empty string.
    return host::db::text_of(host::db::view_of(v)).value_or(std::string{});
}

w_05_zginfo_edit_new::w_05_zginfo_edit_new() : host::Window("w_05_zginfo_edit_new") {
    set_title("职工基本信息");
    std::vector<host::Control*> order;
    const auto columns = baseinfo_columns();
    // Fields go two to a line in table order: index i sits in column i % 2 and line i / 2. So i =
    // 4 lands at x 600, y 40 + 2 * 90 = 220, and the tab order steps by 10 in the same order.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto edit = std::make_unique<host::SingleLineEdit>(this, std::string{columns[i].name});
        const int col = static_cast<int>(i % 2);
        const int line = static_cast<int>(i / 2);
        edit->move(600 + col * 1400, 40 + line * 90);
        edit->resize(760, 80);
        edit->set_taborder(static_cast<int>(i + 1) * 10);
        edit->set_enabled(false);  // until a record is loaded
        order.push_back(edit.get());
        m_edits.push_back(std::move(edit));
    }
    cb_save.set_text("保存(&S)");
    cb_history.set_text("修改记录(&H)");
    cb_history.set_enabled(false);
    cb_close.set_text("关闭(&C)");
    cb_save.set_enabled(false);
    // The buttons sit one gap below the last line of fields: 7 columns make (7 + 1) / 2 = 4 lines,
    // so y = 40 + 360 + 40 = 440.
    const int buttons_y = 40 + static_cast<int>((columns.size() + 1) / 2) * 90 + 40;
    cb_history.move(1300, buttons_y);
    cb_history.resize(400, 100);
    cb_save.move(1800, buttons_y);
    cb_close.move(2300, buttons_y);
    cb_save.resize(400, 100);
    cb_close.resize(400, 100);
    order.push_back(&cb_history);
    order.push_back(&cb_save);
    order.push_back(&cb_close);
    order_controls(order);

    cb_save.on_clicked = [this] { wf_save(); };
    cb_history.on_clicked = [this] { wf_show_history(); };
    // 关闭 closes only when unsaved changes were settled; 取消 or a failed save keeps the window open.
    cb_close.on_clicked = [this] {
        if (wf_confirm_leave()) close();
    };
    // The close box asks about unsaved changes as 关闭 does.
    on_closequery = [this]() -> long { return wf_confirm_leave() ? 0 : 1; };
}

w_05_zginfo_edit_new::~w_05_zginfo_edit_new() = default;

host::SingleLineEdit* w_05_zginfo_edit_new::field_control(std::string_view column) const {
    for (const auto& e : m_edits) {
        if (e->name() == column) return e.get();
    }
    return nullptr;
}

int w_05_zginfo_edit_new::wf_retrievedata(const std::string& as_zgbh) {
    // The counter rises even when the handover is refused. On 取消 or a failed save the old record
    // stays loaded (-2). Every other outcome reaches show_fields, so a missing record or a failed
    // read leaves the fields empty and disabled.
    ++m_retrievals;
    if (!wf_confirm_leave()) return -2;
    const int r = load(as_zgbh);
    show_fields();
    return r;
}

int w_05_zginfo_edit_new::load(const std::string& as_zgbh) {
    // The vectors are cleared before any database work, so a read that fails or finds nothing
    // leaves no fields. show_fields then treats the window as holding no record.
    m_record = as_zgbh;
    m_fields.clear();
    m_stored.clear();
    host::db::Connection* conn = sqlca.connection();
    if (conn == nullptr) {
        host::frontend().message(title(), "无法读取记录：没有连接数据库。");
        return -1;
    }
    try {
        const host::db::Value key{as_zgbh};
        const bool sqlite = backend_of(*conn) == Backend::sqlite;
        auto rows =
            conn->select(record_select_sql(sqlite), std::span<const host::db::Value>{&key, 1});
        tell_connection_notice(*conn);
        std::vector<host::db::Value> row;
        // At most one row is fetched; none means no record has that number, which returns 0 with
        // the fields empty.
        if (rows->fetch(row, 1) == 0) return 0;
        const auto columns = baseinfo_columns();
        // Index of the next raw SQLite expression, which starts right after the plain columns.
        std::size_t extra = columns.size();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            m_fields.push_back({std::string{columns[i].name}, normalized(columns[i], row[i])});
            m_stored.push_back(row[i]);
            if (!sqlite || !is_number(columns[i])) continue;
            // A number SQLite keeps inexactly (0.1 + 0.2) is compared as kept, not as shown.
            const auto& raw = row[extra++];
            // The raw value replaces the stored one only when SQLite returned a REAL for the
            // expression and the plain column came back as a Decimal. m_fields keeps the rounded
            // form for display.
            if (std::holds_alternative<double>(raw) &&
                std::holds_alternative<host::Decimal>(row[i]))
                m_stored.back() = raw;
        }
        return 1;
    } catch (const std::exception& e) {
        host::frontend().message(title(), "无法读取编号 " + as_zgbh + " 的记录。\n" + e.what());
        return -1;
    }
}

void w_05_zginfo_edit_new::show_fields() {
    // A record counts as loaded only when load filled one field per edit control; otherwise every
    // control, 保存 and 修改记录 are emptied or disabled.
    const bool loaded = m_fields.size() == m_edits.size();
    for (std::size_t i = 0; i < m_edits.size(); ++i) {
        m_edits[i]->set_text(loaded ? value_text(m_fields[i].value) : std::string{});
        m_edits[i]->set_enabled(loaded && m_edits[i]->name() != key_column);
    }
    cb_save.set_enabled(loaded);
    cb_history.set_enabled(loaded);
    if (loaded) {
        const std::string name = value_text(m_fields[column_index("姓名")].value);
        set_title("职工基本信息：" + name + "（编号 " + m_record + "）");
    } else {
        set_title("职工基本信息");
    }
}

bool w_05_zginfo_edit_new::wf_modified() const {
    // Nothing counts as modified while no record is loaded.
    if (m_fields.size() != m_edits.size()) return false;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        // Comparison is by text, so a value retyped in another spelling counts as a change.
        if (m_edits[i]->text() != value_text(m_fields[i].value)) return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> w_05_zginfo_edit_new::wf_changes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (m_fields.size() != m_edits.size()) return out;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_edits[i]->text() != value_text(m_fields[i].value))
            out.emplace_back(m_edits[i]->name(), m_edits[i]->text());
    }
    return out;
}

std::optional<std::string> w_05_zginfo_edit_new::convert(const ColumnDef& c,
                                                         const std::string& text,
                                                         host::db::Value& out) const {
    return check_field(c, text, out);
}

int w_05_zginfo_edit_new::wf_save() {
    // Without a loaded record there is nothing to save, which is reported as success (1).
    if (m_fields.size() != m_edits.size()) return 1;
    const auto columns = baseinfo_columns();
    std::vector<std::size_t> changed;
    std::vector<host::db::Value> values;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const std::string& text = m_edits[i]->text();
        if (text == value_text(m_fields[i].value)) continue;
        host::db::Value v;
        // Every changed field is checked before anything is written. The first wrong one stops the
        // save with 0 and its reason, and nothing is written.
        if (auto why = convert(columns[i], text, v)) {
            host::frontend().message(title(), *why + "。没有保存任何修改。");
            return 0;
        }
        changed.push_back(i);
        values.push_back(std::move(v));
    }
    // An unchanged form writes nothing and reports success.
    if (changed.empty()) return 1;

    host::db::Connection* conn = sqlca.connection();
    if (conn == nullptr) {
        host::frontend().message(title(), "没有连接数据库，修改没有保存。");
        return -1;
    }
    // SET the changed columns; WHERE the record still holds every value it was loaded with,
    // as stored: a number SQLite keeps inexactly is compared as kept, not as the form rounds it.
    std::string sql = "UPDATE ";
    sql += baseinfo_table;
    sql += " SET ";
    for (std::size_t k = 0; k < changed.size(); ++k) {
        if (k > 0) sql += ", ";
        sql += columns[changed[k]].name;
        sql += " = ?";
    }
    sql += " WHERE ";
    // The parameters follow the placeholders: the new values in SET order first, then each
    // non-null stored value in column order. With 地址 and 电话 changed and the 3rd value null, the
    // statement ends in a column-3 test of IS NULL that takes no parameter.
    std::vector<host::db::Value> params = values;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0) sql += " AND ";
        sql += m_fields[i].name;
        // A null stored value is matched with IS NULL, since = ? never matches a null.
        if (host::db::is_null(m_stored[i])) {
            sql += " IS NULL";
        } else {
            sql += " = ?";
            params.push_back(m_stored[i]);
        }
    }
    // The history pairs each changed column's stored value with its new value, both as
    // history::stored_text renders them for that column.
    std::vector<history::Change> entries;
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const auto& c = columns[changed[k]];
        entries.push_back({m_record, std::string{c.name},
                           history::stored_text(c, m_stored[changed[k]]),
                           history::stored_text(c, values[k])});
    }
    // The save id ties this save's history entries together, and commit_outcome looks it up to
    // learn whether a broken COMMIT went through.
    const std::string save_id = history::new_save_id();
    // stage records how far the transaction got, so the handler can tell a failed UPDATE, a failed
    // history write and a broken COMMIT apart.
    enum class Stage { update, history, commit } stage = Stage::update;
    std::int64_t rows = 0;
    try {
        conn->begin();
        rows = conn->execute_params(sql, params);
        // Exactly one row matches only when the record still holds every loaded value. No match
        // means it was changed or deleted meanwhile, and the transaction is rolled back.
        if (rows == 1) {
            stage = Stage::history;
            history::append(*conn, save_id, entries, history::Origin::program);
            stage = Stage::commit;
            conn->commit();
        } else {
            conn->rollback();
        }
    } catch (const std::exception& e) {
        try {
            if (conn->in_transaction()) conn->rollback();
        } catch (const std::exception&) {
            // The connection is gone; the database drops the transaction itself.
        }
        tell_connection_notice(*conn);
        const auto* db_error = dynamic_cast<const host::db::DbError*>(&e);
        // Only a connection fault during COMMIT leaves the outcome unknown; every other failure is
        // handled as having saved nothing.
        if (stage == Stage::commit && db_error != nullptr &&
            db_error->kind() == host::db::DbError::Kind::connection) {
            const bool saved = commit_outcome(*conn, save_id, e.what());
            // That has told what became of the save, the connection made again included.
            (void)conn->take_reconnected();
            if (!saved) return -1;
            // The save went through: carry on as after a commit that answered.
        } else if (const std::string why = read_only_refusal(e); !why.empty()) {
            host::frontend().message(title(), why);
            return -1;
        } else if (stage == Stage::history) {
            host::frontend().message(
                title(),
                std::string{"修改记录无法写入，因此没有保存修改，记录保持原样。原因："} + e.what());
            return -1;
        } else {
            host::frontend().message(
                title(), std::string{"数据库没有保存修改，记录保持原样。原因："} + e.what());
            return -1;
        }
    }
    tell_connection_notice(*conn);
    // A row count other than 1 after a rollback leads to the conflict dialog and returns 0.
    if (rows != 1) {
        record_changed_meanwhile(*conn);
        return 0;
    }
    // Both vectors take the new values, so the next comparison and the next UPDATE's WHERE start
    // from what is now saved.
    for (std::size_t k = 0; k < changed.size(); ++k) {
        m_fields[changed[k]].value = values[k];
        m_stored[changed[k]] = values[k];
    }
    show_fields();
    refresh_grids(changed);
    return 1;
}

void w_05_zginfo_edit_new::tell_connection_notice(host::db::Connection& conn) {
    // A reconnect is told first, then any notice text; when there is neither, nothing is shown.
    if (conn.take_reconnected())
        host::frontend().message(
            title(), "与数据库的连接曾中断，已重新连接。中断期间屏幕上的数据可能已被他人修改。");
    if (const std::string notice = conn.take_notice(); !notice.empty())
        host::frontend().message(title(), notice);
}

bool w_05_zginfo_edit_new::commit_outcome(host::db::Connection& conn, const std::string& save_id,
                                          const std::string& why) {
    // The COMMIT may have reached the server before the link broke. The history entries of
    // the save commit with it or not at all, so asking for them on a new connection tells.
    std::optional<bool> done;
    try {
        // A failed lookup leaves done empty, which is the case where the outcome stays unknown and
        // the person is told to reopen the record later.
        done = history::committed(conn, save_id);
    } catch (const std::exception&) {
    }
    if (!done) {
        host::frontend().message(title(),
                                 "提交修改时与数据库的连接中断，无法查明修改是否已经保存。"
                                 "请稍后关闭并重新打开这条记录查看。原因：" +
                                     why);
        return false;
    }
    if (!*done) {
        host::frontend().message(title(),
                                 "提交修改时与数据库的连接中断；重新连接后查明修改没有"
                                 "保存，记录保持原样。原因：" +
                                     why);
        return false;
    }
    host::frontend().message(title(), "提交修改时与数据库的连接中断；重新连接后查明修改已经保存。");
    return true;
}

void w_05_zginfo_edit_new::record_changed_meanwhile(host::db::Connection& conn) {
    // Only a query that succeeds and finds no row counts as a deletion.
    bool exists = true;
    try {
        const host::db::Value key{m_record};
        auto rows =
            conn.select("SELECT 编号 FROM " + std::string{baseinfo_table} + " WHERE 编号 = ?",
                        std::span<const host::db::Value>{&key, 1});
        std::vector<host::db::Value> row;
        exists = rows->fetch(row, 1) > 0;
    } catch (const std::exception&) {
        // Then say it may have been changed: the more careful of the two.
    }
    if (!exists) {
        host::frontend().message(title(), "编号 " + m_record +
                                              " 的记录在您打开之后已被他人删除。"
                                              "您的修改没有保存。");
        return;
    }
    const auto answer =
        host::frontend().ask(title(),
                             "编号 " + m_record +
                                 " 的记录在您打开之后已被他人修改。您的修改没有保存。\n"
                                 "是否重新读取这条记录？重新读取将放弃您的修改。",
                             "重新读取", "保留我的修改", "取消");
    // Only 重新读取 reloads, which drops the typed changes; the other two answers leave the form as
    // typed.
    if (answer == host::Answer::yes) {
        load(m_record);
        show_fields();
    }
}

bool w_05_zginfo_edit_new::wf_show_history() {
    // Cleared first, so a failed read leaves the history empty.
    m_history.clear();
    host::db::Connection* conn = sqlca.connection();
    if (conn == nullptr) {
        host::frontend().message(title(), "没有连接数据库，无法读取修改记录。");
        return false;
    }
    try {
        m_history = history::for_record(*conn, m_record);
    } catch (const std::exception& e) {
        host::frontend().message(
            title(), "编号 " + m_record + " 的修改记录无法读取。原因：" + std::string{e.what()});
        return false;
    }
    // The history is handed on only when a receiver is set; the read itself counts as success
    // either way.
    if (on_history) on_history();
    return true;
}

bool w_05_zginfo_edit_new::wf_confirm_leave() {
    if (!wf_modified()) return true;
    const auto answer = host::frontend().ask(
        title(), "编号 " + m_record + " 的记录有未保存的修改。是否保存？", "保存", "放弃", "取消");
    switch (answer) {
        case host::Answer::yes:
            // Leaving is allowed only when the save returned 1. A wrong field, a conflict or a
            // database fault keeps the caller where it is.
            return wf_save() == 1;
        case host::Answer::no:
            return true;
        case host::Answer::cancel:
            return false;
    }
    return false;
}

void w_05_zginfo_edit_new::refresh_grids(const std::vector<std::size_t>& changed) const {
    const auto columns = baseinfo_columns();
    // Only other windows with a data grid named dw_result that has rows and a 编号 column are
    // touched. Grid column numbers are 1-based, hence the index + 1.
    for (host::Window* w : host::application().windows()) {
        if (w == this) continue;
        auto* g = dynamic_cast<host::DataGrid*>(w->find_control("dw_result"));
        if (g == nullptr || !g->has_dataobject() || g->rowcount() == 0) continue;
        const auto& def = g->engine().definition();
        if (!def.column_index(key_column)) continue;
        const long row =
            g->find(std::string{key_column} + "=" + expression_literal(m_record), 1, g->rowcount());
        if (row < 1) continue;
        for (const std::size_t i : changed) {
            const auto col = def.column_index(columns[i].name);
            if (!col) continue;
            // A text longer than the grid's own declared width keeps the old cell; the
            // database holds the new value all the same.
            (void)g->setitem(row, static_cast<int>(*col) + 1, value_text(m_fields[i].value));
        }
    }
}

}  // namespace app
