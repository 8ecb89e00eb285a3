// The PostgreSQL back end, on libpq.
//
// A query is checked, prepared and described first (which refuses several statements and
// statements without rows before anything runs), then runs in a read-only transaction and
// streams its rows in single-row mode, which on a million rows is clearly faster than FETCH
// from a cursor, whose round trips leave client and server waiting on each other.
//
// A streaming query keeps its session busy until its last row is read. Another statement
// meanwhile (the bank list while a grid is still receiving, the edit window's load, a save)
// runs at once on another session of the same Connection, made when first needed and kept for
// the next time. So no stream is ever read ahead into memory, a write transaction never has
// to wait for a grid, and abandoning a stream is a cancel request on its own session.

#include <libpq-fe.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "host/db/connection.h"
#include "host/db/sql_scan.h"
#include "host/db/value_buffer.h"

namespace host::db {

namespace {

// What the next COMMIT loses, for tests: 0 nothing, 1 its reply, 2 the COMMIT itself.
std::atomic<int> g_lose_commit{0};

// Type OIDs from pg_type.
constexpr Oid oid_int8 = 20, oid_int2 = 21, oid_int4 = 23, oid_float4 = 700, oid_float8 = 701,
              oid_numeric = 1700, oid_date = 1082, oid_bpchar = 1042, oid_varchar = 1043;

struct ConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClearer {
    void operator()(PGresult* r) const { PQclear(r); }
};
struct CancelFreer {
    void operator()(PGcancel* c) const { PQfreeCancel(c); }
};
using ConnHandle = std::unique_ptr<PGconn, ConnCloser>;
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;
using CancelHandle = std::unique_ptr<PGcancel, CancelFreer>;

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

ColumnInfo column_info(const PGresult* desc, int i) {
    ColumnInfo info;
    info.name = PQfname(desc, i);
    const int mod = PQfmod(desc, i);
    switch (PQftype(desc, i)) {
        case oid_int2:
        case oid_int4:
        case oid_int8:
            info.type = ColumnType::integer;
            break;
        case oid_float4:
        case oid_float8:
            info.type = ColumnType::real;
            break;
        case oid_numeric:
            info.type = ColumnType::decimal;
            // typmod = ((precision << 16) | scale) + 4; -1 when the column has none.
            if (mod >= 4) {
                const int scale = (mod - 4) & 0xffff;
                info.scale = scale <= Decimal::max_scale ? scale : -1;
            }
            break;
        case oid_date:
            info.type = ColumnType::date;
            break;
        case oid_varchar:
        case oid_bpchar:
            info.type = ColumnType::text;
            if (mod >= 4) info.length = mod - 4;
            break;
        default:
            info.type = ColumnType::text;
            break;
    }
    return info;
}

[[noreturn]] void refuse(std::string text) {
    throw DbError(DbError::Kind::refused, std::move(text));
}

void ignore_notice(void*, const char*) {}

// A value as the text a parameter or COPY takes; nullopt for null.
std::optional<std::string> param_text(const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) {
        char tmp[32];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, *d);
        return std::string(tmp, res.ptr);
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* dt = std::get_if<Date>(&v)) return to_iso(*dt);
    if (const auto* dec = std::get_if<Decimal>(&v)) return dec->to_string();
    return std::nullopt;
}

// Parameter values in libpq's form, kept alive as long as this object.
struct ParamTexts {
    explicit ParamTexts(std::span<const Value> params) {
        texts.reserve(params.size());
        for (const Value& v : params) texts.push_back(param_text(v));
        for (const auto& t : texts) pointers.push_back(t ? t->c_str() : nullptr);
    }
    [[nodiscard]] int count() const { return static_cast<int>(pointers.size()); }
    [[nodiscard]] const char* const* values() const { return pointers.data(); }
    std::vector<std::optional<std::string>> texts;
    std::vector<const char*> pointers;
};

// What the sessions of one Connection share: how to connect, the settings every session runs
// with, and the lock over their cancel handles (interrupt() may come from another thread).
struct Shared {
    std::string conninfo;
    std::atomic<long long> timeout_ms{0};
    std::atomic<bool> reconnected{false};
    std::mutex cancel_mutex;
};

// One server connection.
class Session {
  public:
    explicit Session(std::shared_ptr<Shared> shared) : m_shared{std::move(shared)} { connect(); }
    ~Session() {
        const std::lock_guard lock{m_shared->cancel_mutex};
        m_cancel.reset();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] PGconn* conn() const { return m_conn.get(); }

