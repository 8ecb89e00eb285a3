// Importing records, measured against the tools anyone would use instead, in one run:
//   - CSV of --rows rows (1,000,000) into SQLite: `trq05 import` beside sqlite3's `.import`
//     of the same file into the same (empty, indexed) table;
//   - the same into PostgreSQL (--pg CONNINFO or TRQ05_TEST_PG): beside psql's `\copy`;
//   - the peak memory of `trq05 import` at a tenth of the rows and at all of them;
//   - XLSX of --xlsx-rows rows (100,000): `trq05 import` beside LibreOffice's conversion of the
//     same file to CSV, and its peak memory at a tenth of the rows and at all of them.
// Peak memory is the kernel's high-water mark of the import's resident memory (its process's
// maximum resident set, as wait4 reports it): flat in the rows when the ratio stays near 1.
// trq05 checks every cell as it imports; the others check nothing. Figures are ratios.
//
//   bench_import [--rows N] [--xlsx-rows N] [--pg CONNINFO] [--out DIR] [--no-office]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/schema.h"
#include "host/db/connection.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    long max_rss_kb = 0;
    int status = -1;
};

Run run(const std::vector<std::string>& args, bool quiet = true) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (quiet) {
            std::FILE* null = std::fopen("/dev/null", "w");
            if (null) {
                ::dup2(::fileno(null), STDOUT_FILENO);
                ::dup2(::fileno(null), STDERR_FILENO);
            }
        }
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.max_rss_kb = use.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string date_of(long i, int base_year) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", base_year + i % 40, i % 12 + 1, i % 28 + 1);
    return buf;
}

// One row of every column, as text both sqlite3 and psql take as they are.
std::string row_text(long i) {
    std::string r;
    char buf[64];
    std::snprintf(buf, sizeof buf, "B%09ld", i);
    r += buf;
    r += ",C" + std::to_string(i % 97) + ",姓名" + std::to_string(i) + (i % 2 ? ",男," : ",女,");
    r += date_of(i, 1950) + ",科员,";
    std::snprintf(buf, sizeof buf, "110105%s%03ld0", date_of(i, 1950).substr(0, 4).c_str(),
                  i % 1000);
    r += std::string(buf).substr(0, 18) + ",某某单位" + std::to_string(i % 500) + ",房" +
         std::to_string(i) + ",某市某区某街" + std::to_string(i % 9000) + "号,1380000" +
         std::to_string(i % 10000) + ",";
    r += date_of(i, 1970) + "," + date_of(i, 2010) + ",";
    std::snprintf(buf, sizeof buf, "%ld.%04ld,%ld.%04ld,%ld.%04ld,", 50 + i % 100, i % 10000,
                  60 + i % 50, (i * 7) % 10000, i % 20, (i * 3) % 10000);
    r += buf;
    std::snprintf(buf, sizeof buf, "%ld.%02ld,%ld.%02ld,%ld.%02ld,", 10000 + i % 90000, i % 100,
                  i % 5000, (i * 7) % 100, 100 + i % 900, (i * 3) % 100);
    r += buf;
    r += std::to_string(i % 3) + ",某银行,6222" + std::to_string(100000000 + i) + ",配偶" +
         std::to_string(i) + ",,";
    r += date_of(i, 1972) + ",,配偶单位,工程师,房P" + std::to_string(i) + ",某市某区,";
    r += std::to_string(40 + i % 30) + ".5,,备注" + std::to_string(i % 7);
    return r;
}

void write_csv(const fs::path& path, long rows) {
    std::ofstream out(path, std::ios::binary);
    bool first = true;
    for (const auto& c : app::baseinfo_columns()) {
        if (!first) out << ',';
        out << c.name;
        first = false;
    }
    out << '\n';
    for (long i = 0; i < rows; ++i) out << row_text(i) << '\n';
}

void write_xlsx(const fs::path& path, long rows) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const auto cols = app::baseinfo_columns();
    for (std::size_t c = 0; c < cols.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), std::string(cols[c].name).c_str(),
                               nullptr);
    for (long i = 0; i < rows; ++i) {
        const std::string text = row_text(i);
        std::size_t at = 0;
        const auto row = static_cast<lxw_row_t>(i + 1);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const auto comma = text.find(',', at);
            const std::string cell = text.substr(at, comma - at);
            at = comma == std::string::npos ? text.size() : comma + 1;
            if (cell.empty()) continue;
            const auto col = static_cast<lxw_col_t>(c);
            if (cols[c].kind == app::ColumnKind::date) {
                lxw_datetime dt{std::atoi(cell.substr(0, 4).c_str()),
                                std::atoi(cell.substr(5, 2).c_str()),
                                std::atoi(cell.substr(8, 2).c_str()),
                                0,
                                0,
                                0};
                worksheet_write_datetime(ws, row, col, &dt, date);
            } else if (cols[c].kind == app::ColumnKind::text) {
                worksheet_write_string(ws, row, col, cell.c_str(), nullptr);
            } else {
                worksheet_write_number(ws, row, col, std::strtod(cell.c_str(), nullptr), nullptr);
            }
        }
    }
    workbook_close(wb);
}

std::string exe_dir() {
    return fs::canonical("/proc/self/exe").parent_path().string();
}

void fresh_sqlite(const fs::path& db) {
    for (const char* s : {"", "-journal", "-wal"}) fs::remove(db.string() + s);
    auto conn = host::db::open_sqlite(db.string());
    app::create_schema(*conn);
}

