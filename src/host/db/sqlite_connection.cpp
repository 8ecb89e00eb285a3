// The SQLite back end, on SQLite's C API.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "host/db/connection.h"
#include "host/db/sql_scan.h"
#include "host/db/value_buffer.h"

namespace host::db {

namespace {

struct DbCloser {
    // close_v2 defers the close until the last statement is finalized, so a result set that
    // outlives its connection stays valid.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

constexpr int busy_timeout_ms = 5000;

// Turns a result code into DbError with the database's own text and extended code.
void check(sqlite3* db, int rc, DbError::Kind kind = DbError::Kind::statement) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    const long code = db ? sqlite3_extended_errcode(db) : rc;
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw DbError(kind, std::move(text), {}, code);
}

[[noreturn]] void refuse(std::string text) {
    throw DbError(DbError::Kind::refused, std::move(text));
}

bool contains(const std::string& upper, const char* what) {
    return upper.find(what) != std::string::npos;
}

// The column's type from its declared type, in the order SQLite itself assigns affinity, with
// DATE recognised before the general rules; with the declared places of NUMERIC(p,s) and the
// declared length of VARCHAR(n).
ColumnInfo column_from_decl(const char* name, const char* decl) {
    ColumnInfo info;
    info.name = name ? name : "";
    if (decl == nullptr) return info;
    std::string upper{decl};
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The numbers in "(p, s)" or "(n)".
    int numbers[2] = {-1, -1};
    int count = 0;
    if (const auto open = upper.find('('); open != std::string::npos) {
        const char* p = upper.c_str() + open + 1;
        const char* end = upper.c_str() + upper.size();
        while (p < end && count < 2) {
            while (p < end && (*p == ' ' || *p == ',')) ++p;
            int v = 0;
            const auto [next, ec] = std::from_chars(p, end, v);
            if (ec != std::errc{}) break;
            numbers[count++] = v;
            p = next;
        }
    }
    if (contains(upper, "INT")) {
        info.type = ColumnType::integer;
    } else if (contains(upper, "DATE")) {
        info.type = ColumnType::date;
    } else if (contains(upper, "NUMERIC") || contains(upper, "DECIMAL")) {
        info.type = ColumnType::decimal;
        // NUMERIC(p) has no places; plain NUMERIC leaves them open.
        if (count == 2) info.scale = numbers[1];
        if (count == 1) info.scale = 0;
        if (info.scale > Decimal::max_scale) info.scale = -1;
    } else if (contains(upper, "REAL") || contains(upper, "FLOA") || contains(upper, "DOUB")) {
        info.type = ColumnType::real;
    } else if (contains(upper, "CHAR") || contains(upper, "TEXT") || contains(upper, "CLOB")) {
        info.type = ColumnType::text;
        if (count >= 1 && contains(upper, "CHAR")) info.length = numbers[0];
    }
    return info;
}

[[noreturn]] void too_big_for_decimal(const ColumnInfo& col) {
    throw DbError(DbError::Kind::statement, "A value of column " + col.name +
                                                " does not fit an exact decimal of " +
                                                std::to_string(Decimal::max_scale) + " digits.");
}

// A number SQLite holds as REAL or INTEGER in a decimal column, at the column's places. With
// no declared places a REAL keeps its shortest exact text.
std::optional<Decimal> decimal_from_stored(sqlite3_value* v, int storage, int scale) {
    if (storage == SQLITE_INTEGER) {
        const Decimal whole{sqlite3_value_int64(v), 0};
        return scale < 0 ? std::optional<Decimal>{whole} : whole.rescaled(scale);
    }
    const double d = sqlite3_value_double(v);
    if (scale >= 0) return Decimal::from_double(d, scale);
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (res.ec != std::errc{}) return std::nullopt;
    return Decimal::parse(std::string_view{buf, static_cast<std::size_t>(res.ptr - buf)});
}

// Binds one value (a text without copying: it must stay until the statement is reset); a decimal or
// a date goes as its exact text, which a NUMERIC or DATE column converts by its own affinity.
int bind_value(sqlite3_stmt* st, int p, const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return sqlite3_bind_int64(st, p, *n);
    if (const auto* d = std::get_if<double>(&v)) return sqlite3_bind_double(st, p, *d);
    if (const auto* s = std::get_if<std::string>(&v))
        return sqlite3_bind_text64(st, p, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
    if (const auto* dt = std::get_if<Date>(&v)) {
        const std::string iso = to_iso(*dt);
        return sqlite3_bind_text64(st, p, iso.data(), iso.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (const auto* dec = std::get_if<Decimal>(&v)) {
        const std::string text = dec->to_string();
        return sqlite3_bind_text64(st, p, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    return sqlite3_bind_null(st, p);
}

// Values are read through sqlite3_value rather than the sqlite3_column_* calls: each of those
// enters the connection's mutex and checks for a malloc failure, which on a million rows of
// thirty columns costs more than the stepping itself.
std::string_view value_text(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    return p ? std::string_view{p, static_cast<std::size_t>(n)} : std::string_view{};
}

// Reads one value by its storage class (a text or blob borrowed from the statement).
ValueView read_stored(sqlite3_value* v, int storage) {
    switch (storage) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_value_int64(v)};
        case SQLITE_FLOAT:
            return sqlite3_value_double(v);
        case SQLITE_NULL:
            return std::monostate{};
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
            const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
            return p ? std::string_view{p, n} : std::string_view{};
        }
        default:
            return value_text(v);
    }
}

class SqliteResultSet final : public ResultSet {
  public:
    SqliteResultSet(sqlite3* db, StmtHandle st) : m_db{db}, m_st{std::move(st)} {
        const int n = sqlite3_column_count(m_st.get());
        m_columns.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_columns.push_back(column_from_decl(sqlite3_column_name(m_st.get(), i),
                                                 sqlite3_column_decltype(m_st.get(), i)));
        }
    }

    [[nodiscard]] const std::vector<ColumnInfo>& columns() const override { return m_columns; }

    std::size_t fetch(std::vector<Value>& out, std::size_t max_rows) override {
        if (!m_st || max_rows == 0) return 0;
        return detail::fetch_whole_rows(
            out, m_columns.size(),
            [&](std::size_t& rows) {
                detail::reserve_more(out, std::min<std::size_t>(max_rows, 4096) * m_columns.size());
                read_rows(max_rows, rows, [&](std::span<const ValueView> row) {
                    for (const ValueView& v : row) out.push_back(value_of(v));
                });
            },
            [this]() noexcept { m_st.reset(); });
    }

    std::size_t visit(RowVisitor& visitor, std::size_t max_rows) override {
        if (!m_st || max_rows == 0) return 0;
        std::size_t rows = 0;
        try {
            read_rows(max_rows, rows, [&](std::span<const ValueView> row) { visitor.row(row); });
        } catch (const std::bad_alloc&) {
            m_st.reset();
            throw DbError(DbError::Kind::statement,
                          "Not enough memory to hold the rows of the query.");
        } catch (...) {
            m_st.reset();
            throw;
        }
        return rows;
    }

  private:
    // Steps up to max_rows rows, handing each to take() while the statement still holds it;
    // rows counts the rows taken.
    template <class Take>
    void read_rows(std::size_t max_rows, std::size_t& rows, Take&& take) {
        sqlite3_stmt* st = m_st.get();
        const int ncols = static_cast<int>(m_columns.size());
        m_row.resize(m_columns.size());
        while (rows < max_rows) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) {
                m_st.reset();  // releases the read lock now rather than at destruction
                break;
            }
            if (rc != SQLITE_ROW) {
                // The error is read before the statement is finalized: finalizing the last
                // statement of a closed connection frees the connection.
                throw DbError(DbError::Kind::statement, sqlite3_errmsg(m_db), {},
                              sqlite3_extended_errcode(m_db));
            }
            for (int c = 0; c < ncols; ++c) m_row[static_cast<std::size_t>(c)] = read_value(st, c);
            take(std::span<const ValueView>{m_row});
            ++rows;
        }
    }

