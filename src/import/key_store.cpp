/*
 * Keeps the 编号 an import has met in a table `seen` of a scratch SQLite database, keyed by the 编号's
 * bytes, with the file line it was first on and whether the table holds it. The table's own 编号 go
 * in first through add_stored, each with its line set to 0 and its old values packed into a blob.
 * Each file row then goes through insert, which tells whether its 编号 was met before. All four
 * statements run inside one transaction that is begun at setup and never committed.
 */
#include "import/key_store.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "import/row_source.h"

namespace importing {

namespace {

// The scratch database's page cache, in KiB: the path of the tree an insert walks stays in
// memory; the rest is read back from the file (the operating system's cache, mostly).
constexpr int k_cache_kib = 4096;

// Values one after another, each as a kind letter, its text's length in 4 bytes and its text.
std::string packed(std::span<const host::db::Value> values) {
    // Packs the values one after another. For example, the int64 42 becomes 'i', then 2 as four
    // bytes in the machine's byte order, then "42": seven bytes. Any value of another kind is
    // written as 'n' with no text.
    std::string out;
    for (const auto& v : values) {
        std::string text;
        char kind = 'n';
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            kind = 'i';
            text = std::to_string(*i);
        } else if (const auto* f = std::get_if<double>(&v)) {
            kind = 'f';
            char buf[32];
            const auto r = std::to_chars(buf, buf + sizeof buf, *f);
            text.assign(buf, r.ptr);
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            kind = 's';
            text = *s;
        } else if (const auto* d = std::get_if<host::Date>(&v)) {
            kind = 'd';
            text = host::to_iso(*d);
        } else if (const auto* m = std::get_if<host::Decimal>(&v)) {
            kind = 'm';
            text = m->to_string();
        }
        const auto n = static_cast<std::uint32_t>(text.size());
        out += kind;
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out += text;
    }
    return out;
}

// Reads back what packed wrote, one value per record. A record whose kind letter is unknown, or
// whose date or decimal fails to parse, still yields a default Value, so the values stay in the
// order of the columns. A length running past the end is cut to the bytes left.
std::vector<host::db::Value> unpacked(std::string_view bytes) {
    std::vector<host::db::Value> values;
    while (bytes.size() >= 5) {
        const char kind = bytes[0];
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data() + 1, sizeof n);
        const std::string_view text = bytes.substr(5, n);
        bytes.remove_prefix(std::min<std::size_t>(bytes.size(), 5 + std::size_t{n}));
        host::db::Value v;
        switch (kind) {
            case 'i': {
                std::int64_t i = 0;
                std::from_chars(text.data(), text.data() + text.size(), i);
                v = i;
                break;
            }
            case 'f': {
                double f = 0;
                std::from_chars(text.data(), text.data() + text.size(), f);
                v = f;
                break;
            }
            case 's':
                v = std::string{text};
                break;
            case 'd':
                if (const auto d = host::parse_iso_date(text)) v = *d;
                break;
            case 'm':
                if (const auto m = host::Decimal::parse(text)) v = *m;
                break;
            default:
                break;
        }
        values.push_back(std::move(v));
    }
    return values;
}

}  // namespace

KeyStore::KeyStore() {
    // An empty name: a private database in a temporary file, unlinked at once and never
    // shared. Written without a journal and without syncing: it lives only as long as this.
    if (sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        fail("无法建立临时文件");
    // A negative cache_size is read by SQLite as KiB rather than pages. The trailing BEGIN opens
    // the one transaction that every later statement runs in.
    const std::string setup =
        "PRAGMA temp_store = FILE; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
        "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -" +
        std::to_string(k_cache_kib) +
        "; CREATE TABLE seen (key BLOB PRIMARY KEY, line INTEGER NOT NULL, stored INTEGER NOT "
        "NULL, old BLOB) WITHOUT ROWID; BEGIN";
    if (sqlite3_exec(m_db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("无法建立临时文件");
    auto prepare = [&](const char* sql, sqlite3_stmt** st) {
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr) != SQLITE_OK)
            fail("无法建立临时文件");
    };
    // OR IGNORE leaves a row already present untouched. The callers tell a new key from a known
    // one by sqlite3_changes.
    prepare("INSERT OR IGNORE INTO seen (key, line, stored, old) VALUES (?1, ?2, ?3, ?4)",
            &m_insert);
    prepare("SELECT line, stored FROM seen WHERE key = ?1", &m_find);
    prepare("UPDATE seen SET line = ?2 WHERE key = ?1", &m_mark);
    prepare("SELECT old FROM seen WHERE key = ?1", &m_values);
}

KeyStore::~KeyStore() {
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_mark);
    sqlite3_finalize(m_values);
    // Closing drops the uncommitted transaction and the file with it.
    sqlite3_close(m_db);
}

