/*
 * Keeps an append-only, hash-chained history of changes to employee records. Each entry's hash
 * covers its content fields plus the previous entry's hash, serialised by entry_payload. On
 * SQLite, append reads the last link and computes seq, prev_hash and entry_hash in the program. On
 * PostgreSQL, a BEFORE INSERT trigger does that work under an advisory lock, and a deferred
 * trigger on t_05_baseinfo_old records changes made by other programs. verify replays the whole
 * chain in seq order through each_entry; for_record and export_csv read the same columns, and the
 * text helpers format entries for display.
 */
#include "app/history.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <variant>

#include "app/schema.h"

#ifndef TRQ05_VERSION
// Used when the build does not supply a version; it ends up in every entry's program_version and
// so in its hash.
#define TRQ05_VERSION "unknown"
#endif

namespace app::history {

namespace {

using host::db::DbError;
using host::db::Value;

// Table, columns and triggers. The content columns come first, in the order the chain hashes
// them; the PostgreSQL trigger below serialises the same fields in the same order.
constexpr std::string_view k_sqlite_sql = R"sql(
CREATE TABLE IF NOT EXISTS t_05_baseinfo_history (
  seq INTEGER NOT NULL PRIMARY KEY,
  save_id TEXT NOT NULL,
  origin TEXT NOT NULL CHECK (origin IN ('program', 'outside', 'import')),
  编号 TEXT NOT NULL,
  column_name TEXT NOT NULL,
  old_value TEXT,
  new_value TEXT,
  os_user TEXT,
  db_user TEXT,
  changed_at TEXT NOT NULL,
  host TEXT,
  program_version TEXT,
  prev_hash TEXT NOT NULL,
  entry_hash TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_t_05_baseinfo_history_编号 ON t_05_baseinfo_history (编号);
CREATE INDEX IF NOT EXISTS ix_t_05_baseinfo_history_save_id ON t_05_baseinfo_history (save_id);
CREATE TRIGGER IF NOT EXISTS t_05_baseinfo_history_no_update
  BEFORE UPDATE ON t_05_baseinfo_history
  BEGIN SELECT RAISE(ABORT, 'the edit history cannot be changed'); END;
CREATE TRIGGER IF NOT EXISTS t_05_baseinfo_history_no_delete
  BEFORE DELETE ON t_05_baseinfo_history
  BEGIN SELECT RAISE(ABORT, 'the edit history cannot be removed'); END
)sql";

// The advisory lock of the chain: 'trq5' in the high half, the history table's oid in the low.
constexpr std::string_view k_postgres_sql = R"sql(
CREATE TABLE IF NOT EXISTS t_05_baseinfo_history (
  seq bigint NOT NULL PRIMARY KEY,
  save_id text NOT NULL,
  origin text NOT NULL CHECK (origin IN ('program', 'outside', 'import')),
  编号 text NOT NULL,
  column_name text NOT NULL,
  old_value text,
  new_value text,
  os_user text,
  db_user text,
  changed_at text NOT NULL,
  host text,
  program_version text,
  prev_hash text NOT NULL,
  entry_hash text NOT NULL,
  txid bigint
);
CREATE INDEX IF NOT EXISTS ix_t_05_baseinfo_history_编号 ON t_05_baseinfo_history (编号);
CREATE INDEX IF NOT EXISTS ix_t_05_baseinfo_history_save_id ON t_05_baseinfo_history (save_id);
CREATE INDEX IF NOT EXISTS ix_t_05_baseinfo_history_txid ON t_05_baseinfo_history (txid);

CREATE OR REPLACE FUNCTION trq05_history_field(x text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN x IS NULL THEN '-' ELSE octet_length(x)::text || ':' || x END
$f$;

CREATE OR REPLACE FUNCTION trq05_history_chain() RETURNS trigger
LANGUAGE plpgsql SET search_path FROM CURRENT AS $f$
DECLARE
  last_seq bigint;
  last_hash text;
BEGIN
  PERFORM pg_advisory_xact_lock(1953657141::bigint * 4294967296 + TG_RELID::bigint);
  SELECT seq, entry_hash INTO last_seq, last_hash
    FROM t_05_baseinfo_history ORDER BY seq DESC LIMIT 1;
  NEW.seq := coalesce(last_seq, 0) + 1;
  NEW.prev_hash := coalesce(last_hash, '');
  NEW.db_user := session_user;
  NEW.changed_at := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"');
  NEW.txid := txid_current();
  NEW.entry_hash := encode(sha256(convert_to(
      trq05_history_field(NEW.prev_hash) || trq05_history_field(NEW.seq::text) ||
      trq05_history_field(NEW.save_id) || trq05_history_field(NEW.origin) ||
      trq05_history_field(NEW.编号) || trq05_history_field(NEW.column_name) ||
      trq05_history_field(NEW.old_value) || trq05_history_field(NEW.new_value) ||
      trq05_history_field(NEW.os_user) || trq05_history_field(NEW.db_user) ||
      trq05_history_field(NEW.changed_at) || trq05_history_field(NEW.host) ||
      trq05_history_field(NEW.program_version), 'UTF8')), 'hex');
  RETURN NEW;
END
$f$;
DROP TRIGGER IF EXISTS trq05_history_chain ON t_05_baseinfo_history;
CREATE TRIGGER trq05_history_chain BEFORE INSERT ON t_05_baseinfo_history
  FOR EACH ROW EXECUTE FUNCTION trq05_history_chain();

CREATE OR REPLACE FUNCTION trq05_history_guard() RETURNS trigger
LANGUAGE plpgsql AS $f$
BEGIN
  IF NOT pg_has_role(session_user, (SELECT relowner FROM pg_class WHERE oid = TG_RELID),
                     'MEMBER') THEN
    RAISE EXCEPTION 'the edit history of t_05_baseinfo_old cannot be changed or removed'
      USING ERRCODE = '42501';
  END IF;
  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;
  RETURN NEW;
END
$f$;
DROP TRIGGER IF EXISTS trq05_history_guard ON t_05_baseinfo_history;
CREATE TRIGGER trq05_history_guard BEFORE UPDATE OR DELETE ON t_05_baseinfo_history
  FOR EACH ROW EXECUTE FUNCTION trq05_history_guard();
DROP TRIGGER IF EXISTS trq05_history_guard_truncate ON t_05_baseinfo_history;
CREATE TRIGGER trq05_history_guard_truncate BEFORE TRUNCATE ON t_05_baseinfo_history
  FOR EACH STATEMENT EXECUTE FUNCTION trq05_history_guard();

CREATE OR REPLACE FUNCTION trq05_baseinfo_outside() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
DECLARE
  col text;
  o jsonb := to_jsonb(OLD);
  n jsonb := to_jsonb(NEW);
  ov text;
  nv text;
BEGIN
  FOR col IN SELECT attname FROM pg_attribute
             WHERE attrelid = TG_RELID AND attnum > 0 AND NOT attisdropped ORDER BY attnum LOOP
    ov := o ->> col;
    nv := n ->> col;
    CONTINUE WHEN ov IS NOT DISTINCT FROM nv;
    CONTINUE WHEN EXISTS (SELECT 1 FROM t_05_baseinfo_history h
                          WHERE h.txid = txid_current() AND h.编号 = NEW.编号
                            AND h.column_name = col AND h.origin <> 'outside');
    INSERT INTO t_05_baseinfo_history
      (save_id, origin, 编号, column_name, old_value, new_value, os_user, host, program_version)
    VALUES ('pg-' || txid_current(), 'outside', NEW.编号, col, ov, nv, NULL,
            coalesce(host(inet_client_addr()), 'local'),
            nullif(current_setting('application_name'), ''));
  END LOOP;
  RETURN NULL;
END
$f$;
DROP TRIGGER IF EXISTS trq05_baseinfo_outside ON t_05_baseinfo_old;
CREATE CONSTRAINT TRIGGER trq05_baseinfo_outside AFTER UPDATE ON t_05_baseinfo_old
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION trq05_baseinfo_outside()
)sql";

// The column order here must match the indexes in entry_of; k_width is its column count.
constexpr std::string_view k_select_columns =
    "SELECT seq, save_id, origin, 编号, column_name, old_value, new_value, os_user, db_user, "
    "changed_at, host, program_version, prev_hash, entry_hash FROM t_05_baseinfo_history";
constexpr std::size_t k_width = 14;

// Serialises one hashed field with a length prefix: null becomes "-", "" becomes "0:" and "abc"
// becomes "3:abc". A null and an empty text therefore hash differently, and no field can run into
// the next. The length is in bytes, as octet_length is in trq05_history_field.
void add_field(std::string& out, const std::optional<std::string>& x) {
    if (!x) {
        out += '-';
        return;
    }
    out += std::to_string(x->size());
    out += ':';
    out += *x;
}

void add_field(std::string& out, const std::string& x) {
    add_field(out, std::optional<std::string>{x});
}

std::optional<std::string> text_or_null(const Value& v) {
    return host::db::text_of(host::db::view_of(v));
}

// A null or non-integer seq becomes 0, and null required texts become "", so verify reports such a
// row rather than throwing.
Entry entry_of(std::span<const Value> row) {
    Entry e;
    const auto* seq = std::get_if<std::int64_t>(&row[0]);
    e.seq = seq ? *seq : 0;
    e.save_id = text_or_null(row[1]).value_or("");
    e.origin = text_or_null(row[2]).value_or("");
    e.record = text_or_null(row[3]).value_or("");
    e.column = text_or_null(row[4]).value_or("");
    e.old_value = text_or_null(row[5]);
    e.new_value = text_or_null(row[6]);
    e.os_user = text_or_null(row[7]);
    e.db_user = text_or_null(row[8]);
    e.changed_at = text_or_null(row[9]).value_or("");
    e.host = text_or_null(row[10]);
    e.program_version = text_or_null(row[11]);
    e.prev_hash = text_or_null(row[12]).value_or("");
    e.entry_hash = text_or_null(row[13]).value_or("");
    return e;
}

// Formats the time like the PostgreSQL trigger does, YYYY-MM-DDTHH:MM:SS plus six fraction digits
// and Z, in UTC. The microseconds are the remainder after flooring to whole seconds, so they stay
// between 0 and 999999.
std::string utc_now() {
    const auto now = std::chrono::system_clock::now();
    const auto secs = std::chrono::floor<std::chrono::seconds>(now);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - secs).count();
    const std::time_t t = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(micros));
    return buf;
}

