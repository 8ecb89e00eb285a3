#pragma once

// Bringing an office's records into t_05_baseinfo_old from a file: the file's headings matched
// to the table's columns, every cell checked as the edit window checks a clerk's typing, a
// report of the problems beside the file, and the records written in one transaction only
// when every row is good (or, when asked, the good rows only). The command line and the
// desktop are two front ends over this.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/db/connection.h"
#include "import/row_source.h"

namespace importing {

enum class Mode {
    append,   // new records only; a 编号 already in the table is an error
    update,   // records with a 编号 in the table are updated, the others added
    replace,  // every record of the table is deleted first, in the same transaction
};

struct Progress {
    std::size_t rows_read = 0;
    double seconds = 0;              // since the import began
    std::optional<double> fraction;  // of the file read, when known

    // The pace so far; nullopt before any time has passed.
    [[nodiscard]] std::optional<double> rows_per_second() const {
        if (seconds <= 0) return std::nullopt;
        return static_cast<double>(rows_read) / seconds;
    }
    // The time left at that pace, once enough of the file is read to tell.
    [[nodiscard]] std::optional<double> seconds_left() const {
        if (!fraction || *fraction <= 0.01 || *fraction >= 1.0) return std::nullopt;
        return seconds * (1.0 - *fraction) / *fraction;
    }
};

struct ImportOptions {
    SourceOptions source;
    std::optional<std::filesystem::path> map_file;
    Mode mode = Mode::append;
    bool skip_bad = false;  // write the good rows, report the bad ones
    bool dry_run = false;   // check and report, write nothing
    // Where the report goes; beside the file when not given.
    std::optional<std::filesystem::path> report_path;
    // Called now and then while rows are read (at least every 0.2 s when rows come).
    std::function<void(const Progress&)> progress;
    // Set from elsewhere (another thread, a signal handler) to stop; nothing is written then.
    const std::atomic<bool>* cancel = nullptr;
};

struct Problem {
    std::size_t line = 0;  // CSV line or sheet row; 0 for the file as a whole
    std::string column;    // the table column, or the file's heading when it matched none
    std::string value;     // the value as found
    std::string reason;    // in Chinese
    bool warning = false;  // stored all the same
};

struct ColumnMatch {
    std::string heading;       // as the file has it
    std::size_t source_index;  // the file's column, from 0
    std::string column;        // the table column; empty when it matched none
    std::string how;           // "列名", "列表标题", "对照文件"
};

enum class Outcome {
    stored,          // written and committed (or, dry run, everything good)
    bad_rows,        // some rows are bad and nothing was written
    bad_headings,    // the headings or the mapping file stop the import before any row
    source_error,    // the file cannot be read
    database_error,  // the database failed; nothing was written
    cancelled,       // stopped; nothing was written
};

struct ImportResult {
    Outcome outcome = Outcome::stored;
    std::string message;  // what happened, in Chinese, one or two sentences
    std::string source_description;
    std::vector<ColumnMatch> matches;  // every heading of the file, matched or not
    std::size_t rows_read = 0, rows_good = 0, rows_bad = 0, warnings = 0;
    std::size_t inserted = 0, updated = 0, deleted = 0;
    std::vector<Problem> first_problems;          // the first few, errors before warnings
    std::optional<std::filesystem::path> report;  // written when there were problems
    [[nodiscard]] bool ok() const { return outcome == Outcome::stored; }
};

// The report's place: "<file name>.导入问题.csv" beside the file.
[[nodiscard]] std::filesystem::path report_path_for(const std::filesystem::path& source);

// Which table column a heading stands for: the column's own name, or a result list's caption
// ("原审核金额"); nullopt for none.
[[nodiscard]] std::optional<std::string> column_for_heading(std::string_view heading);

// Imports `file` into the table on `conn` (created when the database has none).
[[nodiscard]] ImportResult run_import(host::db::Connection& conn, const std::filesystem::path& file,
                                      const ImportOptions& options);

// What an import of a file would do, shown before it runs: the file as read, its headings'
// matching, and its first rows as they will be stored, every cell through the same checks as
// the import's. Nothing is written.
struct PreviewCell {
    std::string found;                  // the value as found in the file
    std::optional<std::string> stored;  // as it will be stored (1985-03-07, 1200.50); null: nullopt
    std::string problem;                // why it cannot be stored, or a warning; empty when none
    bool warning = false;  // the problem is a warning: the value is stored all the same
};

struct PreviewRow {
    std::size_t line = 0;               // CSV line or sheet row
    std::vector<PreviewCell> cells;     // one for each of ImportPreview::columns
    std::vector<std::string> problems;  // faults of the row as a whole, in Chinese
    bool bad = false;                   // the row has an error and would not be stored
    // A record of this 编号 is in the table already (known when the preview had the database):
    // an update changes it, an append refuses the row.
    bool in_table = false;
};

struct ImportPreview {
    // stored: the import can run; bad_headings or source_error: it cannot, `message` says why.
    Outcome outcome = Outcome::stored;
    std::string message;
    std::string kind;  // "CSV", "XLSX", "ODS", "XLS"; empty when the file cannot be read
    std::string source_description;    // CSV: its encoding and delimiter
    std::vector<ColumnMatch> matches;  // every heading of the file, matched or not
    std::vector<std::string> columns;  // the table columns the rows show, in the file's order
    std::vector<PreviewRow> rows;      // the first rows
    bool more_rows = false;            // the file has rows after those shown
    bool database_checked = false;     // the rows' 编号 were looked up in the table
    std::string database_problem;      // why they could not be; empty when they could
    [[nodiscard]] bool ok() const { return outcome == Outcome::stored; }
};

// The preview of importing `file` with `options`: at most `rows` rows. Given the database, the
// rows' 编号 are looked up in the table too (an append refuses those it holds, as the import
// does); without it the file alone is read.
[[nodiscard]] ImportPreview preview_import(const std::filesystem::path& file,
                                           const ImportOptions& options, std::size_t rows = 20,
                                           host::db::Connection* conn = nullptr);

// An update's old and new values, for the edit history, inside the import's transaction (an
// error thrown rolls the import back). When the database keeps the edit history the import
// writes its entries there itself, marked as made by an import; a writer set here takes their
// place (tests, and a front end that records them elsewhere). An empty writer restores that.
struct HistoryEntry {
    std::string record;                       // 编号
    std::vector<std::string> columns;         // the columns the import set, 编号 left out
    std::vector<host::db::Value> old_values;  // as stored before, in the order of columns
    std::vector<host::db::Value> new_values;  // as written, in the order of columns
};
using HistoryWriter = std::function<void(host::db::Connection&, const HistoryEntry&)>;
void set_import_history_writer(HistoryWriter writer);

}  // namespace importing
