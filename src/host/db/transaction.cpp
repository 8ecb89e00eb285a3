/*
 * Runs the statements of a Transaction and its Cursors and turns each outcome into the sqlcode,
 * database code, text and SQLSTATE the caller reads afterwards. Statement methods go through
 * on_connection or guarded, which catch DbError, bad_alloc and other standard exceptions and
 * record them as the error status. Each open Cursor registers itself in the transaction's
 * m_open_cursors and removes itself on release, so disconnect and attach drop every result set
 * before the connection it reads goes away. After statements that may have reconnected,
 * note_reconnect refreshes the notice.
 */
#include "host/db/transaction.h"

#include <algorithm>
#include <exception>
#include <new>

namespace host {

namespace {

constexpr long sql_ok = 0;
constexpr long sql_no_more_rows = 100;
constexpr long sql_error = -1;

const std::string not_connected = "Not connected to a database.";
const std::string reconnected_notice =
    "The connection to the database was lost and has been made again.";
const std::string superuser_notice =
    "Connected to the database as a superuser; a clerk's role with SELECT and UPDATE on the one "
    "table is safer.";
const std::string cursor_not_open = "The cursor is not open.";

// The first column of a fetched row, as the text a host variable receives.
std::optional<std::string> as_text(const db::Value& v) {
    return db::text_of(db::view_of(v));
}

// Runs one statement's work; any failure becomes the transaction's error status.
template <class F>
bool guarded(Transaction& trans, F&& work) {
    // A DbError keeps the database's code, text and SQLSTATE; the other branches record code 0 and
    // an empty SQLSTATE. Each failure path returns false.
    try {
        work();
        return true;
    } catch (const db::DbError& e) {
        trans.set_error(e);
    } catch (const std::bad_alloc&) {
        trans.set_error(0, "Not enough memory to run the statement.");
    } catch (const std::exception& e) {
        trans.set_error(0, e.what());
    }
    return false;
}

// One statement on the transaction's connection: "not connected" when there is none, else the
// work under guard; the status is set either way.
template <class F>
bool on_connection(Transaction& trans, F&& work) {
    db::Connection* conn = trans.connection();
    if (conn == nullptr) {
        trans.set_error(0, not_connected);
        return false;
    }
    // set_success runs only after work returned, so a throwing statement leaves its error status
    // in place.
    return guarded(trans, [&] {
        work(*conn);
        trans.set_success();
    });
}

}  // namespace

// ---- Transaction ------------------------------------------------------------------------

void Transaction::set_success() {
    m_sqlcode = sql_ok;
    m_sqldbcode = 0;
    m_sqlerrtext.clear();
    m_sqlstate.clear();
}

void Transaction::set_no_more_rows() {
    m_sqlcode = sql_no_more_rows;
    m_sqldbcode = 0;
    m_sqlerrtext.clear();
    m_sqlstate.clear();
}

void Transaction::set_error(const db::DbError& e) {
    m_sqlcode = sql_error;
    m_sqldbcode = e.code();
    m_sqlerrtext = e.what();
    m_sqlstate = e.sqlstate();
}

void Transaction::set_error(long dbcode, std::string text) {
    m_sqlcode = sql_error;
    m_sqldbcode = dbcode;
    m_sqlerrtext = std::move(text);
    m_sqlstate.clear();
}

void Transaction::close_cursors() noexcept {
    // release() unregisters the cursor, so take the list first.
    const std::vector<Cursor*> open = std::move(m_open_cursors);
    m_open_cursors.clear();
    for (Cursor* c : open) c->release();
}

void Transaction::note_reconnect() {
    // A non-empty notice from the connection replaces the reconnect notice, so at most one of them
    // is reported.
    m_notice.clear();
    if (m_conn && m_conn->take_reconnected()) m_notice = reconnected_notice;
    if (m_conn) {
        if (std::string notice = m_conn->take_notice(); !notice.empty()) m_notice = notice;
    }
}

void Transaction::connect() {
    if (m_conn) {
        set_error(0, "Already connected to a database.");
        return;
    }
    m_notice.clear();
    try {
        switch (params.dbms) {
            case ConnectParams::Dbms::sqlite:
                m_conn = db::open_sqlite(params.database, params.open_mode);
                break;
            case ConnectParams::Dbms::postgresql:
                m_conn = db::open_postgresql(params.database, params.statement_timeout);
                break;
        }
        // set_success clears the status fields but not m_notice, so the superuser notice is
        // reported beside a successful connect.
        if (m_conn->superuser()) m_notice = superuser_notice;
        set_success();
    } catch (const db::DbError& e) {
        set_error(e);
    } catch (const std::exception& e) {
        // Other exceptions are reported with code 0 and a prefix; a DbError keeps its own code and
        // SQLSTATE.
        set_error(0, std::string("Cannot connect to the database: ") + e.what());
    }
}

void Transaction::disconnect() {
    close_cursors();
    // Cursors are released before the connection is reset because their result sets hold its rows;
    // with no connection this still reports success.
    m_conn.reset();
    set_success();
}

void Transaction::attach(std::unique_ptr<db::Connection> conn) {
    close_cursors();
    m_conn = std::move(conn);
    m_notice.clear();
    set_success();
}

std::int64_t Transaction::execute_params(std::string_view sql, std::span<const db::Value> values) {
    // Stays -1 when there is no connection or the statement throws.
    std::int64_t n = -1;
    on_connection(*this, [&](db::Connection& c) { n = c.execute_params(sql, values); });
    // The notice is refreshed after a failed statement too, so a remade connection is reported
    // even then; commit and rollback do not refresh it.
    if (m_conn) note_reconnect();
    return n;
}

void Transaction::begin() {
    on_connection(*this, [](db::Connection& c) { c.begin(); });
    if (m_conn) note_reconnect();
}

void Transaction::commit() {
    on_connection(*this, [](db::Connection& c) { c.commit(); });
}

void Transaction::rollback() {
    on_connection(*this, [](db::Connection& c) { c.rollback(); });
}

void Transaction::interrupt() noexcept {
    if (m_conn) m_conn->interrupt();
}

// ---- Cursor -------------------------------------------------------------------------------

Cursor::Cursor(Transaction& trans, std::string sql) : m_trans{trans}, m_sql{std::move(sql)} {}

Cursor::~Cursor() {
    release();
}

void Cursor::release() noexcept {
    if (!m_rows) return;
    // The early return on a null m_rows makes a second release do nothing, as when close_cursors
    // has already run and the destructor follows.
    m_rows.reset();  // result sets end their own work quietly
    auto& open = m_trans.m_open_cursors;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void Cursor::open() {
    if (m_rows) {
        m_trans.set_error(0, "The cursor is already open.");
        return;
    }
    db::Connection* conn = m_trans.connection();
    if (!conn) {
        m_trans.set_error(0, not_connected);
        return;
    }
    guarded(m_trans, [&] {
        // Reserving before select means the push_back that follows cannot throw, so a cursor that
        // got its rows is always registered for close_cursors.
        m_trans.m_open_cursors.reserve(m_trans.m_open_cursors.size() + 1);
        m_rows = conn->select(m_sql);
        m_trans.m_open_cursors.push_back(this);
        m_trans.set_success();
    });
    // This runs whether or not the open succeeded.
    m_trans.note_reconnect();
}

void Cursor::fetch_into(std::optional<std::string>& into) {
    if (!m_rows) {
        m_trans.set_error(0, cursor_not_open);
        return;
    }
    guarded(m_trans, [&] {
        m_scratch.clear();
        // m_scratch is reused on every fetch; when no row comes back the status becomes 100 and
        // `into` keeps its previous value.
        if (m_rows->fetch(m_scratch, 1) == 0) {
            m_trans.set_no_more_rows();
            return;
        }
        // A row with no values gives null; otherwise only the first value is converted.
        into = m_scratch.empty() ? std::nullopt : as_text(m_scratch.front());
        m_trans.set_success();
    });
}

std::size_t Cursor::visit_batch(db::RowVisitor& visitor, std::size_t max_rows) {
    if (!m_rows) {
        m_trans.set_error(0, cursor_not_open);
        return 0;
    }
    // Counts the rows that reach the visitor, so that the number is right after an error too.
    struct Counting final : db::RowVisitor {
        explicit Counting(db::RowVisitor& v) : inner{v} {}
        void row(std::span<const db::ValueView> values) override {
            inner.row(values);
            ++rows;
        }
        db::RowVisitor& inner;
        std::size_t rows = 0;
    } counting{visitor};
    guarded(m_trans, [&] {
        // A return of 0 means no row came this time, reported as 100. A row is counted only after
        // the inner visitor returned, so a throw leaves counting.rows at the rows already taken.
        if (m_rows->visit(counting, max_rows) == 0) {
            m_trans.set_no_more_rows();
        } else {
            m_trans.set_success();
        }
    });
    return counting.rows;
}

const std::vector<db::ColumnInfo>& Cursor::columns() const {
    // A closed cursor returns a static empty list instead of failing.
    static const std::vector<db::ColumnInfo> none;
    return m_rows ? m_rows->columns() : none;
}

void Cursor::close() {
    if (!m_rows) {
        // Unlike release(), closing a cursor that is not open is reported as an error.
        m_trans.set_error(0, cursor_not_open);
        return;
    }
    release();
    m_trans.set_success();
}

}  // namespace host