// The same places as decimal_scale: 4 for areas, 2 for everything else.
int scale_of(const ColumnDef& c) {
    return c.kind == ColumnKind::area ? 4 : 2;
}

}  // namespace

std::string_view origin_name(Origin o) {
    switch (o) {
        case Origin::program:
            return "program";
        case Origin::outside:
            return "outside";
        case Origin::import:
            return "import";
    }
    // Reached only for a value outside the three named origins.
    return "program";
}

std::string create_sql(bool postgresql) {
    return std::string{postgresql ? k_postgres_sql : k_sqlite_sql};
}

// 16 random bytes written as 32 lowercase hex characters. Throws rather than returning a weaker id
// when RAND_bytes fails.
std::string new_save_id() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random numbers for a save id");
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 0xF];
    }
    return id;
}

// The field order and encoding must match the concatenation in trq05_history_chain exactly. That
// match is what lets verify check entries written by either backend with one function. entry_hash
// itself is left out of the payload.
std::string entry_payload(const Entry& e) {
    std::string p;
    p.reserve(256);
    add_field(p, e.prev_hash);
    add_field(p, std::to_string(e.seq));
    add_field(p, e.save_id);
    add_field(p, e.origin);
    add_field(p, e.record);
    add_field(p, e.column);
    add_field(p, e.old_value);
    add_field(p, e.new_value);
    add_field(p, e.os_user);
    add_field(p, e.db_user);
    add_field(p, e.changed_at);
    add_field(p, e.host);
    add_field(p, e.program_version);
    return p;
}

