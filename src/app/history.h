#pragma once

// The edit history of t_05_baseinfo_old: one entry per changed column of every save, kept in
// t_05_baseinfo_history beside the table, written in the same transaction as the change.
//
// Every entry is a link of one hash chain in insertion order (`seq` 1, 2, 3 ...): its hash is
// SHA-256 over the previous entry's hash and its own content, serialised field by field as
// `-` for a null and `<bytes>:<text>` otherwise (see entry_payload()). An entry altered,
// removed or inserted in the middle afterwards no longer matches, and verify() finds it.
//
// SQLite: append() computes the links itself inside the writer's transaction (BEGIN IMMEDIATE,
// so writers follow one another). PostgreSQL: a BEFORE INSERT trigger on the history table
// takes a transaction-scoped advisory lock, reads the last link and computes the new one in
// SQL with the same serialisation, and stamps the entry with session_user and the server's
// time; concurrent writers thus queue for the moment between their insert and their commit.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/connection.h"

namespace app {
struct ColumnDef;
}

namespace app::history {

inline constexpr std::string_view history_table = "t_05_baseinfo_history";

// Who made a change: a save through the program's edit window, an UPDATE by another client
// recorded by the PostgreSQL trigger, or an import.
enum class Origin { program, outside, import };
[[nodiscard]] std::string_view origin_name(Origin o);

// One changed column of one record, its values as text exactly as stored (null: no value).
struct Change {
    std::string record;  // 编号
    std::string column;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
};

// One stored entry.
struct Entry {
    std::int64_t seq = 0;
    std::string save_id;
    std::string origin;
    std::string record;
    std::string column;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    std::optional<std::string> os_user;
    std::optional<std::string> db_user;  // PostgreSQL's session_user
    std::string changed_at;              // UTC, YYYY-MM-DDTHH:MM:SS.ffffffZ
    std::optional<std::string> host;
    std::optional<std::string> program_version;
    std::string prev_hash;  // "" for the first entry
    std::string entry_hash;
};

// The statements that create the history table (and on PostgreSQL its triggers); part of
// create_schema().
[[nodiscard]] std::string create_sql(bool postgresql);

// A new save id: 32 random hex digits.
[[nodiscard]] std::string new_save_id();

// Writes one entry per change, inside the transaction the caller opened with begin() and
// before its commit, so that the entries and the change commit or vanish together. Throws
// DbError when the history cannot be written; the caller then rolls back.
void append(host::db::Connection& conn, std::string_view save_id, std::span<const Change> changes,
            Origin origin);

// Whether entries of the save id are stored (committed). After a connection lost during
// COMMIT this tells whether the save went through. Throws DbError.
[[nodiscard]] bool committed(host::db::Connection& conn, std::string_view save_id);

// The entries of one record, newest first.
[[nodiscard]] std::vector<Entry> for_record(host::db::Connection& conn, std::string_view record);

// Every entry in chain order, handed to `each` one at a time.
void each_entry(host::db::Connection& conn, const std::function<void(const Entry&)>& each);

// What the chain hashes for an entry: the previous hash and the entry's content.
[[nodiscard]] std::string entry_payload(const Entry& e);
// Lower-case hex SHA-256 of entry_payload(e).
[[nodiscard]] std::string entry_hash(const Entry& e);

struct Verdict {
    bool intact = true;
    std::int64_t entries = 0;  // entries read
    std::int64_t bad_seq = 0;  // the first entry that does not match (intact == false)
    std::string why;           // how it does not match
};
// Walks the whole chain.
[[nodiscard]] Verdict verify(host::db::Connection& conn);

// How the edit window, the runner and `trq05 history --record` show an entry.
[[nodiscard]] std::string who_text(const Entry& e);  // 王五@pc01 (trq05_clerk); 其他程序 ...
[[nodiscard]] std::string value_shown(const std::optional<std::string>& v);  // null: （空）
// One line: when, who, column, old → new.
[[nodiscard]] std::string entry_line(const Entry& e);

// Writes every entry, in chain order, to a CSV file (UTF-8 with a byte-order mark, as the
// grids' CSV saves), a header line first. The file appears only when complete. Returns the
// number of entries written; throws DbError or std::runtime_error.
std::int64_t export_csv(host::db::Connection& conn, const std::string& path);

// A column value as text exactly as the database holds it: a decimal with the column's places
// when the stored number is exactly that decimal, else every digit the stored number has (an
// inexact floating-point number SQLite keeps); a date as YYYY-MM-DD; nullopt for null.
[[nodiscard]] std::optional<std::string> stored_text(const ColumnDef& c, const host::db::Value& v);

// Who and where: the operating-system login name, the machine's name, the program's version.
[[nodiscard]] std::string os_login_name();
[[nodiscard]] std::string machine_name();
[[nodiscard]] std::string_view program_version();

}  // namespace app::history