// The error text is taken before any handle is closed. m_values is prepared last, so a null
// m_values means the constructor is still running.
void KeyStore::fail(const char* what) const {
    std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    // The constructor's failure: the destructor does not run, so the handles go here.
    if (m_values == nullptr) {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_find);
        sqlite3_finalize(m_mark);
        sqlite3_close(m_db);
    }
    throw SourceError(std::string{"检查编号是否重复时"} + what + "（临时文件夹的空间可能不够）：" +
                      why);
}

void KeyStore::add_stored(std::string_view key, std::span<const host::db::Value> values) {
    const std::string old = packed(values);
    // SQLITE_STATIC binds without copying. `key` and `old` must stay alive until the step, and
    // parameter 4 is rebound to null afterwards so the statement keeps no pointer into `old` once
    // it is gone.
    sqlite3_bind_blob(m_insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_insert, 2, 0);
    sqlite3_bind_int(m_insert, 3, 1);
    if (values.empty()) {
        sqlite3_bind_null(m_insert, 4);
    } else {
        sqlite3_bind_blob(m_insert, 4, old.data(), static_cast<int>(old.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    sqlite3_bind_null(m_insert, 4);
    if (rc != SQLITE_DONE) fail("无法写临时文件");
    // A 编号 given twice is ignored the second time, so m_size counts distinct keys.
    if (sqlite3_changes(m_db) > 0) ++m_size;
}

std::vector<host::db::Value> KeyStore::stored_values(std::string_view key) {
    sqlite3_bind_blob(m_values, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    std::vector<host::db::Value> values;
    int rc = sqlite3_step(m_values);
    // A key that is absent, or one stored with no values (a NULL blob), both give an empty vector.
    if (rc == SQLITE_ROW) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_values, 0));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(m_values, 0));
        if (bytes != nullptr) values = unpacked(std::string_view{bytes, n});
        rc = SQLITE_DONE;
    }
    sqlite3_reset(m_values);
    if (rc != SQLITE_DONE) fail("无法读临时文件");
    return values;
}

KeyStore::Seen KeyStore::insert(std::string_view key, std::size_t line) {
    if (line == 0) line = 1;
    sqlite3_bind_blob(m_insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_insert, 2, static_cast<sqlite3_int64>(line));
    sqlite3_bind_int(m_insert, 3, 0);
    int rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    if (rc != SQLITE_DONE) fail("无法写临时文件");
    // A key new to both the table and the file: the empty Seen, with first_line 0 and stored
    // false.
    if (sqlite3_changes(m_db) > 0) {
        ++m_size;
        return {};
    }
    // Met before: in the table, in the file, or both.
    Seen seen;
    sqlite3_bind_blob(m_find, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    rc = sqlite3_step(m_find);
    if (rc == SQLITE_ROW) {
        seen.first_line = static_cast<std::size_t>(sqlite3_column_int64(m_find, 0));
        seen.stored = sqlite3_column_int(m_find, 1) != 0;
        rc = SQLITE_DONE;
    }
    sqlite3_reset(m_find);
    if (rc != SQLITE_DONE) fail("无法读临时文件");
    if (seen.first_line == 0) {
        // Held by the table, met in the file for the first time now.
        sqlite3_bind_blob(m_mark, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_mark, 2, static_cast<sqlite3_int64>(line));
        rc = sqlite3_step(m_mark);
        sqlite3_reset(m_mark);
        if (rc != SQLITE_DONE) fail("无法写临时文件");
    }
    return seen;
}

}  // namespace importing