// Lowercase hex of the SHA-256 of the payload: 64 characters.
std::string entry_hash(const Entry& e) {
    const std::string payload = entry_payload(e);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(payload.data(), payload.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * len);
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 0xF];
    }
    return out;
}

void append(host::db::Connection& conn, std::string_view save_id, std::span<const Change> changes,
            Origin origin) {
    // With no changes nothing is written, so the save id then has no entries and committed reports
    // false for it.
    if (changes.empty()) return;
    const bool pg = backend_of(conn) == Backend::postgresql;
    const std::string os_user = os_login_name();
    const std::string host = machine_name();
    const std::string version{program_version()};
    const std::string origin_text{origin_name(origin)};
    std::vector<Value> params;
    std::string sql;
    // The PostgreSQL insert leaves out seq, db_user, changed_at, prev_hash and entry_hash, because
    // the chain trigger fills them for each row.
    if (pg) {
        // The trigger gives the entry its place in the chain, its time and session_user.
        sql =
            "INSERT INTO t_05_baseinfo_history (save_id, origin, 编号, column_name, old_value, "
            "new_value, os_user, host, program_version) VALUES ";
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (i > 0) sql += ", ";
            sql += "(?, ?, ?, ?, ?, ?, ?, ?, ?)";
            const Change& c = changes[i];
            params.emplace_back(std::string{save_id});
            params.emplace_back(origin_text);
            params.emplace_back(c.record);
            params.emplace_back(c.column);
            params.push_back(c.old_value ? Value{*c.old_value} : Value{});
            params.push_back(c.new_value ? Value{*c.new_value} : Value{});
            params.emplace_back(os_user);
            params.emplace_back(host);
            params.emplace_back(version);
        }
        conn.execute_params(sql, params);
        return;
    }
    // SQLite: the writer's transaction (BEGIN IMMEDIATE) holds the database's write lock, so
    // the last link read here stays the last until the commit.
    Entry e;
    {
        // With an empty table no row comes back, leaving seq 0 and entry_hash "". The first entry
        // then gets seq 1 and an empty prev_hash, as coalesce gives in the trigger.
        auto rs = conn.select(
            "SELECT seq, entry_hash FROM t_05_baseinfo_history ORDER BY seq DESC LIMIT 1");
        std::vector<Value> row;
        if (rs->fetch(row, 1) == 1) {
            const auto* seq = std::get_if<std::int64_t>(&row[0]);
            if (seq == nullptr)
                throw DbError(DbError::Kind::statement, "the last history entry has no number");
            e.seq = *seq;
            e.entry_hash = text_or_null(row[1]).value_or("");
        }
    }
    e.save_id = save_id;
    e.origin = origin_text;
    e.os_user = os_user;
    // One timestamp is shared by every entry of this call.
    e.changed_at = utc_now();
    e.host = host;
    e.program_version = version;
    sql =
        "INSERT INTO t_05_baseinfo_history (seq, save_id, origin, 编号, column_name, old_value, "
        "new_value, os_user, db_user, changed_at, host, program_version, prev_hash, entry_hash) "
        "VALUES ";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        // Each change links to the one built just before it in this loop. If the last stored entry
        // is 41, three changes become 42, 43 and 44, with 43's prev_hash equal to 42's hash.
        e.prev_hash = e.entry_hash;
        ++e.seq;
        e.record = c.record;
        e.column = c.column;
        e.old_value = c.old_value;
        e.new_value = c.new_value;
        // e.db_user is never set here, so the hash covers it as null ("-"), matching the NULL
        // bound below and what verify reads back.
        e.entry_hash = entry_hash(e);
        if (i > 0) sql += ", ";
        sql += "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        params.emplace_back(e.seq);
        params.emplace_back(e.save_id);
        params.emplace_back(e.origin);
        params.emplace_back(e.record);
        params.emplace_back(e.column);
        params.push_back(e.old_value ? Value{*e.old_value} : Value{});
        params.push_back(e.new_value ? Value{*e.new_value} : Value{});
        params.emplace_back(os_user);
        params.emplace_back();
        params.emplace_back(e.changed_at);
        params.emplace_back(host);
        params.emplace_back(version);
        params.emplace_back(e.prev_hash);
        params.emplace_back(e.entry_hash);
    }
    conn.execute_params(sql, params);
}