    // Streaming a query's rows, or holding a bulk load: no other statement can use it.
    [[nodiscard]] bool busy() const { return m_busy; }
    void set_busy(bool busy) { m_busy = busy; }
    [[nodiscard]] bool in_transaction() const {
        const PGTransactionStatusType t = PQtransactionStatus(m_conn.get());
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    [[nodiscard]] bool lost() const { return PQstatus(m_conn.get()) != CONNECTION_OK; }

    // Before a statement: a session the server has dropped (restart, terminated backend) is
    // connected again, once, and the Connection says so. Then the settings are checked.
    void ready() {
        PGconn* c = m_conn.get();
        // A terminated backend has sent its last words and closed the socket; reading them
        // makes libpq see the loss now rather than in the middle of the next command.
        for (int i = 0; i < 2 && PQstatus(c) == CONNECTION_OK && !PQisBusy(c); ++i)
            if (!PQconsumeInput(c)) break;
        if (lost()) reconnect();
        const char* scs = PQparameterStatus(m_conn.get(), "standard_conforming_strings");
        if (scs == nullptr || std::strcmp(scs, "on") != 0)
            throw DbError(DbError::Kind::connection,
                          "The session no longer keeps standard_conforming_strings on, so quoted "
                          "values would not be safe; no statement is run.");
        const long long want = m_shared->timeout_ms.load();
        if (want != m_timeout_ms) {
            exec("SET statement_timeout = " + std::to_string(want), PGRES_COMMAND_OK);
            m_timeout_ms = want;
        }
    }

    void reconnect() {
        connect();
        m_shared->reconnected = true;
    }

    void cancel() noexcept {
        const std::lock_guard lock{m_shared->cancel_mutex};
        if (m_cancel && m_active.load()) {
            char err[256];
            PQcancel(m_cancel.get(), err, sizeof err);
        }
    }
    void set_active(bool active) { m_active = active; }

    // Builds the DbError for a failed result (or for none) on this connection. A terminated
    // backend or a broken link is a lost connection.
    [[nodiscard]] DbError error(const PGresult* r) const {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view sqlstate = state ? state : "";
        const bool lost_now = lost() || sqlstate.starts_with("08") || sqlstate.starts_with("57P0");
        const DbError::Kind kind = lost_now ? DbError::Kind::connection : DbError::Kind::statement;
        if (!r) return DbError(kind, trimmed(PQerrorMessage(m_conn.get())));
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        std::string text = primary ? trimmed(primary) : trimmed(PQresultErrorMessage(r));
        if (text.empty()) text = trimmed(PQerrorMessage(m_conn.get()));
        if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL))
            text += " (" + trimmed(detail) + ")";
        return DbError(kind, std::move(text), std::string{sqlstate});
    }

    // Takes ownership of a result and throws DbError unless its status is `ok` (or `also`).
    ResultHandle check(PGresult* raw, ExecStatusType ok, ExecStatusType also) const {
        ResultHandle r{raw};
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (r && (st == ok || st == also)) return r;
        throw error(r.get());
    }
    ResultHandle check(PGresult* raw, ExecStatusType ok) const { return check(raw, ok, ok); }

    ResultHandle exec(const std::string& sql, ExecStatusType ok) {
        return check(PQexec(m_conn.get(), sql.c_str()), ok);
    }

    // Best-effort: ends whatever transaction is open. For destructors and error paths.
    void rollback_quietly() noexcept {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (PQstatus(m_conn.get()) != CONNECTION_OK ||
                PQtransactionStatus(m_conn.get()) == PQTRANS_IDLE)
                return;
            PQclear(PQexec(m_conn.get(), "ROLLBACK"));
        }
    }

    // Reads and drops every pending result.
    void drain() const noexcept {
        while (PGresult* r = PQgetResult(m_conn.get())) PQclear(r);
    }

  private:
    void connect() {
        ConnHandle conn{PQconnectdb(m_shared->conninfo.c_str())};
        if (!conn) throw DbError(DbError::Kind::connection, "Out of memory for the connection.");
        PGconn* c = conn.get();
        if (PQstatus(c) != CONNECTION_OK)
            throw DbError(DbError::Kind::connection, trimmed(PQerrorMessage(c)));
        PQsetNoticeProcessor(c, ignore_notice, nullptr);
        if (PQsetClientEncoding(c, "UTF8") != 0)
            throw DbError(DbError::Kind::connection, trimmed(PQerrorMessage(c)));
        // Quoted values double their quotes, which protects them only while a backslash is an
        // ordinary character; a role, a database or the connection's options can turn that
        // off, so every session turns it on and checks that the server keeps it.
        const long long timeout = m_shared->timeout_ms.load();
        const std::string settings =
            "SET DateStyle = ISO; SET standard_conforming_strings = on; "
            "SET statement_timeout = " +
            std::to_string(timeout);
        ResultHandle r{PQexec(c, settings.c_str())};
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw DbError(DbError::Kind::connection,
                          "Cannot set up the session: " + trimmed(PQerrorMessage(c)));
        const char* scs = PQparameterStatus(c, "standard_conforming_strings");
        if (scs == nullptr || std::strcmp(scs, "on") != 0)
            throw DbError(DbError::Kind::connection,
                          "The server does not keep standard_conforming_strings on; quoted "
                          "values would not be safe.");
        CancelHandle cancel{PQgetCancel(c)};
        {
            const std::lock_guard lock{m_shared->cancel_mutex};
            m_cancel = std::move(cancel);
        }
        m_conn = std::move(conn);
        m_timeout_ms = timeout;
    }

    std::shared_ptr<Shared> m_shared;
    ConnHandle m_conn;
    CancelHandle m_cancel;  // under m_shared->cancel_mutex
    std::atomic<bool> m_active{false};
    bool m_busy = false;
    long long m_timeout_ms = -1;
};