    [[nodiscard]] ValueView read_value(sqlite3_stmt* st, int c) const {
        sqlite3_value* v = sqlite3_column_value(st, c);
        const int storage = sqlite3_value_type(v);
        if (storage == SQLITE_NULL) return std::monostate{};
        const ColumnInfo& col = m_columns[static_cast<std::size_t>(c)];
        switch (col.type) {
            case ColumnType::integer:
            case ColumnType::other:
                return read_stored(v, storage);
            case ColumnType::decimal:
                // SQLite keeps a NUMERIC value as INTEGER or REAL (75.3 as the double
                // 75.30000000000001 after some arithmetic); it comes back at the column's
                // places. Text that is no number stays text.
                if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
                    const auto d = decimal_from_stored(v, storage, col.scale);
                    if (!d) too_big_for_decimal(col);
                    return *d;
                }
                if (storage == SQLITE_TEXT) {
                    const std::string_view text = value_text(v);
                    if (auto d = Decimal::parse(text)) {
                        if (col.scale >= 0) d = d->rounded(col.scale);
                        if (!d) too_big_for_decimal(col);
                        return *d;
                    }
                    return text;
                }
                return read_stored(v, storage);
            case ColumnType::real:
                if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
                    return sqlite3_value_double(v);
                return read_stored(v, storage);
            case ColumnType::date:
                if (storage == SQLITE_TEXT) {
                    const std::string_view text = value_text(v);
                    if (auto d = parse_iso_date(text)) return *d;
                    return text;
                }
                return read_stored(v, storage);
            case ColumnType::text:
                if (storage == SQLITE_BLOB) return read_stored(v, storage);
                return value_text(v);
        }
        return std::monostate{};
    }

