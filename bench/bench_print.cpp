// Exporting a search result to PDF: pages per second and the process's peak memory, beside
// the same run's retrieve time. The peak is printed after 10,000 and after 100,000 rows, so a
// memory that grew with the page count would show.
//
//   bench_print [DB] [ROWS]   (default /tmp/trq05-1m.sqlite, 100000)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/grid/grid.h"
#include "host/transaction.h"
#include "listdefs/listdefs.h"
#include "print/pdf_export.h"

namespace {

double peak_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string db = argc > 1 ? argv[1] : "/tmp/trq05-1m.sqlite";
    const long wanted = argc > 2 ? std::atol(argv[2]) : 100000;
    print::ensure_gui_application();

    host::Transaction trans;
    trans.params = {host::ConnectParams::Dbms::sqlite, db};
    trans.params.open_mode = host::db::OpenMode::existing;
    trans.connect();
    if (trans.sqlcode() != 0) {
        std::fprintf(stderr, "bench_print: %s\n", trans.sqlerrtext().c_str());
        return 1;
    }
    const auto out = std::filesystem::temp_directory_path() / "trq05_bench_print.pdf";
    std::printf("database %s; peak memory before: %.1f MB\n", db.c_str(), peak_mb());

    for (const long rows : {10000L, wanted}) {
        host::grid::Grid g{listdefs::d_05_search_jbxx()};
        g.settransobject(trans);
        // The record numbers are zero-padded, so a range of them selects a block of rows.
        char upper[16];
        std::snprintf(upper, sizeof upper, "%08ld", rows);
        g.setsqlselect(g.getsqlselect() + "where 编号 <= '" + upper + "'");
        auto t = std::chrono::steady_clock::now();
        const long got = g.retrieve();
        const double retrieve_s = seconds_since(t);
        const print::PrintDocument doc{g, "职工基本信息查询", print::today()};
        t = std::chrono::steady_clock::now();
        const auto r = print::export_pdf(doc, out);
        const double export_s = seconds_since(t);
        if (!r) {
            std::fprintf(stderr, "bench_print: %s\n", r.error.c_str());
            return 1;
        }
        std::printf(
            "%7ld rows: retrieve %.2f s | PDF %d pages in %.2f s = %.0f pages/s, %.1f MB file | "
            "peak memory %.1f MB (grid rows %.1f MB)\n",
            got, retrieve_s, r.pages, export_s, r.pages / export_s,
            static_cast<double>(std::filesystem::file_size(out)) / 1e6, peak_mb(),
            static_cast<double>(g.memory_bytes()) / 1e6);
    }
    std::filesystem::remove(out);
    return 0;
}