// Parses a whole number or a floating-point text as it comes from the server; false if it is
// not one (the value is then delivered as text).
template <typename T>
bool parse_number(const char* p, std::size_t n, T& value) {
    const auto [end, ec] = std::from_chars(p, p + n, value);
    return ec == std::errc{} && end == p + n;
}

// The rows of one query, streamed from the server in single-row mode inside a read-only
// transaction on a session of their own until the last row.
class PgResultSet final : public ResultSet {
  public:
    PgResultSet(std::shared_ptr<Session> session, std::vector<ColumnInfo> columns)
        : m_session{std::move(session)}, m_columns{std::move(columns)} {
        // The first result shows whether the query started at all: its errors belong to the
        // caller of select(), not to the first fetch.
        m_session->set_busy(true);
        m_lookahead = next_from_wire();
    }

    ~PgResultSet() override {
        if (!m_streaming) return;
        // Abandoned half way: ask the server to stop rather than read the rest.
        if (!m_session->lost()) {
            m_session->cancel();
            m_session->drain();
        }
        m_session->rollback_quietly();
        end_stream();
    }
    PgResultSet(const PgResultSet&) = delete;
    PgResultSet& operator=(const PgResultSet&) = delete;

    [[nodiscard]] const std::vector<ColumnInfo>& columns() const override { return m_columns; }

    std::size_t fetch(std::vector<Value>& out, std::size_t max_rows) override {
        return detail::fetch_whole_rows(
            out, m_columns.size(),
            [&](std::size_t& rows) {
                if (max_rows > 0)
                    detail::reserve_more(out,
                                         std::min<std::size_t>(max_rows, 4096) * m_columns.size());
                while (rows < max_rows) {
                    ResultHandle row = next_row();
                    if (!row) break;
                    decode_row(row.get());
                    for (const ValueView& v : m_row) out.push_back(value_of(v));
                    ++rows;
                }
            },
            [this]() noexcept { stop(); });
    }

    std::size_t visit(RowVisitor& visitor, std::size_t max_rows) override {
        std::size_t rows = 0;
        try {
            while (rows < max_rows) {
                ResultHandle row = next_row();
                if (!row) break;
                decode_row(row.get());
                visitor.row(m_row);
                ++rows;
            }
        } catch (const DbError&) {
            stop();
            throw;
        } catch (const std::bad_alloc&) {
            stop();
            throw DbError(DbError::Kind::statement,
                          "Not enough memory to hold the rows of the query.");
        } catch (...) {
            stop();
            throw;
        }
        return rows;
    }

  private:
    void end_stream() noexcept {
        if (!m_streaming) return;
        m_streaming = false;
        m_session->set_active(false);
        m_session->set_busy(false);
    }