    sqlite3* m_db;
    StmtHandle m_st;
    std::vector<ColumnInfo> m_columns;
    std::vector<ValueView> m_row;  // the row being read, borrowed from the statement
};

class SqliteBulkLoader final : public BulkLoader {
  public:
    SqliteBulkLoader(sqlite3* db, std::string_view table, std::span<const std::string> columns)
        : m_db{db}, m_ncols{columns.size()} {
        if (columns.empty()) throw DbError(DbError::Kind::statement, "No columns to load.");
        std::string sql = "INSERT INTO ";
        sql.append(table).append(" (");
        std::string values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) {
                sql += ", ";
                values += ", ";
            }
            sql += columns[i];
            values += '$' + std::to_string(i + 1);
        }
        sql.append(") VALUES (").append(values).append(")");
        // A savepoint works inside a transaction the caller opened (a replace that deletes
        // first) as well as alone, where it is a transaction of its own.
        check(m_db, sqlite3_exec(m_db, "SAVEPOINT bulk_load", nullptr, nullptr, nullptr));
        m_open = true;
        sqlite3_stmt* st = nullptr;
        const int rc =
            sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
        m_st.reset(st);
        if (rc != SQLITE_OK) {
            DbError e(DbError::Kind::statement, sqlite3_errmsg(m_db), {},
                      sqlite3_extended_errcode(m_db));
            rollback();
            throw e;
        }
    }

    ~SqliteBulkLoader() override { rollback(); }
    SqliteBulkLoader(const SqliteBulkLoader&) = delete;
    SqliteBulkLoader& operator=(const SqliteBulkLoader&) = delete;

    void add_row(std::span<const Value> row) override {
        if (!m_open) throw DbError(DbError::Kind::statement, "The load is already finished.");
        if (row.size() != m_ncols)
            throw DbError(DbError::Kind::statement, "The row has " + std::to_string(row.size()) +
                                                        " values for " + std::to_string(m_ncols) +
                                                        " columns.");
        sqlite3_stmt* st = m_st.get();
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int p = static_cast<int>(i + 1);
            const int rc = bind_value(st, p, row[i]);
            check(m_db, rc);
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        check(m_db, rc);
    }

    void finish() override {
        if (!m_open) throw DbError(DbError::Kind::statement, "The load is already finished.");
        const int rc = sqlite3_exec(m_db, "RELEASE bulk_load", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            DbError e(DbError::Kind::statement, sqlite3_errmsg(m_db), {},
                      sqlite3_extended_errcode(m_db));
            rollback();
            throw e;
        }
        m_open = false;
        m_st.reset();
    }

  private:
    // The statement goes last: finalizing the last statement of a closed connection frees it.
    void rollback() noexcept {
        if (m_open) {
            sqlite3_exec(m_db, "ROLLBACK TO bulk_load; RELEASE bulk_load", nullptr, nullptr,
                         nullptr);
            m_open = false;
        }
        m_st.reset();
    }

    sqlite3* m_db;
    std::size_t m_ncols;
    StmtHandle m_st;
    bool m_open = false;
};

