#pragma once

// The database back ends behind one interface. Nothing here knows the module: these are the
// connections that the transaction `sqlca` (host/transaction.h) and the application's own
// maintenance (schema, demo data) run on.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "host/db/date.h"
#include "host/db/decimal.h"

namespace host::db {

// One value of a row: null, whole number, floating-point number, text, date, or exact decimal
// (areas and amounts, with their column's scale).
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Date, Decimal>;

inline bool is_null(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// One value of a row lent to a RowVisitor: the same alternatives as Value, but a text is
// borrowed from the result set's own buffer and stays valid only during the visit.
using ValueView =
    std::variant<std::monostate, std::int64_t, double, std::string_view, Date, Decimal>;

[[nodiscard]] inline ValueView view_of(const Value& v) {
    return std::visit(
        [](const auto& x) -> ValueView {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>) {
                return std::string_view{x};
            } else {
                return x;
            }
        },
        v);
}

// A value as text: a number written without the process locale, a date as YYYY-MM-DD, a
// decimal with all its places; nullopt for null.
[[nodiscard]] std::optional<std::string> text_of(const ValueView& v);

[[nodiscard]] inline Value value_of(const ValueView& v) {
    return std::visit(
        [](const auto& x) -> Value {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string_view>) {
                return std::string{x};
            } else {
                return x;
            }
        },
        v);
}

// Takes the rows of a result set one at a time without copying them (ResultSet::visit).
class RowVisitor {
  public:
    virtual ~RowVisitor() = default;
    // One row: one value per column of the result set, valid only during the call.
    virtual void row(std::span<const ValueView> values) = 0;
};

enum class ColumnType { integer, real, decimal, text, date, other };

struct ColumnInfo {
    std::string name;
    ColumnType type = ColumnType::other;
    int scale = -1;   // declared places of a decimal column; -1 when unknown
    int length = -1;  // declared length of a character column; -1 when unknown
};

class DbError : public std::runtime_error {
  public:
    enum class Kind {
        connection,  // cannot reach or open the database, or the connection was lost
        statement,   // the database rejected or failed a statement
        refused,     // refused before anything was run (not exactly one read-only SELECT)
    };
    DbError(Kind kind, std::string message, std::string sqlstate = {}, long code = 0)
        : std::runtime_error(std::move(message)),
          m_kind{kind},
          m_sqlstate{std::move(sqlstate)},
          m_code{code} {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::string& sqlstate() const { return m_sqlstate; }
    [[nodiscard]] long code() const { return m_code; }  // the database's own error number

  private:
    Kind m_kind;
    std::string m_sqlstate;
    long m_code;
};

// The rows of one SELECT, delivered in batches as they are read. Several result sets of one
// connection can be open at once, and other statements can run on the connection meanwhile;
// none of them reads the rest of another's rows into memory. Destroying a result set before
// its end is cheap: the database stops producing its rows.
class ResultSet {
  public:
    virtual ~ResultSet() = default;
    [[nodiscard]] virtual const std::vector<ColumnInfo>& columns() const = 0;
    // Appends up to max_rows rows to out, row-major (columns().size() values a row), and
    // returns how many rows it appended; 0 means the rows are exhausted. Throws DbError; the
    // whole rows read before the error stay appended to out (never part of a row), and the
    // result set is then exhausted. A value or a batch too big to hold is such an error.
    virtual std::size_t fetch(std::vector<Value>& out, std::size_t max_rows) = 0;
    // As fetch(), but lends up to max_rows rows to the visitor one by one instead of
    // appending them, so that a reader which keeps the values in a store of its own does not
    // pay for a Value (and a string) per cell. Returns the number of rows visited; 0 means
    // the rows are exhausted. On an error the rows visited before it stay visited. The
    // default goes through fetch(); the back ends lend their own buffers.
    virtual std::size_t visit(RowVisitor& visitor, std::size_t max_rows) {
        m_visit_values.clear();
        const std::size_t width = columns().size();
        if (width == 0) return fetch(m_visit_values, max_rows);
        std::size_t done = 0;
        // Rows fetched before an error are still handed on before the error goes up.
        auto hand_on = [&] {
            std::vector<ValueView> row(width);
            for (std::size_t at = done * width; at + width <= m_visit_values.size();
                 at += width, ++done) {
                for (std::size_t c = 0; c < width; ++c) row[c] = view_of(m_visit_values[at + c]);
                visitor.row(row);
            }
        };
        try {
            fetch(m_visit_values, max_rows);
        } catch (...) {
            hand_on();
            throw;
        }
        hand_on();
        return done;
    }