    // Ends the query on the server after an error.
    void stop() noexcept {
        m_lookahead.reset();
        if (m_streaming) {
            if (!m_session->lost()) {
                m_session->cancel();
                m_session->drain();
            }
            m_session->rollback_quietly();
            end_stream();
        }
    }

    // The next row, or null at the end. Throws the query's error, once.
    ResultHandle next_row() {
        if (m_lookahead) return std::move(m_lookahead);
        return next_from_wire();
    }

    // Reads the next row from the server; at the end or on an error ends the transaction.
    ResultHandle next_from_wire() {
        if (!m_streaming) return nullptr;
        ResultHandle r{PQgetResult(m_session->conn())};
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st == PGRES_SINGLE_TUPLE) return r;
        if (st == PGRES_TUPLES_OK) {
            r.reset();
            m_session->drain();
            // A query has nothing to keep; ending with ROLLBACK also undoes anything it changed
            // for the session.
            try {
                m_session->exec("ROLLBACK", PGRES_COMMAND_OK);
            } catch (...) {
                end_stream();
                throw;
            }
            end_stream();
            return nullptr;
        }
        const DbError e = m_session->error(r.get());
        r.reset();
        m_session->drain();
        m_session->rollback_quietly();
        end_stream();
        throw e;
    }

    [[noreturn]] static void too_big_for_decimal(const ColumnInfo& col) {
        throw DbError(DbError::Kind::statement,
                      "A value of column " + col.name + " does not fit an exact decimal of " +
                          std::to_string(Decimal::max_scale) + " digits.");
    }

    // Decodes one row into m_row, its texts borrowed from the result.
    void decode_row(const PGresult* res) {
        const int ncols = static_cast<int>(m_columns.size());
        m_row.resize(m_columns.size());
        for (int c = 0; c < ncols; ++c) {
            ValueView& out = m_row[static_cast<std::size_t>(c)];
            if (PQgetisnull(res, 0, c)) {
                out = std::monostate{};
                continue;
            }
            const char* p = PQgetvalue(res, 0, c);
            const auto n = static_cast<std::size_t>(PQgetlength(res, 0, c));
            const ColumnInfo& col = m_columns[static_cast<std::size_t>(c)];
            switch (col.type) {
                case ColumnType::integer: {
                    std::int64_t v = 0;
                    if (parse_number(p, n, v)) {
                        out = v;
                        continue;
                    }
                    break;
                }
                case ColumnType::real: {
                    double v = 0;
                    if (parse_number(p, n, v)) {
                        out = v;
                        continue;
                    }
                    break;
                }
                case ColumnType::decimal: {
                    // The server writes a numeric with exactly its column's places.
                    auto d = Decimal::parse(std::string_view{p, n});
                    if (d && col.scale >= 0) d = d->rounded(col.scale);
                    if (!d) too_big_for_decimal(col);
                    out = *d;
                    continue;
                }
                case ColumnType::date:
                    if (auto d = parse_iso_date(std::string_view{p, n})) {
                        out = *d;
                        continue;
                    }
                    break;
                case ColumnType::text:
                case ColumnType::other:
                    break;
            }
            out = std::string_view{p, n};
        }
    }

    std::shared_ptr<Session> m_session;
    std::vector<ColumnInfo> m_columns;
    bool m_streaming = true;
    ResultHandle m_lookahead;
    std::vector<ValueView> m_row;  // the row being read, borrowed from its PGresult
};

// Appends one value in COPY's text format.
void append_copy_value(std::string& buf, const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        char tmp[24];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, *n);
        buf.append(tmp, res.ptr);
    } else if (const auto* d = std::get_if<double>(&v)) {
        char tmp[32];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, *d);
        buf.append(tmp, res.ptr);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        for (const char c : *s) {
            switch (c) {
                case '\\':
                    buf += "\\\\";
                    break;
                case '\t':
                    buf += "\\t";
                    break;
                case '\n':
                    buf += "\\n";
                    break;
                case '\r':
                    buf += "\\r";
                    break;
                default:
                    buf += c;
            }
        }
    } else if (const auto* dt = std::get_if<Date>(&v)) {
        buf += to_iso(*dt);
    } else if (const auto* dec = std::get_if<Decimal>(&v)) {
        buf += dec->to_string();
    } else {
        buf += "\\N";
    }
}