// While a query is prepared, the authorizer lets it read and select only, and call only count
// and like (the function behind LIKE). Everything else (a pragma, a write, ATTACH, another
// function) fails the prepare. Other statements are prepared unchecked.
int query_authorizer(void* guarding, int action, const char* arg1, const char* arg2, const char*,
                     const char*) {
    if (!*static_cast<bool*>(guarding)) return SQLITE_OK;
    switch (action) {
        case SQLITE_SELECT:
            return SQLITE_OK;
        case SQLITE_READ:
            // The pragma tables run their pragma (pragma_optimize writes sqlite_stat1).
            return arg1 && std::strncmp(arg1, "pragma_", 7) == 0 ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_FUNCTION:
            return arg2 != nullptr && (sqlite3_stricmp(arg2, "count") == 0 ||
                                       sqlite3_stricmp(arg2, "like") == 0)
                       ? SQLITE_OK
                       : SQLITE_DENY;
        default:
            return SQLITE_DENY;
    }
}

class SqliteConnection final : public Connection {
  public:
    SqliteConnection(const std::string& path, OpenMode mode) {
        sqlite3* db = nullptr;
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (mode == OpenMode::create) flags |= SQLITE_OPEN_CREATE;
        const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        m_db.reset(db);  // a handle comes back even when the open fails
        if (rc != SQLITE_OK && mode == OpenMode::existing && ::access(path.c_str(), F_OK) != 0)
            throw DbError(DbError::Kind::connection,
                          "The database file " + path + " does not exist.", {}, rc);
        check(rc, DbError::Kind::connection);
        sqlite3* h = m_db.get();
        sqlite3_extended_result_codes(h, 1);
        check(sqlite3_busy_timeout(h, busy_timeout_ms), DbError::Kind::connection);
        // The library's own defences: no writes to the schema tables or the journal by SQL,
        // no FTS3 tokenizer pointers, and no functions run from the schema (views, triggers)
        // that are not marked harmless.
        check(sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr),
              DbError::Kind::connection);
        check(sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr),
              DbError::Kind::connection);
        check(sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr),
              DbError::Kind::connection);
        check(sqlite3_set_authorizer(h, query_authorizer, &m_guarding), DbError::Kind::connection);
        // Reading the schema here surfaces "file is not a database" at open, not at first use.
        check(sqlite3_exec(h, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr),
              DbError::Kind::connection);
    }

    [[nodiscard]] std::string_view backend_name() const override { return "sqlite"; }

    [[nodiscard]] std::unique_ptr<ResultSet> select(std::string_view sql) override {
        return select(sql, {});
    }

    [[nodiscard]] std::unique_ptr<ResultSet> select(std::string_view sql,
                                                    std::span<const Value> params) override {
        try {
            const detail::QueryCheck check =
                detail::check_query(sql, detail::Dialect::sqlite, params.size());
            if (!check.refused.empty()) refuse(check.refused);
            StmtHandle st = prepare_query(sql);
            if (!st) refuse("The query text holds no statement.");
            if (!sqlite3_stmt_readonly(st.get()))
                refuse("Only a query that reads data can be run here.");
            if (sqlite3_column_count(st.get()) == 0) refuse("The statement returns no columns.");
            bind_all(st.get(), params);
            return std::make_unique<SqliteResultSet>(m_db.get(), std::move(st));
        } catch (const std::bad_alloc&) {
            throw DbError(DbError::Kind::statement, "Not enough memory to prepare the query.");
        }
    }

    std::int64_t execute_params(std::string_view sql, std::span<const Value> params) override {
        std::string_view rest;
        StmtHandle st = prepare_one(sql, rest);
        if (!st) throw DbError(DbError::Kind::refused, "The statement text holds no statement.");
        if (!rest.empty()) {
            std::string_view after;
            if (prepare_one(rest, after))
                throw DbError(DbError::Kind::refused, "Only one statement can be run at a time.");
        }
        bind_all(st.get(), params);
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) rc = sqlite3_step(st.get());
        check(rc);
        return sqlite3_stmt_readonly(st.get()) ? 0 : sqlite3_changes64(m_db.get());
    }

    void begin() override {
        if (in_transaction())
            throw DbError(DbError::Kind::refused, "A transaction is already open.");
        check(sqlite3_exec(m_db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    }
    void commit() override { end_transaction("COMMIT"); }
    void rollback() override { end_transaction("ROLLBACK"); }
    [[nodiscard]] bool in_transaction() const override {
        return sqlite3_get_autocommit(m_db.get()) == 0;
    }

    void interrupt() noexcept override { sqlite3_interrupt(m_db.get()); }
    void set_statement_timeout(std::chrono::milliseconds) override {}
    [[nodiscard]] bool take_reconnected() noexcept override { return false; }
    [[nodiscard]] bool superuser() const override { return false; }

    void execute(std::string_view sql) override {
        std::string_view rest = sql;
        while (!rest.empty()) {
            StmtHandle st = prepare_one(rest, rest);
            if (!st) continue;
            int rc = SQLITE_ROW;
            while (rc == SQLITE_ROW) rc = sqlite3_step(st.get());
            check(rc);
        }
    }

    [[nodiscard]] std::unique_ptr<BulkLoader> bulk_load(
        std::string_view table, std::span<const std::string> columns) override {
        return std::make_unique<SqliteBulkLoader>(m_db.get(), table, columns);
    }

  private:
    void check(int rc, DbError::Kind kind = DbError::Kind::statement) const {
        db::check(m_db.get(), rc, kind);
    }

    void bind_all(sqlite3_stmt* st, std::span<const Value> params) const {
        const auto wanted = static_cast<std::size_t>(sqlite3_bind_parameter_count(st));
        if (wanted != params.size())
            throw DbError(DbError::Kind::refused, "The statement has " + std::to_string(wanted) +
                                                      " placeholders for " +
                                                      std::to_string(params.size()) + " values.");
        for (std::size_t i = 0; i < params.size(); ++i)
            check(bind_value(st, static_cast<int>(i + 1), params[i]));
    }

    void end_transaction(const char* sql) {
        if (!in_transaction()) throw DbError(DbError::Kind::refused, "No transaction is open.");
        check(sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr));
    }

    // Prepares the first statement of `sql` and sets `rest` to the text after it. A null handle
    // means the text held only blanks, comments or ';'.
    StmtHandle prepare_one(std::string_view sql, std::string_view& rest) const {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v3(m_db.get(), sql.data(), static_cast<int>(sql.size()), 0, &st, &tail);
        StmtHandle handle{st};
        check(rc);
        const auto used = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
        rest = used >= sql.size() || used == 0 ? std::string_view{} : sql.substr(used);
        return handle;
    }

    // Prepares the one statement of a query under the authorizer; refuses when a second
    // statement follows.
    StmtHandle prepare_query(std::string_view sql) {
        struct Guarding {
            bool& flag;
            explicit Guarding(bool& f) : flag{f} { flag = true; }
            ~Guarding() { flag = false; }
            Guarding(const Guarding&) = delete;
            Guarding& operator=(const Guarding&) = delete;
        } guarding{m_guarding};
        std::string_view rest;
        StmtHandle st;
        try {
            st = prepare_one(sql, rest);
        } catch (const DbError& e) {
            if ((e.code() & 0xff) == SQLITE_AUTH ||
                std::string_view{e.what()}.find("not authorized") != std::string_view::npos ||
                std::string_view{e.what()}.find("prohibited") != std::string_view::npos)
                refuse("Only reading the table can be run here (" + std::string{e.what()} + ").");
            throw;
        }
        while (!rest.empty()) {
            StmtHandle next;
            try {
                next = prepare_one(rest, rest);
            } catch (const DbError&) {
                refuse("Only one statement can be run at a time.");
            }
            if (next) refuse("Only one statement can be run at a time.");
        }
        return st;
    }

    DbHandle m_db;
    bool m_guarding = false;  // the authorizer checks what is being prepared
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::string& path, OpenMode mode) {
    return std::make_unique<SqliteConnection>(path, mode);
}

}  // namespace host::db
