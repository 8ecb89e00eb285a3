// Times the grid engine on the employee list over a large demo table and prints each figure
// as a ratio to the floor it is measured against, in one run:
//   bench_grid [--db FILE] [--out DIR] [--parts sort,csv,xlsx,pg]
// FILE defaults to /tmp/trq05-1m.sqlite; make it with
//   build/release/src/cli/trq05 demo --db /tmp/trq05-1m.sqlite --records 1000000
// The PostgreSQL figure runs when TRQ05_BENCH_PG holds a libpq connection string of a
// database with the demo records, e.g. under scripts/with-postgres:
//   build/release/src/cli/trq05 demo --pg "$TRQ05_TEST_PG" --records 1000000
//   TRQ05_BENCH_PG="$TRQ05_TEST_PG" build/release/bench/bench_grid
// Wall-clock figures suffer when the machine is busy; the CPU time of the work (user and
// system, this process) is printed beside them.

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/db/transaction.h"
#include "host/grid/grid.h"
#include "listdefs/listdefs.h"
#include "resident_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed steady-clock time since t0 in fractional seconds; every timing below is taken as a start
// point plus one call to this.
double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds (user and system) this process has used.
double cpu_now() {
    // Zero-initialised so the struct is fully defined; only the user and system time fields are
    // read from it.
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are summed separately, then the microseconds are scaled. For
    // example, 1 s 600000 µs of user time plus 0 s 500000 µs of system time gives 1 + 1.1 = 2.1 s.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One pass over the statement: wall time from open to close, rows stepped, and a byte total of the
// cells read as text.
struct RawStep {
    double seconds = 0;
    std::size_t rows = 0;
    std::size_t text_bytes = 0;
};

// Steps the statement reading every column in its type (text, number), the least any reader
// of the rows must do.
RawStep raw_typed_step(const std::string& path, const std::string& sql, bool count_text) {
    // Opening and preparing fall inside the timed span, so the floor includes them. The return
    // values of the sqlite3 calls are not examined.
    RawStep r;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    const auto t0 = Clock::now();
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    // One flag per result column. A declared type containing NUMERIC is read as a double; anything
    // else, including a column with no declared type (null decltype), is read as text.
    std::vector<int> numeric(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        const char* decl = sqlite3_column_decltype(st, c);
        numeric[static_cast<std::size_t>(c)] = decl && std::strstr(decl, "NUMERIC") ? 1 : 0;
    }
    // volatile keeps the double reads from being removed, since nothing else uses them.
    volatile double sink = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++r.rows;
        for (int c = 0; c < n; ++c) {
            // With count_text every column is fetched as text. bytes then becomes the size of the
            // whole result rendered as text, which main uses as the denominator of its memory
            // ratios.
            if (count_text) {
                sqlite3_column_text(st, c);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            } else if (numeric[static_cast<std::size_t>(c)]) {
                sink = sink + sqlite3_column_double(st, c);
            } else {
                const unsigned char* p = sqlite3_column_text(st, c);
                // Text cells add their length plus one when the pointer is non-null, so a NULL
                // cell adds nothing.
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c)) + (p ? 1 : 0);
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    r.seconds = since(t0);
    r.text_bytes = bytes;
    return r;
}

// The same cells, taken out of the grid beforehand, written straight with libxlsxwriter.
double direct_xlsx(const host::grid::Grid& g, const std::string& path) {
    // screen_columns yields 1-based column numbers in display order; def.columns is indexed with c
    // - 1.
    const auto cols = g.screen_columns();
    const auto& def = g.definition();
    struct Cell {
        int kind;  // 0 none, 1 text, 2 number, 3 date
        std::string text;
        double number;
        lxw_datetime date;
    };
    // Every cell is converted before the clock starts, so only libxlsxwriter's work is timed. The
    // vector holds rows × visible-column cells.
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(g.rowcount()) * cols.size());
    for (long r = 1; r <= g.rowcount(); ++r) {
        for (const int c : cols) {
            const auto& col = def.columns[static_cast<std::size_t>(c - 1)];
            // kind stays 0 when the grid has no value or hides the column on that row; the write
            // loop then leaves that cell blank.
            Cell cell{0, {}, 0, {}};
            const auto v = g.getitemstring(r, col.name);
            if (v && g.column_visible(r, c)) {
                if (col.type == host::grid::ColumnType::string) {
                    cell.kind = 1;
                    cell.text = *v;
                } else if (col.type == host::grid::ColumnType::decimal) {
                    cell.kind = 2;
                    cell.number = std::stod(*v);
                } else {
                    // A column that is neither string nor decimal is read as date text by
                    // position: characters 0–3 give the year, 5–6 the month and 8–9 the day.
                    cell.kind = 3;
                    cell.date.year = std::stoi(v->substr(0, 4));
                    cell.date.month = std::stoi(v->substr(5, 2));
                    cell.date.day = std::stoi(v->substr(8, 2));
                }
            }
            cells.push_back(std::move(cell));
        }
    }
    const auto t0 = Clock::now();
    lxw_workbook_options opt{};
    // In constant-memory mode libxlsxwriter writes each row out as it goes, so rows must arrive in
    // ascending order per sheet, which the loop below keeps.
    opt.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &opt);
    lxw_format* month = workbook_add_format(wb);
    format_set_num_format(month, "yyyy\"年\"mm\"月\"");
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    // Only the first sheet gets the header row at row 0; sheets added later start their data at
    // row 1 with no header.
    for (std::size_t i = 0; i < cols.size(); ++i)
        worksheet_write_string(
            ws, 0, static_cast<lxw_col_t>(i),
            def.columns[static_cast<std::size_t>(cols[i] - 1)].header.text.c_str(), nullptr);
    std::size_t k = 0;
    lxw_row_t row = 1;
    int sheet = 1;
    for (long r = 1; r <= g.rowcount(); ++r) {
        // Row indices stop at 1048575 on a sheet. For example, data rows 1..1048575 fill the first
        // sheet, and the next record goes to row 1 of a new sheet named Sheet2, then Sheet3, and
        // so on.
        if (row > 1048575) {
            ws = workbook_add_worksheet(wb, ("Sheet" + std::to_string(++sheet)).c_str());
            row = 1;
        }
        // k advances with i across all rows, walking cells in the same row-major order they were
        // built. Blank kind-0 cells still consume a slot.
        for (std::size_t i = 0; i < cols.size(); ++i, ++k) {
            const Cell& c = cells[k];
            const auto x = static_cast<lxw_col_t>(i);
            if (c.kind == 1) worksheet_write_string(ws, row, x, c.text.c_str(), nullptr);
            if (c.kind == 2) worksheet_write_number(ws, row, x, c.number, nullptr);
            if (c.kind == 3) {
                // Copied to a local because worksheet_write_datetime takes a non-const pointer.
                lxw_datetime d = c.date;
                worksheet_write_datetime(ws, row, x, &d, month);
            }
        }
        ++row;
    }
    // Closing assembles and writes the file, so it belongs inside the timed span.
    workbook_close(wb);
    return since(t0);
}