class PgBulkLoader final : public BulkLoader {
  public:
    PgBulkLoader(std::shared_ptr<Session> session, std::string_view table,
                 std::span<const std::string> columns)
        : m_session{std::move(session)}, m_ncols{columns.size()} {
        if (columns.empty()) throw DbError(DbError::Kind::statement, "No columns to load.");
        std::string sql = "COPY ";
        sql.append(table).append(" (");
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) sql += ", ";
            sql += columns[i];
        }
        sql += ") FROM STDIN";
        // Inside a transaction the caller opened (a replace that deletes first) the load is a
        // savepoint of it; alone it is a transaction of its own.
        m_nested = m_session->in_transaction();
        m_session->exec(m_nested ? "SAVEPOINT bulk_load" : "BEGIN", PGRES_COMMAND_OK);
        try {
            m_session->exec(sql, PGRES_COPY_IN);
        } catch (...) {
            undo();
            throw;
        }
        m_copying = true;
        m_session->set_busy(true);
    }

    ~PgBulkLoader() override {
        if (!m_copying) return;
        PGconn* conn = m_session->conn();
        if (PQputCopyEnd(conn, "load discarded") == 1) m_session->drain();
        undo();
        m_session->set_busy(false);
    }
    PgBulkLoader(const PgBulkLoader&) = delete;
    PgBulkLoader& operator=(const PgBulkLoader&) = delete;

    void add_row(std::span<const Value> row) override {
        if (!m_copying) throw DbError(DbError::Kind::statement, "The load is already finished.");
        if (row.size() != m_ncols)
            throw DbError(DbError::Kind::statement, "The row has " + std::to_string(row.size()) +
                                                        " values for " + std::to_string(m_ncols) +
                                                        " columns.");
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) m_buf += '\t';
            append_copy_value(m_buf, row[i]);
        }
        m_buf += '\n';
        if (m_buf.size() >= flush_bytes) flush();
    }

    void finish() override {
        if (!m_copying) throw DbError(DbError::Kind::statement, "The load is already finished.");
        PGconn* conn = m_session->conn();
        try {
            flush();
            m_copying = false;
            if (PQputCopyEnd(conn, nullptr) != 1)
                throw DbError(DbError::Kind::connection, trimmed(PQerrorMessage(conn)));
            m_session->set_busy(false);
            ResultHandle r = m_session->check(PQgetResult(conn), PGRES_COMMAND_OK);
            m_session->drain();
            m_session->exec(m_nested ? "RELEASE bulk_load" : "COMMIT", PGRES_COMMAND_OK);
        } catch (...) {
            m_session->set_busy(false);
            m_session->drain();
            undo();
            throw;
        }
    }

  private:
    static constexpr std::size_t flush_bytes = 1 << 16;

    void undo() noexcept {
        if (!m_nested) {
            m_session->rollback_quietly();
        } else if (PQstatus(m_session->conn()) == CONNECTION_OK) {
            PQclear(PQexec(m_session->conn(), "ROLLBACK TO bulk_load; RELEASE bulk_load"));
        }
    }

    void flush() {
        if (m_buf.empty()) return;
        PGconn* conn = m_session->conn();
        if (PQputCopyData(conn, m_buf.data(), static_cast<int>(m_buf.size())) != 1)
            throw DbError(PQstatus(conn) == CONNECTION_BAD ? DbError::Kind::connection
                                                           : DbError::Kind::statement,
                          trimmed(PQerrorMessage(conn)));
        m_buf.clear();
    }

    std::shared_ptr<Session> m_session;
    std::size_t m_ncols;
    std::string m_buf;
    bool m_copying = false;
    bool m_nested = false;
};

class PgConnection final : public Connection {
  public:
    PgConnection(const std::string& conninfo, std::chrono::milliseconds timeout)
        : m_shared{std::make_shared<Shared>()} {
        m_shared->conninfo = conninfo;
        m_shared->timeout_ms = timeout.count();
        m_sessions.push_back(std::make_shared<Session>(m_shared));
    }

    [[nodiscard]] std::string_view backend_name() const override { return "postgresql"; }

    [[nodiscard]] std::unique_ptr<ResultSet> select(std::string_view sql) override {
        return select(sql, {});
    }

    [[nodiscard]] std::unique_ptr<ResultSet> select(std::string_view sql,
                                                    std::span<const Value> params) override {
        try {
            return run_query(sql, params);
        } catch (const std::bad_alloc&) {
            throw DbError(DbError::Kind::statement, "Not enough memory to run the query.");
        }
    }