  private:
    std::vector<Value> m_visit_values;
};

// Loads many rows into one table quickly (prepared inserts, or COPY); finish() makes them
// durable, destruction without finish() discards them.
class BulkLoader {
  public:
    virtual ~BulkLoader() = default;
    virtual void add_row(std::span<const Value> row) = 0;
    virtual void finish() = 0;
};

// A PostgreSQL statement is cancelled on the server when it runs longer than this, unless the
// connection is given another limit. Generous: it only stops a runaway statement.
inline constexpr std::chrono::milliseconds default_statement_timeout = std::chrono::minutes(10);

class Connection {
  public:
    virtual ~Connection() = default;
    [[nodiscard]] virtual std::string_view backend_name() const = 0;  // "sqlite", "postgresql"

    // Runs one read-only query of the form
    //   SELECT [DISTINCT] columns FROM table [WHERE ...] [ORDER BY ...] [LIMIT n [OFFSET n]]
    // with no function call but count(*), no WITH, no subquery, no cast. Anything else is
    // refused with DbError::Kind::refused before anything is run. With `params`, each '?'
    // outside literals takes the next value, bound (never pasted into the text).
    // PostgreSQL refuses a query while a write transaction (begin()) is open; SQLite reads
    // inside it.
    [[nodiscard]] virtual std::unique_ptr<ResultSet> select(std::string_view sql) = 0;
    [[nodiscard]] virtual std::unique_ptr<ResultSet> select(std::string_view sql,
                                                            std::span<const Value> params) = 0;

    // The program's only road for writing a record: exactly one statement with '?'
    // placeholders and bound values (Decimal and Date as exact text). Returns the number of
    // rows it changed. Outside begin()/commit() it commits at once.
    virtual std::int64_t execute_params(std::string_view sql, std::span<const Value> params) = 0;
    // A write transaction for execute_params(); commit() or rollback() ends it.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    [[nodiscard]] virtual bool in_transaction() const = 0;

    // Stops every statement the connection is running now (SQLite: sqlite3_interrupt;
    // PostgreSQL: a cancel request, so the server stops too). Safe to call from any thread
    // while the connection exists. The stopped statement fails with an ordinary
    // DbError::Kind::statement; the next statement runs normally.
    virtual void interrupt() noexcept = 0;
    // PostgreSQL cancels a statement that runs longer than this (zero: never). SQLite has no
    // such limit and ignores it.
    virtual void set_statement_timeout(std::chrono::milliseconds limit) = 0;

    // True once after a statement found the connection lost (the server restarted, or the
    // session was terminated) and connected again before it ran; the caller tells the user.
    [[nodiscard]] virtual bool take_reconnected() noexcept = 0;
    // Whether the session runs with a superuser's rights (PostgreSQL), which a clerk's
    // program should not have.
    [[nodiscard]] virtual bool superuser() const = 0;

    // The application's own maintenance: runs one or more statements that return no rows.
    virtual void execute(std::string_view sql) = 0;

    [[nodiscard]] virtual std::unique_ptr<BulkLoader> bulk_load(
        std::string_view table, std::span<const std::string> columns) = 0;
};

enum class OpenMode {
    create,    // create the database file when it is missing
    existing,  // open only a file that exists; a missing one is a connection error
};

// Opens an SQLite database file; ":memory:" gives a private one.
[[nodiscard]] std::unique_ptr<Connection> open_sqlite(const std::string& path,
                                                      OpenMode mode = OpenMode::create);
// Connects to PostgreSQL with a libpq connection string ("host=127.0.0.1 port=5432 dbname=x").
// Every session runs with standard_conforming_strings on (refused when the server will not
// keep it), ISO dates, and the statement timeout.
[[nodiscard]] std::unique_ptr<Connection> open_postgresql(
    const std::string& conninfo,
    std::chrono::milliseconds statement_timeout = default_statement_timeout);

// For tests of a link that breaks during COMMIT: the next COMMIT of a PostgreSQL connection in
// this process reaches the server and commits, and then the link breaks before the program
// reads the reply, so commit() fails as on a lost connection.
void lose_next_commit_reply() noexcept;
// As above, but the link breaks before the COMMIT is sent: the server rolls the transaction back.
void lose_next_commit() noexcept;

}  // namespace host::db