// Reads the same statement through libpq as the PostgreSQL back end does: in a read-only
// transaction, in single-row mode, touching every value; the connection is made beforehand.
double raw_libpq_fetch(const std::string& conninfo, const std::string& sql, std::size_t& rows) {
    // The connection is made before t0, so connection setup is not counted.
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "bench_grid: %s", PQerrorMessage(c));
        PQfinish(c);
        return -1;
    }
    // ISO date output is requested outside the timed span, so the server sends dates in one fixed
    // text form.
    PQclear(PQexec(c, "SET DateStyle = ISO"));
    const auto t0 = Clock::now();
    PQclear(PQexec(c, "BEGIN READ ONLY"));
    // The query is sent without waiting; single-row mode must be set right after sending and
    // before the first PQgetResult.
    PQsendQueryParams(c, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsetSingleRowMode(c);
    std::size_t bytes = 0;
    rows = 0;
    // Each row arrives as its own PGRES_SINGLE_TUPLE result, followed by a final result with no
    // rows; a null result ends the loop.
    while (PGresult* r = PQgetResult(c)) {
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            ++rows;
            const int n = PQnfields(r);
            for (int i = 0; i < n; ++i) {
                if (PQgetisnull(r, 0, i)) continue;
                // Adding the first byte of each value makes the loop read the value's memory, not
                // just its length.
                bytes += static_cast<std::size_t>(PQgetlength(r, 0, i)) +
                         static_cast<unsigned char>(*PQgetvalue(r, 0, i));
            }
        }
        PQclear(r);
    }
    // ROLLBACK ends the read-only transaction and is counted in the time.
    PQclear(PQexec(c, "ROLLBACK"));
    const double t = since(t0);
    // volatile keeps the byte sum, and thus the reads behind it, from being discarded.
    volatile std::size_t sink = bytes;
    (void)sink;
    PQfinish(c);
    return t;
}