// Whether any history entry carries this save id; the count comes back as an integer, and anything
// else reads as false.
bool committed(host::db::Connection& conn, std::string_view save_id) {
    const Value id{std::string{save_id}};
    auto rs = conn.select("SELECT count(*) FROM t_05_baseinfo_history WHERE save_id = ?",
                          std::span<const Value>{&id, 1});
    std::vector<Value> row;
    if (rs->fetch(row, 1) != 1) return false;
    const auto* n = std::get_if<std::int64_t>(&row[0]);
    return n != nullptr && *n > 0;
}

// Entries of one record, newest first.
std::vector<Entry> for_record(host::db::Connection& conn, std::string_view record) {
    const Value key{std::string{record}};
    auto rs = conn.select(std::string{k_select_columns} + " WHERE 编号 = ? ORDER BY seq DESC",
                          std::span<const Value>{&key, 1});
    std::vector<Entry> out;
    std::vector<Value> rows;
    // Reads the result to its end in batches of 1000 into `rows`; entries are cut from it
    // afterwards, 14 values each.
    while (rs->fetch(rows, 1000) > 0) {
    }
    // A trailing group shorter than k_width is skipped.
    for (std::size_t at = 0; at + k_width <= rows.size(); at += k_width)
        out.push_back(entry_of(std::span<const Value>{rows}.subspan(at, k_width)));
    return out;
}