void print_ratio(const char* what, const Run& ours, const Run& theirs, const char* peer) {
    std::printf("%-34s trq05 %7.2f s   %-16s %7.2f s   ratio %.2f%s\n", what, ours.seconds, peer,
                theirs.seconds, ours.seconds / theirs.seconds,
                ours.status != 0 || theirs.status != 0 ? "   (a run FAILED)" : "");
}

// The peak resident memory of the import of a tenth of the rows and of all of them.
void print_memory(long rows, const Run& tenth, const Run& all) {
    std::printf(
        "peak memory of trq05 import: %ld rows %.1f MB, %ld rows %.1f MB, ratio %.2f "
        "(rows ratio 10)%s\n",
        rows / 10, static_cast<double>(tenth.max_rss_kb) / 1024.0, rows,
        static_cast<double>(all.max_rss_kb) / 1024.0,
        static_cast<double>(all.max_rss_kb) / static_cast<double>(tenth.max_rss_kb),
        tenth.status != 0 || all.status != 0 ? "   (a run FAILED)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    long rows = 1000000, xlsx_rows = 100000;
    std::string pg;
    if (const char* e = std::getenv("TRQ05_TEST_PG")) pg = e;
    fs::path out = fs::temp_directory_path() / ("trq05-bench-import-" + std::to_string(::getpid()));
    bool office = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--rows")
            rows = std::stol(value());
        else if (a == "--xlsx-rows")
            xlsx_rows = std::stol(value());
        else if (a == "--pg")
            pg = value();
        else if (a == "--out")
            out = value();
        else if (a == "--no-office")
            office = false;
        else {
            std::cerr << "usage: bench_import [--rows N] [--xlsx-rows N] [--pg CONNINFO] [--out "
                         "DIR] [--no-office]\n";
            return 2;
        }
    }
    fs::create_directories(out);
    const std::string trq05 = exe_dir() + "/../src/cli/trq05";
    const fs::path csv = out / "records.csv", small = out / "records-tenth.csv";
    std::printf("writing %ld rows of every column...\n", rows);
    write_csv(csv, rows);
    write_csv(small, rows / 10);

    // SQLite: the same empty, indexed table for both.
    const fs::path db = out / "import.sqlite";
    fresh_sqlite(db);
    const Run ours = run({trq05, "import", "--db", db.string(), csv.string()});
    fresh_sqlite(db);
    const Run theirs = run({"sqlite3", db.string(), "-cmd", ".mode csv",
                            ".import --skip 1 " + csv.string() + " t_05_baseinfo_old"});
    std::printf("\n%ld rows, CSV\n", rows);
    print_ratio("into SQLite", ours, theirs, "sqlite3 .import");

    if (!pg.empty()) {
        auto conn = host::db::open_postgresql(pg);
        conn->execute("DROP TABLE IF EXISTS t_05_baseinfo_old");
        app::create_schema(*conn);
        const std::vector<std::string> copy = {
            "psql", pg, "-q", "-c",
            "\\copy t_05_baseinfo_old FROM '" + csv.string() + "' WITH (FORMAT csv, HEADER true)"};
        // One untimed load first: a new server makes its write-ahead log files on the first
        // large write and recycles them afterwards, which would count against whichever
        // side ran first (by about a quarter).
        (void)run(copy);
        conn->execute("TRUNCATE t_05_baseinfo_old");
        const Run ours_pg = run({trq05, "import", "--pg", pg, csv.string()});
        conn->execute("TRUNCATE t_05_baseinfo_old");
        const Run theirs_pg = run(copy);
        print_ratio("into PostgreSQL", ours_pg, theirs_pg, "psql \\copy");
        conn->execute("TRUNCATE t_05_baseinfo_old");
        const Run tenth_pg = run({trq05, "import", "--pg", pg, small.string()});
        std::printf("into PostgreSQL, ");
        print_memory(rows, tenth_pg, ours_pg);
        conn->execute("DROP TABLE IF EXISTS t_05_baseinfo_old");
    } else {
        std::printf("into PostgreSQL: skipped (give --pg CONNINFO or set TRQ05_TEST_PG)\n");
    }

    fresh_sqlite(db);
    const Run tenth = run({trq05, "import", "--db", db.string(), small.string()});
    std::printf("into SQLite, ");
    print_memory(rows, tenth, ours);

    if (office && xlsx_rows > 0) {
        const fs::path xlsx = out / "records.xlsx";
        write_xlsx(xlsx, xlsx_rows);
        const fs::path xlsx_small = out / "records-tenth.xlsx";
        write_xlsx(xlsx_small, xlsx_rows / 10);
        fresh_sqlite(db);
        const Run tenth_x = run({trq05, "import", "--db", db.string(), xlsx_small.string()});
        fresh_sqlite(db);
        const Run ours_x = run({trq05, "import", "--db", db.string(), xlsx.string()});
        const Run lo =
            run({"soffice", "--headless",
                 "-env:UserInstallation=file://" + (out / "lo-profile").string(), "--convert-to",
                 "csv", "--outdir", (out / "lo").string(), xlsx.string()});
        std::printf("\n%ld rows, XLSX\n", xlsx_rows);
        print_ratio("into SQLite / to CSV", ours_x, lo, "soffice to CSV");
        std::printf("into SQLite, ");
        print_memory(xlsx_rows, tenth_x, ours_x);
    }
    fs::remove_all(out);
    return 0;
}