using bench::peak_resident;
using bench::reset_peak_resident;
using bench::resident_bytes;

// The highest resident memory while `work` runs, sampled every 5 ms, above what it was before.
template <class F>
std::size_t peak_growth(F&& work) {
    // The baseline taken before work; only growth above it is reported.
    const std::size_t before = resident_bytes();
    std::atomic<bool> done{false};
    std::atomic<std::size_t> peak{before};
    // The sampler runs alongside work and reads resident memory every 5 ms, raising peak whenever
    // a sample is higher.
    std::thread sampler([&] {
        while (!done) {
            const std::size_t now = resident_bytes();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    work();
    done = true;
    sampler.join();
    // Clamped to zero when no sample rose above the baseline.
    return peak > before ? peak - before : 0;
}

// Writes in 1 MiB chunks. For example, a 2.5 MiB string becomes writes of 1, 1 and 0.5 MiB.
// Opening and closing the file are timed as well.
double write_bytes(const std::string& bytes, const std::string& path) {
    const auto t0 = Clock::now();
    FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t off = 0; off < bytes.size(); off += 1 << 20)
        std::fwrite(bytes.data() + off, 1, std::min<std::size_t>(1 << 20, bytes.size() - off), f);
    std::fclose(f);
    return since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string db = "/tmp/trq05-1m.sqlite";
    std::filesystem::path out = std::filesystem::temp_directory_path();
    std::string parts = "sort,csv,xlsx,pg";
    // Options are read as name/value pairs. An unknown name is skipped with its value, and a
    // trailing name with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--db") == 0) db = argv[i + 1];
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        if (std::strcmp(argv[i], "--parts") == 0) parts = argv[i + 1];
    }
    // Selection is by substring of the --parts text; for example, "sort,csv" runs sort and csv but
    // not xlsx or pg.
    auto part = [&](const char* name) { return parts.find(name) != std::string::npos; };
    if (!std::filesystem::exists(db)) {
        std::fprintf(stderr,
                     "bench_grid: %s is missing; make it with: build/release/src/cli/trq05 demo "
                     "--db %s --records 1000000\n",
                     db.c_str(), db.c_str());
        return 2;
    }
    const auto& def = listdefs::d_05_search_jbxx();
    const std::string sql = def.getsqlselect() + "where ('1'='1')";

    // The grid retrieves through this SQLite transaction; the raw passes open their own handles.
    host::Transaction trans;
    trans.params = {host::ConnectParams::Dbms::sqlite, db};
    trans.connect();
    if (trans.sqlcode() != 0) {
        std::fprintf(stderr, "bench_grid: %s\n", trans.sqlerrtext().c_str());
        return 1;
    }
    // The first pass is discarded so the timed pass reads from a warm page cache.
    raw_typed_step(db, sql, false);  // warm the page cache
    // CPU time is taken only around the typed pass, not around the text pass that follows.
    const double raw_cpu0 = cpu_now();
    const RawStep raw = raw_typed_step(db, sql, false);
    const double raw_cpu = cpu_now() - raw_cpu0;
    // This pass is used only for its text byte total; its time is not printed.
    const RawStep text = raw_typed_step(db, sql, true);

    host::grid::Grid g{def};
    g.settransobject(trans);
    g.setsqlselect(sql);
    // first_batch stays -1 until the progress callback first fires. The callback returns true on
    // every call.
    double first_batch = -1;
    // t0 is captured by reference and reset just before retrieve, so the callback measures from
    // the start of retrieve.
    auto t0 = Clock::now();
    g.set_progress([&](long) {
        if (first_batch < 0) first_batch = since(t0);
        return true;
    });
    const double retrieve_cpu0 = cpu_now();
    // The high-water mark is reset so that, read afterwards, it reflects retrieve; the figure is
    // its rise above resident memory just before.
    reset_peak_resident();
    const std::size_t resident_before = resident_bytes();
    t0 = Clock::now();
    const long rows = g.retrieve();
    const double retrieve = since(t0);
    const double retrieve_cpu = cpu_now() - retrieve_cpu0;
    const std::size_t peak_before = peak_resident();
    const std::size_t retrieve_peak =
        peak_before > resident_before ? peak_before - resident_before : 0;
    // A negative row count means retrieve failed; it is checked only after all the measurements
    // are taken.
    if (rows < 0) {
        std::fprintf(stderr, "bench_grid: %s\n", g.last_error().c_str());
        return 1;
    }
    std::printf("rows: %ld\n", rows);
    // Each ratio is ours over the floor. For example, 1.10 s over 1.00 s prints 1.10x, within the
    // 1.25 target.
    std::printf(
        "retrieve vs raw typed stepping: %.3f s / %.3f s = %.2fx (target <= 1.25); CPU %.3f s / "
        "%.3f s = %.2fx\n",
        retrieve, raw.seconds, retrieve / raw.seconds, retrieve_cpu, raw_cpu,
        retrieve_cpu / raw_cpu);
    std::printf("grid memory vs result text bytes: %zu / %zu = %.2fx (target <= 1.5)\n",
                g.memory_bytes(), text.text_bytes,
                static_cast<double>(g.memory_bytes()) / static_cast<double>(text.text_bytes));
    std::printf(
        "retrieve peak memory (resident high-water mark above the start) vs result text bytes: "
        "%zu / %zu = %.2fx (target <= 1.5)\n",
        retrieve_peak, text.text_bytes,
        static_cast<double>(retrieve_peak) / static_cast<double>(text.text_bytes));
    // If no batch was reported, this prints -1000.0 ms.
    std::printf("time to first batch: %.1f ms (target <= 50)\n", first_batch * 1000);

    if (part("sort")) {
        sqlite3* h = nullptr;
        sqlite3_stmt* st = nullptr;
        sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
        const auto s0 = Clock::now();
        // Prepare and stepping are timed together; rows are only counted, not read.
        sqlite3_prepare_v2(h, (sql + " ORDER BY 姓名").c_str(), -1, &st, nullptr);
        std::size_t n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++n;
        const double order_by = since(s0);
        sqlite3_finalize(st);
        sqlite3_close(h);
        const auto g0 = Clock::now();
        // The grid sorts its already retrieved rows in memory, measured against SQLite sorting at
        // query time.
        g.sort(2, true);
        const double sorted = since(g0);
        std::printf("sort by 姓名 vs SQLite ORDER BY 姓名: %.3f s / %.3f s = %.2fx (target < 1)\n",
                    sorted, order_by, sorted / order_by);
    }
    if (part("csv")) {
        const std::string path = (out / "bench_grid.csv").string();
        ::sync();
        const double cpu0 = cpu_now();
        const auto c0 = Clock::now();
        if (g.saveas(path, host::grid::SaveFormat::csv) != 1)
            std::fprintf(stderr, "bench_grid: %s\n", g.last_error().c_str());
        const double ours = since(c0);
        const double ours_cpu = cpu_now() - cpu0;
        std::string bytes;
        // The saved file is read back whole, and the size is trimmed to what fread returned, so
        // the plain write uses exactly the same bytes.
        bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(path)));
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
            std::fclose(f);
        }
        ::sync();
        const double cpu1 = cpu_now();
        // The reference write goes to the same directory, with the same bytes and chunked stdio
        // writes.
        const double plain = write_bytes(bytes, (out / "bench_plain.csv").string());
        const double plain_cpu = cpu_now() - cpu1;
        std::printf(
            "save CSV vs writing the same %zu bytes: %.3f s / %.3f s = %.2fx (target <= 1.2); "
            "CPU %.3f s / %.3f s = %.2fx\n",
            bytes.size(), ours, plain, ours / plain, ours_cpu, plain_cpu, ours_cpu / plain_cpu);
        std::filesystem::remove(path);
        std::filesystem::remove(out / "bench_plain.csv");
    }
    if (part("xlsx")) {
        ::sync();
        const std::string path = (out / "bench_grid.xlsx").string();
        double ours = 0;
        double file_mb = 0;
        // Growth is measured above the resident memory at the start, which already includes the
        // retrieved grid.
        const std::size_t grew = peak_growth([&] {
            const auto x0 = Clock::now();
            if (g.saveas(path, host::grid::SaveFormat::xlsx) != 1)
                std::fprintf(stderr, "bench_grid: %s\n", g.last_error().c_str());
            ours = since(x0);
        });
        std::error_code ec;
        file_mb = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
        // The direct writer gets the same visible cells from the same grid, converted before its
        // timer starts.
        const double direct = direct_xlsx(g, (out / "bench_direct.xlsx").string());
        std::printf("save XLSX vs direct libxlsxwriter: %.3f s / %.3f s = %.2fx (target <= 1.5)\n",
                    ours, direct, ours / direct);
        std::printf(
            "save XLSX peak memory above the grid: %.1f MB for %ld rows, file %.1f MB (constant "
            "memory)\n",
            static_cast<double>(grew) / 1e6, rows, file_mb);
        std::filesystem::remove(path);
        std::filesystem::remove(out / "bench_direct.xlsx");
    }
    const char* pg = std::getenv("TRQ05_BENCH_PG");
    // The PostgreSQL part runs only when selected and the environment variable is non-empty.
    if (part("pg") && pg != nullptr && *pg != '\0') {
        host::Transaction pt;
        pt.params = {host::ConnectParams::Dbms::postgresql, pg};
        pt.connect();
        if (pt.sqlcode() != 0) {
            std::fprintf(stderr, "bench_grid: %s\n", pt.sqlerrtext().c_str());
            return 1;
        }
        // Both in turn, twice, the better of each: the server's own work varies from run to run.
        std::size_t raw_rows = 0;
        // Result discarded; this pass only warms the server.
        raw_libpq_fetch(pg, sql, raw_rows);  // warm the server's cache
        // Large starting values so the first std::min takes the measured time.
        double raw_pg = 1e9;
        double pretrieve = 1e9;
        long prows = 0;
        // One grid is retrieved twice; each round alternates a raw fetch and a grid retrieve, and
        // the lower time of each is kept.
        host::grid::Grid pgrid{def};
        pgrid.settransobject(pt);
        pgrid.setsqlselect(sql);
        for (int round = 0; round < 2; ++round) {
            raw_pg = std::min(raw_pg, raw_libpq_fetch(pg, sql, raw_rows));
            const auto p0 = Clock::now();
            prows = pgrid.retrieve();
            pretrieve = std::min(pretrieve, since(p0));
            if (prows < 0) {
                std::fprintf(stderr, "bench_grid: %s\n", pgrid.last_error().c_str());
                return 1;
            }
        }
        std::printf("PostgreSQL rows: %ld (raw %zu)\n", prows, raw_rows);
        std::printf(
            "PostgreSQL retrieve vs raw libpq single-row fetch: %.3f s / %.3f s = %.2fx (target "
            "<= 1.2)\n",
            pretrieve, raw_pg, pretrieve / raw_pg);
    }
    return 0;
}