    std::int64_t execute_params(std::string_view sql, std::span<const Value> params) override {
        const std::string text = detail::number_placeholders(sql);
        Session& s = command_session();
        const ParamTexts values{params};
        active_while(s, [&] {
            const ResultHandle r =
                s.check(PQexecParams(s.conn(), text.c_str(), values.count(), nullptr,
                                     values.values(), nullptr, nullptr, 0),
                        PGRES_COMMAND_OK, PGRES_TUPLES_OK);
            const char* n = PQcmdTuples(r.get());
            std::int64_t changed = 0;
            if (n && *n) std::from_chars(n, n + std::strlen(n), changed);
            m_changed = changed;
        });
        return m_changed;
    }

    void begin() override {
        if (in_transaction()) refuse("A transaction is already open.");
        std::shared_ptr<Session> s = free_session();
        s->ready();
        try {
            s->exec("BEGIN", PGRES_COMMAND_OK);
        } catch (const DbError& e) {
            // Nothing has run yet: a session lost just now is connected again, once.
            if (e.kind() != DbError::Kind::connection) throw;
            s->reconnect();
            s->exec("BEGIN", PGRES_COMMAND_OK);
        }
        m_tx = s;
    }
    void commit() override { end_transaction("COMMIT"); }
    void rollback() override { end_transaction("ROLLBACK"); }
    [[nodiscard]] bool in_transaction() const override { return open_transaction() != nullptr; }

    void interrupt() noexcept override {
        std::vector<std::shared_ptr<Session>> sessions;
        {
            const std::lock_guard lock{m_sessions_mutex};
            sessions = m_sessions;
        }
        for (const auto& s : sessions) s->cancel();
    }

    void set_statement_timeout(std::chrono::milliseconds limit) override {
        m_shared->timeout_ms = limit.count();
    }

    [[nodiscard]] bool take_reconnected() noexcept override {
        return m_shared->reconnected.exchange(false);
    }

    [[nodiscard]] bool superuser() const override {
        const char* su = PQparameterStatus(m_sessions.front()->conn(), "is_superuser");
        return su != nullptr && std::strcmp(su, "on") == 0;
    }

    void execute(std::string_view sql) override {
        const std::string text{sql};
        Session& s = command_session();
        active_while(
            s, [&] { s.check(PQexec(s.conn(), text.c_str()), PGRES_COMMAND_OK, PGRES_TUPLES_OK); });
    }

    [[nodiscard]] std::unique_ptr<BulkLoader> bulk_load(
        std::string_view table, std::span<const std::string> columns) override {
        std::shared_ptr<Session> s = open_transaction();
        if (!s) {
            s = free_session();
            s->ready();
        }
        return std::make_unique<PgBulkLoader>(s, table, columns);
    }

  private:
    std::unique_ptr<ResultSet> run_query(std::string_view sql, std::span<const Value> params) {
        const detail::QueryCheck check =
            detail::check_query(sql, detail::Dialect::postgresql, params.size());
        if (!check.refused.empty()) refuse(check.refused);
        const std::string_view first = sql.substr(0, check.end);
        const std::string text =
            params.empty() ? std::string{first} : detail::number_placeholders(first);
        // Inside a transaction the application opened (or during a bulk load) the query's own
        // ROLLBACK would end the application's transaction.
        if (open_transaction())
            refuse("A query cannot run inside a transaction that is already open.");

        std::shared_ptr<Session> session = free_session();
        Session& s = *session;
        s.ready();
        s.set_active(true);
        PGconn* conn = s.conn();
        // Preparing checks the text without running it: one statement, known tables, and
        // through the description, that it returns rows. BEGIN comes first because a simple
        // query (PQexec) would drop the unnamed prepared statement.
        try {
            s.exec("BEGIN READ ONLY", PGRES_COMMAND_OK);
        } catch (const DbError& e) {
            // Nothing has run yet: a session lost just now is connected again, once.
            if (e.kind() != DbError::Kind::connection) {
                s.set_active(false);
                throw;
            }
            s.reconnect();
            conn = s.conn();
            s.exec("BEGIN READ ONLY", PGRES_COMMAND_OK);
        }
        std::vector<ColumnInfo> columns;
        try {
            try {
                s.check(PQprepare(conn, "", text.c_str(), 0, nullptr), PGRES_COMMAND_OK);
            } catch (const DbError& e) {
                if (e.sqlstate() == "42601" &&
                    std::string_view{e.what()}.find("multiple") != std::string_view::npos)
                    refuse("Only one statement can be run at a time.");
                throw;
            }
            const ResultHandle desc = s.check(PQdescribePrepared(conn, ""), PGRES_COMMAND_OK);
            const int ncols = PQnfields(desc.get());
            if (ncols == 0) refuse("The statement returns no columns.");
            if (static_cast<std::size_t>(PQnparams(desc.get())) != params.size())
                refuse("The query has " + std::to_string(PQnparams(desc.get())) +
                       " parameters for " + std::to_string(params.size()) + " values.");
            columns.reserve(static_cast<std::size_t>(ncols));
            for (int i = 0; i < ncols; ++i) columns.push_back(column_info(desc.get(), i));
            const ParamTexts values{params};
            if (!PQsendQueryPrepared(conn, "", values.count(), values.values(), nullptr, nullptr,
                                     0) ||
                !PQsetSingleRowMode(conn))
                throw s.error(nullptr);
        } catch (...) {
            s.drain();
            s.rollback_quietly();
            s.set_active(false);
            throw;
        }
        try {
            return std::make_unique<PgResultSet>(std::move(session), std::move(columns));
        } catch (...) {
            s.set_busy(false);
            s.set_active(false);
            throw;
        }
    }