// Calls `each` for every entry in ascending seq, in batches of 4096 rows; `rows` is cleared before
// each batch.
void each_entry(host::db::Connection& conn, const std::function<void(const Entry&)>& each) {
    auto rs = conn.select(std::string{k_select_columns} + " ORDER BY seq");
    std::vector<Value> rows;
    for (;;) {
        rows.clear();
        if (rs->fetch(rows, 4096) == 0) break;
        for (std::size_t at = 0; at + k_width <= rows.size(); at += k_width)
            each(entry_of(std::span<const Value>{rows}.subspan(at, k_width)));
    }
}

// Stops judging at the first bad entry, though each_entry still reads the rest. `entries` then
// counts up to and including that entry. With seqs 1, 2, 5 the verdict is "entries 3 to 4 are
// missing" at seq 5; a chain starting at 3 gets the "starts at entry 3" message.
Verdict verify(host::db::Connection& conn) {
    Verdict v;
    std::string prev_hash;
    std::int64_t prev_seq = 0;
    each_entry(conn, [&](const Entry& e) {
        if (!v.intact) return;
        ++v.entries;
        const auto fail = [&](std::string why) {
            v.intact = false;
            v.bad_seq = e.seq;
            v.why = std::move(why);
        };
        if (e.seq != prev_seq + 1) {
            fail(prev_seq == 0
                     ? "the chain starts at entry " + std::to_string(e.seq) + ", not at entry 1"
                     : "entries " + std::to_string(prev_seq + 1) + " to " +
                           std::to_string(e.seq - 1) + " are missing");
        } else if (e.prev_hash != prev_hash) {
            fail("it does not link to the entry before it");
        } else if (e.entry_hash != entry_hash(e)) {
            fail("its content does not match its hash");
        }
        prev_hash = e.entry_hash;
        prev_seq = e.seq;
    });
    return v;
}

// The text of a stored value as the history records it. Areas and amounts are written with the
// column's places when the value is a double or an integer; other values, and other columns, take
// their plain text.
std::optional<std::string> stored_text(const ColumnDef& c, const Value& v) {
    if (c.kind != ColumnKind::area && c.kind != ColumnKind::amount) return text_or_null(v);
    const int scale = scale_of(c);
    if (const auto* f = std::get_if<double>(&v)) {
        // Shown with the column's places only when those digits give back the very number.
        if (const auto d = host::Decimal::from_double(*f, scale)) {
            const std::string text = d->to_string();
            double back = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
            if (ec == std::errc{} && end == text.data() + text.size() && back == *f) return text;
        }
        return text_or_null(v);
    }
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        // An integer is raised to the column's scale, so 12 in an amount column is shown with two
        // places.
        if (const auto d = host::Decimal{*n, 0}.rescaled(scale)) return d->to_string();
    }
    return text_or_null(v);
}

