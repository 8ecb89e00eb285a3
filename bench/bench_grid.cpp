// Times the grid engine on the employee list over a large demo table and prints each figure
// as a ratio to the floor it is measured against, in one run:
//   bench_grid [--db FILE] [--out DIR]
// FILE defaults to /tmp/trq05-1m.sqlite; make it with
//   build/release/src/cli/trq05 demo --db /tmp/trq05-1m.sqlite --records 1000000

#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/grid/grid.h"
#include "host/transaction.h"
#include "listdefs/listdefs.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct RawStep {
    double seconds = 0;
    std::size_t rows = 0;
    std::size_t text_bytes = 0;
};

// Steps the statement reading every column in its type (text, number), the least any reader
// of the rows must do.
RawStep raw_typed_step(const std::string& path, const std::string& sql, bool count_text) {
    RawStep r;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    const auto t0 = Clock::now();
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    std::vector<int> numeric(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        const char* decl = sqlite3_column_decltype(st, c);
        numeric[static_cast<std::size_t>(c)] = decl && std::strstr(decl, "NUMERIC") ? 1 : 0;
    }
    volatile double sink = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++r.rows;
        for (int c = 0; c < n; ++c) {
            if (count_text) {
                sqlite3_column_text(st, c);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            } else if (numeric[static_cast<std::size_t>(c)]) {
                sink = sink + sqlite3_column_double(st, c);
            } else {
                const unsigned char* p = sqlite3_column_text(st, c);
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
    const auto cols = g.screen_columns();
    const auto& def = g.definition();
    struct Cell {
        int kind;  // 0 none, 1 text, 2 number, 3 date
        std::string text;
        double number;
        lxw_datetime date;
    };
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(g.rowcount()) * cols.size());
    for (long r = 1; r <= g.rowcount(); ++r) {
        for (const int c : cols) {
            const auto& col = def.columns[static_cast<std::size_t>(c - 1)];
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
    opt.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &opt);
    lxw_format* month = workbook_add_format(wb);
    format_set_num_format(month, "yyyy\"年\"mm\"月\"");
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (std::size_t i = 0; i < cols.size(); ++i)
        worksheet_write_string(
            ws, 0, static_cast<lxw_col_t>(i),
            def.columns[static_cast<std::size_t>(cols[i] - 1)].header.text.c_str(), nullptr);
    std::size_t k = 0;
    lxw_row_t row = 1;
    int sheet = 1;
    for (long r = 1; r <= g.rowcount(); ++r) {
        if (row > 1048575) {
            ws = workbook_add_worksheet(wb, ("Sheet" + std::to_string(++sheet)).c_str());
            row = 1;
        }
        for (std::size_t i = 0; i < cols.size(); ++i, ++k) {
            const Cell& c = cells[k];
            const auto x = static_cast<lxw_col_t>(i);
            if (c.kind == 1) worksheet_write_string(ws, row, x, c.text.c_str(), nullptr);
            if (c.kind == 2) worksheet_write_number(ws, row, x, c.number, nullptr);
            if (c.kind == 3) {
                lxw_datetime d = c.date;
                worksheet_write_datetime(ws, row, x, &d, month);
            }
        }
        ++row;
    }
    workbook_close(wb);
    return since(t0);
}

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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--db") == 0) db = argv[i + 1];
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    }
    if (!std::filesystem::exists(db)) {
        std::fprintf(stderr,
                     "bench_grid: %s is missing; make it with: build/release/src/cli/trq05 demo "
                     "--db %s --records 1000000\n",
                     db.c_str(), db.c_str());
        return 2;
    }
    const auto& def = listdefs::d_05_search_jbxx();
    const std::string sql = def.getsqlselect() + "where ('1'='1')";

    host::Transaction trans;
    trans.params = {host::ConnectParams::Dbms::sqlite, db};
    trans.connect();
    if (trans.sqlcode() != 0) {
        std::fprintf(stderr, "bench_grid: %s\n", trans.sqlerrtext().c_str());
        return 1;
    }
    raw_typed_step(db, sql, false);  // warm the page cache
    const RawStep raw = raw_typed_step(db, sql, false);
    const RawStep text = raw_typed_step(db, sql, true);

    host::grid::Grid g{def};
    g.settransobject(trans);
    g.setsqlselect(sql);
    double first_batch = -1;
    auto t0 = Clock::now();
    g.set_progress([&](long) {
        if (first_batch < 0) first_batch = since(t0);
        return true;
    });
    t0 = Clock::now();
    const long rows = g.retrieve();
    const double retrieve = since(t0);
    if (rows < 0) {
        std::fprintf(stderr, "bench_grid: %s\n", g.last_error().c_str());
        return 1;
    }
    std::printf("rows: %ld\n", rows);
    std::printf("retrieve vs raw typed stepping: %.3f s / %.3f s = %.2fx (target <= 1.25)\n",
                retrieve, raw.seconds, retrieve / raw.seconds);
    std::printf("grid memory vs result text bytes: %zu / %zu = %.2fx (target <= 1.5)\n",
                g.memory_bytes(), text.text_bytes,
                static_cast<double>(g.memory_bytes()) / static_cast<double>(text.text_bytes));
    std::printf("time to first batch: %.1f ms (target <= 50)\n", first_batch * 1000);

    {
        sqlite3* h = nullptr;
        sqlite3_stmt* st = nullptr;
        sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
        const auto s0 = Clock::now();
        sqlite3_prepare_v2(h, (sql + " ORDER BY 姓名").c_str(), -1, &st, nullptr);
        std::size_t n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++n;
        const double order_by = since(s0);
        sqlite3_finalize(st);
        sqlite3_close(h);
        const auto g0 = Clock::now();
        g.sort(2, true);
        const double sorted = since(g0);
        std::printf("sort by 姓名 vs SQLite ORDER BY 姓名: %.3f s / %.3f s = %.2fx (target < 1)\n",
                    sorted, order_by, sorted / order_by);
    }
    {
        const std::string path = (out / "bench_grid.csv").string();
        ::sync();
        const auto c0 = Clock::now();
        if (g.saveas(path, host::grid::SaveFormat::csv) != 1)
            std::fprintf(stderr, "bench_grid: %s\n", g.last_error().c_str());
        const double ours = since(c0);
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(path)));
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
            std::fclose(f);
        }
        ::sync();
        const double plain = write_bytes(bytes, (out / "bench_plain.csv").string());
        std::printf(
            "save CSV vs writing the same %zu bytes: %.3f s / %.3f s = %.2fx (target <= 1.2)\n",
            bytes.size(), ours, plain, ours / plain);
        std::filesystem::remove(path);
        std::filesystem::remove(out / "bench_plain.csv");
    }
    {
        ::sync();
        const auto x0 = Clock::now();
        const std::string path = (out / "bench_grid.xlsx").string();
        if (g.saveas(path, host::grid::SaveFormat::xlsx) != 1)
            std::fprintf(stderr, "bench_grid: %s\n", g.last_error().c_str());
        const double ours = since(x0);
        const double direct = direct_xlsx(g, (out / "bench_direct.xlsx").string());
        std::printf("save XLSX vs direct libxlsxwriter: %.3f s / %.3f s = %.2fx (target <= 1.5)\n",
                    ours, direct, ours / direct);
        std::filesystem::remove(path);
        std::filesystem::remove(out / "bench_direct.xlsx");
    }
    return 0;
}