    // The session of the write transaction begin() opened, or of one opened by execute().
    [[nodiscard]] std::shared_ptr<Session> open_transaction() const {
        if (m_tx) return m_tx;
        for (const auto& s : m_sessions)
            if (!s->busy() && s->in_transaction()) return s;
        return nullptr;
    }

    // A session that no stream or load holds; a new one when all are held.
    std::shared_ptr<Session> free_session() {
        for (const auto& s : m_sessions)
            if (!s->busy()) return s;
        auto s = std::make_shared<Session>(m_shared);
        const std::lock_guard lock{m_sessions_mutex};
        m_sessions.push_back(s);
        return s;
    }

    // Where a statement outside a query runs: in the open transaction, or on a free session.
    Session& command_session() {
        if (m_tx) {
            if (m_tx->lost()) {
                m_tx.reset();
                throw DbError(DbError::Kind::connection,
                              "The connection was lost; the open transaction was rolled back.");
            }
            return *m_tx;
        }
        if (std::shared_ptr<Session> s = open_transaction()) return *s;
        std::shared_ptr<Session> s = free_session();
        s->ready();
        return *s;
    }

    template <class F>
    static void active_while(Session& s, F&& work) {
        s.set_active(true);
        try {
            work();
        } catch (...) {
            s.set_active(false);
            throw;
        }
        s.set_active(false);
    }

    void end_transaction(const char* sql) {
        std::shared_ptr<Session> s = open_transaction();
        if (!s) refuse("No transaction is open.");
        m_tx.reset();
        if (s->lost())
            throw DbError(DbError::Kind::connection,
                          "The connection was lost; the open transaction was rolled back.");
        const int lose = std::strcmp(sql, "COMMIT") == 0 ? g_lose_commit.exchange(0) : 0;
        if (lose == 2) ::shutdown(PQsocket(s->conn()), SHUT_RDWR);
        active_while(*s, [&] { s->exec(sql, PGRES_COMMAND_OK); });
        if (lose == 1) {
            ::shutdown(PQsocket(s->conn()), SHUT_RDWR);
            throw DbError(DbError::Kind::connection, "server closed the connection unexpectedly");
        }
    }

    std::shared_ptr<Shared> m_shared;
    std::vector<std::shared_ptr<Session>> m_sessions;  // the first is made at connect
    mutable std::mutex m_sessions_mutex;               // m_sessions grows while interrupt() reads
    std::shared_ptr<Session> m_tx;                     // the session of begin()'s transaction
    std::int64_t m_changed = 0;
};

}  // namespace

void lose_next_commit_reply() noexcept {
    g_lose_commit = 1;
}

void lose_next_commit() noexcept {
    g_lose_commit = 2;
}

std::unique_ptr<Connection> open_postgresql(const std::string& conninfo,
                                            std::chrono::milliseconds statement_timeout) {
    return std::make_unique<PgConnection>(conninfo, statement_timeout);
}

}  // namespace host::db