std::string who_text(const Entry& e) {
    std::string who;
    // Outside entries carry no OS user; they are named by the application_name and client host the
    // trigger stored.
    if (e.origin == "outside") {
        who = "其他程序";
        if (e.program_version && !e.program_version->empty()) who += " " + *e.program_version;
        if (e.host) who += "@" + *e.host;
    } else {
        who = e.os_user.value_or("?");
        if (e.host && !e.host->empty()) who += "@" + *e.host;
        if (e.origin == "import") who += " 导入";
    }
    // db_user is set on PostgreSQL (session_user) and null on SQLite, so only PostgreSQL entries
    // show it.
    if (e.db_user) who += " (" + *e.db_user + ")";
    return who;
}

// Shows a null as （空）, while an empty text stays empty, so the two remain distinguishable.
std::string value_shown(const std::optional<std::string>& v) {
    return v ? *v : std::string{"（空）"};
}

std::string entry_line(const Entry& e) {
    return e.changed_at + "  " + who_text(e) + "  " + e.column + ": " + value_shown(e.old_value) +
           " → " + value_shown(e.new_value);
}

namespace {

// Quotes a field only when it holds a comma, quote, CR or LF, doubling each quote: a"b,c becomes
// "a""b,c".
void put_csv(std::string& out, std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += s;
        return;
    }
    out += '"';
    for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

// Writes into path + ".part" and renames it onto path only once complete; any failure removes the
// .part file. Returns the number of entries written.
std::int64_t export_csv(host::db::Connection& conn, const std::string& path) {
    const std::string part = path + ".part";
    std::ofstream file{part, std::ios::binary | std::ios::trunc};
    if (!file) throw std::runtime_error("cannot write " + part);
    std::int64_t n = 0;
    try {
        // Starts with the UTF-8 byte order mark so spreadsheets read the Chinese header as UTF-8;
        // lines end in CRLF.
        std::string line =
            "\xEF\xBB\xBFseq,save_id,origin,编号,column,old_value,new_value,os_user,db_user,"
            "changed_at,host,program_version,prev_hash,entry_hash\r\n";
        each_entry(conn, [&](const Entry& e) {
            const std::string seq = std::to_string(e.seq);
            const std::optional<std::string> fields[] = {
                seq,         e.save_id,         e.origin,    e.record,    e.column,
                e.old_value, e.new_value,       e.os_user,   e.db_user,   e.changed_at,
                e.host,      e.program_version, e.prev_hash, e.entry_hash};
            bool first = true;
            for (const auto& f : fields) {
                if (!first) line += ',';
                first = false;
                // A null field writes nothing between the commas, while an empty text writes "",
                // so the two stay distinct.
                if (f && f->empty()) {
                    line += "\"\"";  // an empty text, unlike a null
                } else if (f) {
                    put_csv(line, *f);
                }
            }
            line += "\r\n";
            ++n;
            // The buffered text is written out once it passes 65536 bytes, which keeps memory
            // bounded on long histories.
            if (line.size() > (1u << 16)) {
                file << line;
                line.clear();
            }
        });
        file << line;
        file.close();
        // The stream is checked after close, so a failed or short write throws before the rename.
        if (!file) throw std::runtime_error("cannot write " + part);
        std::filesystem::rename(part, path);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
    return n;
}

std::string os_login_name() {
    std::array<char, 4096> buf{};
    passwd pw{};
    passwd* found = nullptr;
    // Looks up the effective user in the password database first, then falls back to USER, then
    // LOGNAME, then the numeric uid.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return found->pw_name;
    for (const char* var : {"USER", "LOGNAME"}) {
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return v;
    }
    return "uid " + std::to_string(geteuid());
}

std::string machine_name() {
    std::array<char, 256> buf{};
    // Passes one byte less than the buffer, so the zeroed last byte stays a terminator even if the
    // name is cut short; returns "" on failure.
    if (gethostname(buf.data(), buf.size() - 1) != 0) return "";
    return buf.data();
}

std::string_view program_version() {
    return TRQ05_VERSION;
}

}  // namespace app::history
