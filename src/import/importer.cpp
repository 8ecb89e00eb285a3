/*
 * Imports the rows of a tabular file into the base-information table, and previews such an import.
 * Both run_import and preview_import open the file with open_with_headings, match its heading row
 * to table columns with match_headings, and pass each data row through check_row. The preview
 * stops after a given number of rows and only reads the database. The import writes inside one
 * transaction, which is rolled back whole on a database error, a broken file, cancellation, or any
 * bad row unless bad rows are to be skipped. Problems go to a Report, which creates its CSV file
 * only when the first problem arrives and keeps the first few for the caller; existing records are
 * read up front into a KeyStore to tell updates from inserts and repeats.
 */
#include "import/importer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <unordered_map>
#include <variant>

#include "app/demo_database.h"
#include "app/field_check.h"
#include "app/history.h"
#include "app/identity.h"
#include "app/schema.h"
#include "host/db/utf8.h"
#include "import/key_store.h"
#include "listdefs/listdefs.h"

namespace importing {

namespace {

// How many errors, and separately how many warnings, Report keeps in memory; first() also caps its
// combined list at this count.
constexpr std::size_t k_first_problems = 10;
// The key column: every imported row needs it, and updates find their record by it.
constexpr std::string_view k_key = "编号";
constexpr std::string_view k_name = "姓名";

// A function-local static, so a writer set by set_import_history_writer stays in force for every
// later run_import; it starts empty.
HistoryWriter& history_writer() {
    static HistoryWriter writer;
    return writer;
}

// Strips ASCII blanks first, then a leading byte-order mark, then full-width blanks (three bytes
// each in UTF-8) at either end. A mark behind an ASCII blank is therefore removed too, but ASCII
// blanks left between the mark and the text stay.
std::string trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // A byte-order mark an editor left at the start of a heading.
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    // Full-width blanks too: headings typed on a Chinese keyboard.
    while (s.starts_with("　")) s.remove_prefix(3);
    while (s.ends_with("　")) s.remove_suffix(3);
    return std::string{s};
}

// Exact, case-sensitive comparison against the table's column names; callers trim first.
bool is_column(std::string_view name) {
    for (const auto& c : app::baseinfo_columns())
        if (c.name == name) return true;
    return false;
}

// Text fit for the report: invalid UTF-8 bytes shown as U+FFFD, so that the report itself
// opens in any program.
std::string printable(std::string_view s) {
    // Valid sequences are copied whole. Any other lead byte, or a sequence that is cut short or
    // does not decode to exactly one character, is replaced by one U+FFFD, and the scan moves on
    // by a single byte so the next byte is tried afresh.
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The length that the lead byte announces; substr clips it at the end of the text, which
        // the size check on the next line catches.
        const std::size_t len = host::utf8_sequence_length(b);
        const std::string_view piece = s.substr(i, len);
        if (b < 0x80 || (piece.size() == len && app::utf8_length(piece) == 1)) {
            out.append(piece);
            i += len;
        } else if (b == 0) {
            out += "\\0";
            ++i;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Quotes a field only when it holds a comma, a quote or a line break, doubling each inner quote:
// a"b,c becomes "a""b,c".
void put_csv_field(std::ofstream& out, std::string_view s) {
    const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote) {
        out << s;
        return;
    }
    out << '"';
    for (const char c : s) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

// The problems of an import, written to the report as they come and the first few kept.
class Report {
  public:
    // Nothing is opened here, so an import without problems never creates the file.
    explicit Report(std::filesystem::path path) : m_path{std::move(path)} {}

    // Every problem is written to the file at once, while only the first k_first_problems of each
    // level stay in memory.
    void add(Problem p) {
        // Cleaned before counting and writing, so both the file and the kept copies hold printable
        // text.
        p.value = printable(p.value);
        if (p.warning) {
            ++m_warnings;
        } else {
            ++m_errors;
        }
        // Opening on the first problem truncates any report left by an earlier run; a failure to
        // open surfaces as SourceError to the caller of add.
        if (!m_out.is_open()) {
            m_out.open(m_path, std::ios::binary | std::ios::trunc);
            if (!m_out) throw SourceError("无法写出报告 " + m_path.string());
            // UTF-8 with a byte-order mark, so that Excel opens it in the right encoding.
            m_out << "\xEF\xBB\xBF"
                  << "行号,列,值,问题,级别\r\n";
        }
        // The line number is written bare, since it never needs quoting; the level column at the
        // end is the fixed word for error or warning.
        m_out << p.line << ',';
        put_csv_field(m_out, p.column);
        m_out << ',';
        put_csv_field(m_out, p.value);
        m_out << ',';
        put_csv_field(m_out, p.reason);
        m_out << ',' << (p.warning ? "警告" : "错误") << "\r\n";
        // Errors and warnings fill separate lists, so a flood of warnings cannot push out the
        // first errors.
        auto& keep = p.warning ? m_first_warnings : m_first_errors;
        if (keep.size() < k_first_problems) keep.push_back(std::move(p));
    }
    // Closes the report; removes a report of an earlier run when this one found nothing.
    std::optional<std::filesystem::path> finish() {
        // The close is checked because buffered writes can fail only at this point; the path is
        // returned only when the file was actually written.
        if (m_out.is_open()) {
            m_out.close();
            if (!m_out) throw SourceError("无法写出报告 " + m_path.string());
            return m_path;
        }
        // With no problem this run, a stale report of the same name is deleted; a failure to
        // delete is ignored.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
        return std::nullopt;
    }
    // Errors come first, and warnings fill what is left of k_first_problems. With 3 errors and 20
    // warnings this gives 3 errors then 7 warnings; with 10 or more errors it gives no warnings.
    [[nodiscard]] std::vector<Problem> first() const {
        std::vector<Problem> all = m_first_errors;
        for (const auto& w : m_first_warnings) {
            if (all.size() >= k_first_problems) break;
            all.push_back(w);
        }
        return all;
    }
    [[nodiscard]] std::size_t errors() const { return m_errors; }
    [[nodiscard]] std::size_t warnings() const { return m_warnings; }

  private:
    // Where the CSV goes; run_import uses options.report_path or report_path_for of the source.
    std::filesystem::path m_path;
    std::ofstream m_out;
    // The kept copies that first() combines, each list holding at most k_first_problems entries.
    std::vector<Problem> m_first_errors, m_first_warnings;
    // Full counts of everything passed to add, not only the kept copies.
    std::size_t m_errors = 0, m_warnings = 0;
};

// The mapping file: "source heading = column" a line; blank lines and lines starting with #
// are skipped. Throws SourceError naming the line of a wrong entry.
std::unordered_map<std::string, std::string> read_map(const std::filesystem::path& path) {
    // Opened in binary, so a carriage return at a line's end reaches trimmed, which strips it.
    std::ifstream in{path, std::ios::binary};
    if (!in) throw SourceError("无法打开列对照文件 " + path.string());
    std::unordered_map<std::string, std::string> map;
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::string t = trimmed(line);
        // A # counts only as the first character after trimming, so a heading that contains #
        // later on still maps.
        if (t.empty() || t.front() == '#') continue;
        // The last = splits the entry, so a heading may itself contain =, while the column name
        // may not.
        const auto eq = t.rfind('=');
        if (eq == std::string::npos)
            throw SourceError("列对照文件 " + path.string() + " 第 " + std::to_string(n) +
                              " 行应写作「文件中的标题 = 列名」");
        std::string heading = trimmed(std::string_view{t}.substr(0, eq));
        std::string column = trimmed(std::string_view{t}.substr(eq + 1));
        // An unknown column is rejected, but a heading that repeats an earlier line silently takes
        // the later line's column.
        if (heading.empty() || !is_column(column))
            throw SourceError("列对照文件 " + path.string() + " 第 " + std::to_string(n) +
                              " 行：「" + column + "」不是表中的列");
        map[heading] = column;
    }
    return map;
}

// Whether an identity number looks right; the warning to give when not.
std::optional<std::string> identity_warning(const std::string& id, std::string_view column) {
    // The column name in corner brackets, which starts every warning text.
    const std::string field = "「" + std::string{column} + "」";
    // For 18 characters the first 17 give the expected check character. When identity_check_char
    // returns '\0' (presumably when those 17 characters cannot be checked), the code falls through
    // to the other tests below.
    if (id.size() == 18) {
        const char want = app::identity_check_char(std::string_view{id}.substr(0, 17));
        if (want != '\0') {
            // A lowercase x is taken as X; any other character is compared as it stands.
            const char have = id[17] == 'x' ? 'X' : id[17];
            if (have != want)
                return field + "的校验位不对（按前 17 位应为 " + std::string(1, want) +
                       "），请核对（只是提醒，不妨碍导入）";
            return std::nullopt;
        }
    }
    // Fifteen characters pass only when they are all ASCII digits, and then no warning is given.
    if (id.size() == 15 &&
        std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;  // an old 15-digit number
    // Both an E or e and a dot mark text that a spreadsheet wrote in exponent form, such as
    // 1.1E+17; this is the only warning here that does not say the import goes on regardless.
    if (id.find_first_of("Ee") != std::string::npos && id.find('.') != std::string::npos)
        return field + "像是被表格软件写成了科学计数法，号码已不完整，请核对";
    return field + "不是 18 位（或旧的 15 位）身份证号，请核对（只是提醒，不妨碍导入）";
}

// One matched heading: the cell to read, the column it fills, and whether identity_warning
// applies.
struct Target {
    // Index into SourceRow::cells; a row shorter than this reads as an empty cell in check_row.
    std::size_t source_index;
    // Points into app::baseinfo_columns(), which must outlive every Target.
    const app::ColumnDef* def;
    // Set by match_headings only for the two identity-number columns.
    bool identity;
};

// Reads the records already in the table: their 编号 into `keys`, and when `kept` names columns,
// those columns' values with them (what an update's history records as the old values).
void existing_keys(host::db::Connection& conn, const std::vector<std::string>& kept,
                   KeyStore& keys) {
    // Column names come from the table's own definitions, through match_headings, so splicing them
    // into the SQL builds only known names.
    std::string sql = "SELECT 编号";
    for (const auto& c : kept) sql += ", " + c;
    sql += " FROM " + std::string{app::baseinfo_table};
    auto rs = conn.select(sql);
    // The result arrives as one flat list of values, width per record: the key first, then the
    // kept columns in the order given.
    const std::size_t width = kept.size() + 1;
    std::vector<host::db::Value> rows;
    // Batches are consumed and cleared until fetch returns 0; the loop on the next line walks
    // whole records only.
    while (rs->fetch(rows, 10000) > 0) {
        for (std::size_t at = 0; at + width <= rows.size(); at += width) {
            const auto* s = std::get_if<std::string>(&rows[at]);
            // A record whose 编号 is not text (for example null) can never match an imported key, so
            // it is left out.
            if (s == nullptr) continue;
            keys.add_stored(*s,
                            std::span<const host::db::Value>{rows}.subspan(at + 1, kept.size()));
        }
        rows.clear();
    }
}

// Whether the database keeps the edit history, by a statement that reads no row.
bool holds_history(host::db::Connection& conn) {
    // The query reads no row, so its only effect is to show whether the table exists.
    try {
        std::vector<host::db::Value> none;
        (void)conn
            .select("SELECT 编号 FROM " + std::string{app::history::history_table} + " WHERE 1 = 0")
            ->fetch(none, 1);
        return true;
    } catch (const host::db::DbError& e) {
        // 42P01 is the SQLSTATE for an undefined table, and "no such table" is the message of a
        // database that has no such code; either means no history. Any other database error goes
        // up to the caller.
        if (e.sqlstate() == "42P01" || std::string_view{e.what()}.starts_with("no such table"))
            return false;
        throw;
    }
}

// The edit history's entries of an import's updates: one save id for the whole import, an
// entry for each column whose stored value changes.
HistoryWriter history_of_import() {
    // The save id is taken once, when this writer is made, so every entry of one import shares it;
    // a new writer is made for each import.
    return [save_id = app::history::new_save_id()](host::db::Connection& conn,
                                                   const HistoryEntry& e) {
        std::vector<app::history::Change> changes;
        for (std::size_t i = 0; i < e.columns.size(); ++i) {
            const auto& def = app::baseinfo_columns()[app::column_index(e.columns[i])];
            // When fewer old values than columns are known, the missing ones count as no value, so
            // a change is still recorded.
            auto before = i < e.old_values.size() ? app::history::stored_text(def, e.old_values[i])
                                                  : std::optional<std::string>{};
            auto after = app::history::stored_text(def, e.new_values[i]);
            // Columns whose stored text is the same before and after are left out. If no column
            // changed, the history table is not touched at all.
            if (before == after) continue;
            changes.push_back({e.record, e.columns[i], std::move(before), std::move(after)});
        }
        if (!changes.empty())
            app::history::append(conn, save_id, changes, app::history::Origin::import);
    };
}

// The file opened, its mapping file read and its heading row taken, for the import and the
// preview alike. Throws SourceError.
struct OpenedSource {
    // Owned here so that the import or preview can go on reading data rows after the heading row.
    std::unique_ptr<RowSource> source;
    // Heading to column, from the optional mapping file; empty when no file is given.
    std::unordered_map<std::string, std::string> map;
    // Filled by the first call to next, then reused as the buffer for every data row.
    SourceRow headings;
    bool empty = false;  // not even a heading row
};

// Shared by the import and the preview when there is no heading row.
constexpr const char* k_empty_file = "文件中没有任何内容。";

// The mapping file is read before the data file is opened, so a faulty mapping file is reported
// even when the data file is fine. Errors of either come out as SourceError.
OpenedSource open_with_headings(const std::filesystem::path& file, const ImportOptions& options) {
    OpenedSource o;
    // A SourceError thrown here or by open_source leaves this function at once; callers turn it
    // into Outcome::source_error.
    if (options.map_file) o.map = read_map(*options.map_file);
    o.source = open_source(file, options.source);
    // A first next of false means the file has no row at all, not even headings.
    o.empty = !o.source->next(o.headings);
    return o;
}

// The file's headings matched to the table's columns.
struct Headings {
    // Blank headings are left out. When a duplicate stops matching, the list ends with the
    // duplicate.
    std::vector<ColumnMatch> matches;  // every heading, matched or not
    // A heading can be matched only once, since a repeat stops the match, so each column appears
    // in targets at most once.
    std::vector<Target> targets;       // the matched ones, in the file's order
    // Indexes into targets, not into the row's cells. They stay 0 and are meaningless unless stop
    // is empty.
    std::size_t key_target = 0, name_target = 0;
    // The number of cells in the heading row; check_row reports data rows with content beyond it.
    std::size_t width = 0;  // cells of the heading row
    std::string stop;       // why the import cannot go on; empty when it can
};

// Each heading is tried in turn against the mapping file, then an exact column name, then a
// caption of the result lists; how records which of the three matched. The first repeat of a
// column, or a missing 编号 or 姓名, ends matching with stop set.
Headings match_headings(const SourceRow& row,
                        const std::unordered_map<std::string, std::string>& map) {
    Headings h;
    // Counts blank heading cells too, so a row of the same shape as the headings is not reported
    // as too long.
    h.width = row.cells.size();
    std::vector<std::string> taken;  // the table columns matched so far
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const std::string heading = trimmed(row.cells[i].text);
        // A blank heading marks a column that is neither imported nor shown in the matches.
        if (heading.empty()) continue;
        ColumnMatch m{heading, i, {}, {}};
        // The mapping file wins over every other match, so it can redirect even a heading that is
        // itself a column name.
        if (auto it = map.find(heading); it != map.end()) {
            m.column = it->second;
            m.how = "对照文件";
        } else if (is_column(heading)) {
            m.column = heading;
            m.how = "列名";
        } else if (auto c = column_for_heading(heading)) {
            m.column = *c;
            m.how = "列表标题";
        }
        if (!m.column.empty()) {
            // Two headings for one column stop the import rather than having one value overwrite
            // the other.
            if (std::find(taken.begin(), taken.end(), m.column) != taken.end()) {
                h.stop = "文件中有两列都对应「" + m.column + "」（第二列的标题是「" + heading +
                         "」），无法决定用哪一列。";
                h.matches.push_back(std::move(m));
                return h;
            }
            taken.push_back(m.column);
            const auto& def = app::baseinfo_columns()[app::column_index(m.column)];
            // The definition comes from the matched column's name, so def->name is always the
            // table's column name, whatever the heading said.
            h.targets.push_back({i, &def, m.column == "身份证号" || m.column == "身份证号_配偶"});
        }
        h.matches.push_back(std::move(m));
    }
    // Checked only after every heading, so a duplicate earlier in the row is reported before a
    // missing required column.
    for (const auto required : {k_key, k_name}) {
        if (std::find(taken.begin(), taken.end(), required) == taken.end()) {
            h.stop = "文件第 " + std::to_string(row.line) + " 行（标题行）中没有「" +
                     std::string{required} + "」列，无法导入。请把这一列的标题改为「" +
                     std::string{required} +
                     "」，或用列对照文件说明哪一列是它（命令行加 --map "
                     "文件，导入窗口选「列对照文件」）。";
            return h;
        }
    }
    // Both are sure to be found, since the loop before returned when either was missing.
    for (std::size_t t = 0; t < h.targets.size(); ++t) {
        if (h.targets[t].def->name == k_key) h.key_target = t;
        if (h.targets[t].def->name == k_name) h.name_target = t;
    }
    return h;
}

// The checks of one row that need no other row: the row's own fault, cells beyond the
// headings, every matched cell as the edit window checks it (the value to store left in
// values[t]), identity numbers, and an empty 编号 or 姓名. `problem(column, value, reason,
// warning)` hears each problem.
template <class OnProblem>
void check_row(const SourceRow& row, const Headings& h, bool from_1904,
               std::vector<host::db::Value>& values, OnProblem&& problem) {
    // The source's own complaint about the row, with no column; the preview lists it under the row
    // rather than under a cell.
    if (!row.problem.empty()) problem("", "", row.problem, false);
    // Only the first non-empty cell past the heading width is reported; blank trailing cells are
    // ignored.
    for (std::size_t i = h.width; i < row.cells.size(); ++i) {
        if (row.cells[i].kind != Cell::Kind::empty) {
            problem("", row.cells[i].text,
                    "这一行比标题行多出内容（第 " + std::to_string(i + 1) +
                        " 列），可能是某个值里的逗号没有加引号",
                    false);
            break;
        }
    }
    // Remember which required cells already got an error, so that an invalid 编号 or 姓名 is not also
    // reported as empty.
    bool key_bad = false, name_bad = false;
    for (std::size_t t = 0; t < h.targets.size(); ++t) {
        const Target& target = h.targets[t];
        // A static empty cell stands in for cells missing from a short row, so they are checked as
        // blank input.
        static const Cell empty_cell;
        const Cell& cell =
            target.source_index < row.cells.size() ? row.cells[target.source_index] : empty_cell;
        const app::ColumnDef& def = *target.def;
        std::optional<std::string> why;
        // Each kind of cell goes to the check that fits it. The check writes the value to store
        // into values[t] and returns the reason when the cell is refused.
        switch (cell.kind) {
            case Cell::Kind::empty:
                why = app::check_field(def, "", values[t]);
                break;
            case Cell::Kind::text:
                why = app::check_field(def, cell.text, values[t]);
                break;
            case Cell::Kind::number:
                // A number in a date column is taken as a spreadsheet day serial, counted from
                // 1900 or from 1904 as the source says. In any other column its text form is
                // checked as though typed.
                if (def.kind == app::ColumnKind::date) {
                    if (const auto d = serial_date(cell.number, from_1904)) {
                        why = app::check_date_field(def, *d, values[t]);
                    } else {
                        why = "「" + std::string{def.name} + "」须为真实的日期";
                    }
                } else {
                    why = app::check_field(def, cell.text, values[t]);
                }
                break;
            case Cell::Kind::date:
                why = app::check_date_field(def, cell.date, values[t]);
                break;
        }
        // Every refused cell is an error, never a warning. The loop goes on, so all bad cells of a
        // row are reported.
        if (why) {
            problem(std::string{def.name}, cell.text, *why, false);
            // Not the value of an earlier row: a bad 编号 is no repeat of one before.
            values[t] = std::monostate{};
            // targets and values share indexes, so t is compared with the target index of the key
            // and the name.
            if (t == h.key_target) key_bad = true;
            if (t == h.name_target) name_bad = true;
            continue;
        }
        // Only a stored text gets the identity check, so a blank identity cell that check_field
        // let through brings no warning.
        if (target.identity) {
            if (const auto* id = std::get_if<std::string>(&values[t])) {
                if (auto w = identity_warning(*id, def.name))
                    problem(std::string{def.name}, cell.text, *w, true);
            }
        }
    }
    // Text columns hold a text or null.
    if (!key_bad && std::get_if<std::string>(&values[h.key_target]) == nullptr)
        problem(std::string{k_key}, "", "「编号」不能为空", false);
    // Same rule for 姓名: a value that is not text, such as a blank cell, is an error.
    if (!name_bad && std::get_if<std::string>(&values[h.name_target]) == nullptr)
        problem(std::string{k_name}, "", "「姓名」不能为空", false);
}

// The error for a 编号 already in the table when rows may only be added; the import and the preview
// share it.
std::string already_stored_reason(const std::string& key) {
    return "数据库中已有编号为 " + key + " 的记录（要更新已有记录，请用“更新”方式导入）";
}

// Which previewed rows' 编号 the table holds already; in an append each of them is an error,
// as the import finds it.
void mark_stored_records(host::db::Connection& conn, std::size_t key_target, Mode mode,
                         ImportPreview& preview) {
    // Set before any early return, so a preview with no table still counts as checked against the
    // database.
    preview.database_checked = true;
    // With no table, no previewed row can be in it, and nothing is marked.
    if (!app::holds_baseinfo_table(conn)) return;
    std::vector<host::db::Value> keys;
    std::string marks;
    // One placeholder and one bound value for each previewed row whose 编号 would be stored. Rows
    // whose key was refused have no stored text and are skipped.
    for (const auto& row : preview.rows) {
        const auto& stored = row.cells[key_target].stored;
        if (!stored) continue;
        if (!keys.empty()) marks += ", ";
        marks += '?';
        keys.emplace_back(*stored);
    }
    // No key to look up: no query is made.
    if (keys.empty()) return;
    std::vector<std::string> found;  // a few: the previewed rows' 编号 the table holds
    // The keys travel as bound parameters, so their text never becomes part of the SQL. The list
    // is at most as long as the preview.
    auto rs = conn.select(
        "SELECT 编号 FROM " + std::string{app::baseinfo_table} + " WHERE 编号 IN (" + marks + ")",
        keys);
    std::vector<host::db::Value> got;
    // Every found key is moved out of the batch before it is cleared.
    while (rs->fetch(got, 100) > 0) {
        for (auto& v : got)
            if (auto* k = std::get_if<std::string>(&v)) found.push_back(std::move(*k));
        got.clear();
    }
    // A linear search of found for each row; both lists are no longer than the preview.
    for (auto& row : preview.rows) {
        PreviewCell& key = row.cells[key_target];
        if (!key.stored || std::find(found.begin(), found.end(), *key.stored) == found.end())
            continue;
        row.in_table = true;
        // In update and replace modes an existing record is only shown as such, since the import
        // will update or replace it.
        if (mode != Mode::append) continue;
        const std::string reason = already_stored_reason(*key.stored);
        // The table error goes before any earlier problem of the cell, and makes the whole cell an
        // error, as in preview_import.
        key.problem = key.problem.empty() ? reason : reason + "；" + key.problem;
        key.warning = false;
        row.bad = true;
    }
}

// The message names the line the 编号 first appeared on, so the user can find both rows.
std::string duplicate_reason(std::size_t first_line) {
    return "编号与第 " + std::to_string(first_line) + " 行重复";
}

std::string count_text(std::size_t n) {
    return std::to_string(n);
}

}  // namespace

// Appends to the whole name, extension included: data.xlsx gives data.xlsx.导入问题.csv beside it.
std::filesystem::path report_path_for(const std::filesystem::path& source) {
    std::filesystem::path p = source;
    p += ".导入问题.csv";
    return p;
}

// A heading that is already a column name wins. Otherwise the first list caption equal to it after
// trimming gives the column, provided that column is in the table.
std::optional<std::string> column_for_heading(std::string_view heading) {
    const std::string h = trimmed(heading);
    if (is_column(h)) return h;
    // The captions of the result lists; the employee list before the spouse list.
    for (const auto* def : {&listdefs::d_05_search_jbxx(), &listdefs::d_05_search_pojbxx()}) {
        for (const auto& c : def->columns) {
            if (trimmed(c.header.text) == h && is_column(c.name)) return c.name;
        }
    }
    return std::nullopt;
}

// Takes effect for every later run_import in update mode. An empty writer means run_import falls
// back to history_of_import whenever the history table exists.
void set_import_history_writer(HistoryWriter writer) {
    history_writer() = std::move(writer);
}

// Runs in order: open and match headings, read existing keys, build the SQL, begin the
// transaction, then check and write row by row and commit at the end. After the first bad row,
// unless bad rows are skipped, writing stops and is rolled back, but every remaining row is still
// checked so that the report is complete.
ImportResult run_import(host::db::Connection& conn, const std::filesystem::path& file,
                        const ImportOptions& options) {
    ImportResult result;
    const auto started = std::chrono::steady_clock::now();
    // The report path is chosen up front, so that even a failure at opening can finish (and so
    // remove) a report of an earlier run.
    const std::filesystem::path report_path = options.report_path.value_or(report_path_for(file));
    Report report{report_path};

    // The common exit for failures: finishes the report (a failure to write it is ignored, to keep
    // the first message) and copies the kept problems and the warning count into the result.
    auto fail = [&](Outcome outcome, std::string message) {
        result.outcome = outcome;
        result.message = std::move(message);
        try {
            result.report = report.finish();
        } catch (const SourceError&) {
        }
        result.first_problems = report.first();
        result.warnings = report.warnings();
        return result;
    };

    // The file and its headings.
    OpenedSource opened;
    // A SourceError from the mapping file or the data file ends the import before the database is
    // touched.
    try {
        opened = open_with_headings(file, options);
    } catch (const SourceError& e) {
        return fail(Outcome::source_error, e.what());
    }
    const std::unique_ptr<RowSource>& source = opened.source;
    SourceRow& row = opened.headings;
    result.source_description = source->description();
    // An empty file still returns source_description, set just above, with its outcome.
    if (opened.empty) return fail(Outcome::bad_headings, k_empty_file);
    // matches are returned even when a stop follows, so the caller can show how each heading was
    // matched.
    Headings headings = match_headings(row, opened.map);
    result.matches = headings.matches;
    if (!headings.stop.empty()) return fail(Outcome::bad_headings, headings.stop);
    const std::vector<Target>& targets = headings.targets;
    // Index into targets, and so into values and columns, of the 编号 column.
    const std::size_t key_target = headings.key_target;
    std::vector<std::string> columns;
    for (const Target& t : targets) columns.emplace_back(t.def->name);

    // The database: the table is made when missing, the records already there are known.
    std::unique_ptr<KeyStore> keys;
    // Every matched column but 编号, in file order: the SET columns of the update, and the columns
    // whose old values the history needs.
    std::vector<std::string> history_columns;  // the columns an update sets
    for (std::size_t t = 0; t < columns.size(); ++t)
        if (t != key_target) history_columns.push_back(columns[t]);
    // Stays empty, and history stays off, unless this is a real update, not a trial.
    HistoryWriter writer;
    bool keep_history = false;
    bool make_table = false;
    try {
        keys = std::make_unique<KeyStore>();
        // A missing table is not read and is created later, inside the transaction, so nothing is
        // yet stored and keys stays empty.
        if (!app::holds_baseinfo_table(conn)) {
            make_table = true;
        } else if (options.mode != Mode::replace) {
            if (options.mode == Mode::update && !options.dry_run) {
                writer = history_writer();
                // The writer set from outside wins. The default one is used only when the history
                // table exists, a check that may throw DbError.
                if (!writer && holds_history(conn)) writer = history_of_import();
                keep_history = static_cast<bool>(writer);
            }
            // Old values are read only when history is kept; otherwise only the keys come back.
            existing_keys(conn, keep_history ? history_columns : std::vector<std::string>{}, *keys);
        }
    } catch (const host::db::DbError& e) {
        return fail(Outcome::database_error, std::string{"无法读取数据库："} + e.what());
    } catch (const SourceError& e) {
        return fail(Outcome::source_error, e.what());
    }

    std::string update_sql, insert_sql;
    {
        update_sql = "UPDATE " + std::string{app::baseinfo_table} + " SET ";
        insert_sql = "INSERT INTO " + std::string{app::baseinfo_table} + " (";
        std::string marks;
        bool first_set = true;
        // Both statements use the file's column order. The key goes into the insert but is left
        // out of SET, because it ends the WHERE instead.
        for (std::size_t t = 0; t < columns.size(); ++t) {
            if (t > 0) {
                insert_sql += ", ";
                marks += ", ";
            }
            insert_sql += columns[t];
            marks += '?';
            if (t == key_target) continue;
            if (!first_set) update_sql += ", ";
            update_sql += columns[t] + " = ?";
            first_set = false;
        }
        // For the columns 编号, 姓名 and 性别 with the key first, this gives UPDATE … SET 姓名 = ?, 性别 = ?
        // WHERE 编号 = ?, which is why update_values puts the key last.
        update_sql += " WHERE 编号 = ?";
        insert_sql += ") VALUES (" + marks + ")";
        // With only 编号 matched there would be nothing to SET. match_headings requires 姓名 as well,
        // so at least two columns are always matched.
        if (first_set) update_sql.clear();  // only 编号 and nothing else: nothing to update
    }

    // A trial run never begins a transaction. writing also turns false once the first bad row
    // stops the import.
    bool writing = !options.dry_run;
    std::unique_ptr<host::db::BulkLoader> loader;
    std::string database_failure;
    // Drops the loader before the rollback so that no buffered rows are sent afterwards. It is
    // safe to call more than once, and only the first call with writing true rolls back.
    auto stop_writing = [&] {
        loader.reset();
        if (writing) {
            try {
                // Rolls back only when a transaction is open, so a stop before conn.begin has
                // nothing to undo.
                if (conn.in_transaction()) conn.rollback();
            } catch (const host::db::DbError&) {
                // The connection is gone: the server drops the transaction itself.
            }
        }
        writing = false;
    };

    try {
        if (writing) {
            // Everything from here to the commit, including table creation and the delete of a
            // replace, is one transaction.
            conn.begin();
            // Made in the transaction, so that a failed import leaves no empty table behind.
            if (make_table) app::create_schema(conn);
            // A new table has nothing to delete. The count of deleted records goes into the
            // closing message.
            if (options.mode == Mode::replace && !make_table) {
                result.deleted = static_cast<std::size_t>(
                    conn.execute_params("DELETE FROM " + std::string{app::baseinfo_table}, {}));
            }
            // Append and replace stream rows through the bulk loader. Update issues its own
            // statements one row at a time, since each row needs the choice between UPDATE and
            // INSERT.
            if (options.mode != Mode::update) loader = conn.bulk_load(app::baseinfo_table, columns);
        }
    } catch (const host::db::DbError& e) {
        stop_writing();
        return fail(Outcome::database_error, std::string{"无法开始写入数据库："} + e.what());
    }

    // One buffer for the stored values of every row, filled by check_row in targets' order.
    std::vector<host::db::Value> values(targets.size());
    std::vector<host::db::Value> update_values;
    // Whether number cells in date columns count days from 1904, as the source reports it.
    const bool from_1904 = source->dates_from_1904();
    auto last_progress = started;
    bool cancelled = false;

    try {
        // Reuses the heading row's buffer for each data row.
        while (source->next(row)) {
            ++result.rows_read;
            // rows_read already counts the row at which the user cancelled, though that row is not
            // checked.
            if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
            bool bad = false;
            // Reports a problem under the current row's line; any error, though no warning, makes
            // the row bad.
            auto problem = [&](std::string column, std::string value, std::string reason,
                               bool warning = false) {
                report.add(
                    {row.line, std::move(column), std::move(value), std::move(reason), warning});
                if (!warning) bad = true;
            };
            // check_row always writes each target's slot, so values left over from an earlier row
            // cannot leak into this one.
            check_row(row, headings, from_1904, values, problem);
            const auto* key = std::get_if<std::string>(&values[key_target]);
            KeyStore::Seen met;
            if (key != nullptr) {
                // A key that reaches insert is remembered even if the row is bad for another
                // reason. A later row with the same 编号 is then reported as a repeat.
                met = keys->insert(*key, row.line);
                // A nonzero first_line means the 编号 came earlier in this file. Such a row is an
                // error in every mode, ahead of the check against the table.
                if (met.first_line != 0) {
                    problem(std::string{k_key}, *key, duplicate_reason(met.first_line));
                } else if (options.mode == Mode::append && met.stored) {
                    problem(std::string{k_key}, *key, already_stored_reason(*key));
                }
            }

            if (bad) {
                ++result.rows_bad;
                // Unless bad rows are skipped, the first bad row rolls back everything and ends
                // writing, while checking goes on.
                if (!options.skip_bad && writing) stop_writing();
            } else {
                ++result.rows_good;
                if (writing) {
                    // Without a stored record of this 编号 an update inserts, as the else branch
                    // below does.
                    if (options.mode != Mode::update) {
                        loader->add_row(values);
                        ++result.inserted;
                    } else if (key != nullptr && met.stored) {
                        // An empty update_sql still counts the row as updated, though nothing is
                        // sent.
                        if (!update_sql.empty()) {
                            update_values.clear();
                            for (std::size_t t = 0; t < values.size(); ++t)
                                if (t != key_target) update_values.push_back(values[t]);
                            // The key goes last, to fill the WHERE placeholder.
                            update_values.push_back(values[key_target]);
                            conn.execute_params(update_sql, update_values);
                            if (keep_history) {
                                // The old values come from the KeyStore in history_columns order,
                                // matching update_values apart from its trailing key.
                                HistoryEntry entry{*key, history_columns, keys->stored_values(*key),
                                                   update_values};
                                entry.new_values.pop_back();  // the 编号 of the WHERE
                                writer(conn, entry);
                            }
                        }
                        // Counted whether or not a statement was sent.
                        ++result.updated;
                    } else {
                        conn.execute_params(insert_sql, values);
                        ++result.inserted;
                    }
                }
            }

            // The clock is read only every 1024 rows, and the callback runs at most once per 200
            // ms.
            if (options.progress && (result.rows_read & 1023) == 0) {
                const auto now = std::chrono::steady_clock::now();
                if (now - last_progress >= std::chrono::milliseconds(200)) {
                    last_progress = now;
                    options.progress({result.rows_read,
                                      std::chrono::duration<double>(now - started).count(),
                                      source->fraction_read()});
                }
            }
        }
        // Commits only while still writing. A trial, a stop at a bad row or a cancel leaves
        // nothing to commit.
        if (writing && !cancelled) {
            if (loader) loader->finish();
            loader.reset();
            // A failing commit or finish lands in the DbError handler below, so the rows are
            // counted as not written.
            conn.commit();
        }
    } catch (const host::db::DbError& e) {
        // Kept for after the try block, where the rollback and the failed result are built.
        database_failure = e.what();
    } catch (const SourceError& e) {
        // A file found broken part way (a damaged workbook, no room for the scratch file):
        // nothing of it stays written.
        stop_writing();
        // The rollback undid every write, so the counts are zeroed, keeping the result from
        // claiming records.
        result.inserted = result.updated = result.deleted = 0;
        return fail(Outcome::source_error, e.what());
    }
    // A database error at any step of the row loop ends here, after the rollback.
    if (!database_failure.empty()) {
        stop_writing();
        result.inserted = result.updated = result.deleted = 0;
        return fail(Outcome::database_error,
                    "数据库没有接受这些记录，表保持原样。原因：" + database_failure);
    }
    // The last progress report always says the whole file was read.
    if (options.progress) {
        options.progress(
            {result.rows_read,
             std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
             1.0});
    }
    // Cancelling never commits, even when skip_bad is set.
    if (cancelled) {
        stop_writing();
        result.inserted = result.updated = result.deleted = 0;
        return fail(Outcome::cancelled, "导入已取消，没有写入任何记录。");
    }
    const bool all_good = result.rows_bad == 0;
    // Unless bad rows are skipped, a single bad row means nothing was imported; writing was
    // already stopped at that row.
    if (!all_good && !options.skip_bad) {
        stop_writing();
        result.inserted = result.updated = result.deleted = 0;
        return fail(Outcome::bad_rows, "有 " + count_text(result.rows_bad) +
                                           " 行有错，没有导入任何记录。请按报告改正后重新导入。");
    }
    result.outcome = Outcome::stored;
    // A trial run reports how many rows could be imported, and whether any have errors.
    if (options.dry_run) {
        result.message = "检查完毕：" + count_text(result.rows_good) + " 行可以导入" +
                         (result.rows_bad ? "，" + count_text(result.rows_bad) + " 行有错" : "") +
                         "（试运行，没有写入）。";
    } else {
        // inserted and updated together count the records written; in append and replace modes
        // updated stays 0.
        result.message = "已导入 " + count_text(result.inserted + result.updated) + " 条记录";
        if (options.mode == Mode::update)
            result.message += "（新增 " + count_text(result.inserted) + " 条，更新 " +
                              count_text(result.updated) + " 条）";
        if (options.mode == Mode::replace)
            result.message += "，原有的 " + count_text(result.deleted) + " 条记录已删除";
        if (result.rows_bad)
            result.message += "；" + count_text(result.rows_bad) + " 行有错，未导入";
        result.message += "。";
    }
    // A report that cannot be closed does not undo the import. Its error is added to the message
    // instead.
    try {
        result.report = report.finish();
    } catch (const SourceError& e) {
        result.message += std::string{" "} + e.what();
    }
    // On success too, first_problems can hold warnings and the errors of skipped rows.
    result.first_problems = report.first();
    result.warnings = report.warnings();
    return result;
}

// Reads at most `rows` data rows and checks each as the import would, marking cells and repeats
// within them. Only with a connection does it also look up which of those rows' 编号 the table
// holds. Database errors do not change the outcome; they go into database_problem.
ImportPreview preview_import(const std::filesystem::path& file, const ImportOptions& options,
                             std::size_t rows, host::db::Connection* conn) {
    ImportPreview preview;
    OpenedSource opened;
    try {
        opened = open_with_headings(file, options);
    } catch (const SourceError& e) {
        preview.outcome = Outcome::source_error;
        preview.message = e.what();
        return preview;
    }
    const std::unique_ptr<RowSource>& source = opened.source;
    SourceRow& row = opened.headings;
    preview.kind = source->kind();
    preview.source_description = source->description();
    if (opened.empty) {
        preview.outcome = Outcome::bad_headings;
        preview.message = k_empty_file;
        return preview;
    }
    Headings headings = match_headings(row, opened.map);
    preview.matches = headings.matches;
    if (!headings.stop.empty()) {
        preview.outcome = Outcome::bad_headings;
        preview.message = headings.stop;
        return preview;
    }
    for (const Target& t : headings.targets) preview.columns.emplace_back(t.def->name);

    std::unordered_map<std::string, std::size_t> seen;  // 编号 → the line it was first on
    std::vector<host::db::Value> values(headings.targets.size());
    const bool from_1904 = source->dates_from_1904();
    try {
        while (source->next(row)) {
            // One row past the limit is read, only to learn that more follow; that row is not
            // shown.
            if (preview.rows.size() == rows) {
                preview.more_rows = true;
                break;
            }
            // The row is added before its checks run, so problem can refer to it through shown.
            PreviewRow& shown = preview.rows.emplace_back();
            shown.line = row.line;
            shown.cells.resize(headings.targets.size());
            for (std::size_t t = 0; t < headings.targets.size(); ++t) {
                const std::size_t at = headings.targets[t].source_index;
                // The found text is the file's raw text made printable. Cells past the end of a
                // short row stay blank.
                if (at < row.cells.size()) shown.cells[t].found = printable(row.cells[at].text);
            }
            // Problems of a preview column attach to that cell; any other problem (of the whole
            // row, or about extra cells) goes into the row's own list, with its value when there
            // is one.
            auto problem = [&](const std::string& column, const std::string& value,
                               const std::string& reason, bool warning) {
                if (!warning) shown.bad = true;
                const auto it = std::find(preview.columns.begin(), preview.columns.end(), column);
                // A column name of "" is never in preview.columns, so row-level problems always
                // take this path.
                if (it == preview.columns.end()) {
                    shown.problems.push_back(value.empty() ? reason
                                                           : reason + "：" + printable(value));
                    return;
                }
                PreviewCell& cell =
                    shown.cells[static_cast<std::size_t>(it - preview.columns.begin())];
                // An error is put first and makes the cell an error, while a warning is added
                // after: a warning then an error gives "error；warning".
                if (cell.problem.empty()) {
                    cell.problem = reason;
                    cell.warning = warning;
                } else if (warning) {
                    cell.problem += "；" + reason;
                } else {
                    // An error first, the warnings after it.
                    cell.problem = reason + "；" + cell.problem;
                    cell.warning = false;
                }
            };
            check_row(row, headings, from_1904, values, problem);
            for (std::size_t t = 0; t < headings.targets.size(); ++t) {
                const PreviewCell& cell = shown.cells[t];
                // A refused cell has no stored value; a cell with only a warning still shows what
                // would be stored.
                if (!cell.problem.empty() && !cell.warning) continue;  // not stored
                shown.cells[t].stored =
                    app::history::stored_text(*headings.targets[t].def, values[t]);
            }
            // A repeat is found only when check_row kept a text 编号. Each key is remembered with
            // the first line it came on.
            if (const auto* key = std::get_if<std::string>(&values[headings.key_target])) {
                // emplace keeps the first line, so every later repeat is reported against that
                // same line.
                const auto [it, added] = seen.emplace(*key, row.line);
                if (!added) problem(std::string{k_key}, *key, duplicate_reason(it->second), false);
            }
        }
    } catch (const SourceError& e) {
        preview.outcome = Outcome::source_error;
        preview.message = e.what();
        return preview;
    }
    // Skipped when no connection is given or no row was read, so no query is made.
    if (conn != nullptr && !preview.rows.empty()) {
        try {
            mark_stored_records(*conn, headings.key_target, options.mode, preview);
        } catch (const host::db::DbError& e) {
            // A failure to read the table leaves the rows as checked from the file alone.
            preview.database_problem = std::string{"无法读取数据库："} + e.what();
        }
    }
    return preview;
}

}  // namespace importing
