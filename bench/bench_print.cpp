// Exporting a search result to PDF, in both arrangements (适应纸宽 and 分页, A4 landscape):
// pages per second and the peak memory, beside the same run's retrieve time and the time the
// layout takes (measuring every value of every printed column, and the pages). Each size runs in a
// process of its own, so its peak is its own and not what an earlier size left behind in the
// allocator.
//
// That the export's memory does not grow with the page count shows in the figures printed
// after the peak: the resident memory before the export, at page 10 (fonts loaded, the first
// pages written) and at the last page, and the growth from page 10 to the last page per page,
// both resident and as the allocator's bytes in use. Qt's PDF writer keeps the file offset of
// every object it wrote and the object number of every page until it writes the cross-reference
// table and the page tree at the end: a few dozen bytes a page that no writer of a PDF can avoid.
//
//   bench_print [DB] [ROWS...]   (default /tmp/trq05-1m.sqlite, 10000 100000 1000000)
//
// To compare with an earlier build, run both on the same database one after the other: the
// figures depend on how busy the machine is.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/db/transaction.h"
#include "host/grid/grid.h"
#include "listdefs/listdefs.h"
#include "print/pdf_export.h"
#include "print/render.h"

namespace {

double peak_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Resident memory now, in bytes: all of it, and the part that is not pages of files (the
// fonts' files are mapped, and more of them is read as more distinct characters are drawn).
struct Resident {
    double all = 0;
    double anonymous = 0;
};
Resident resident() {
    long size = 0;
    long pages = 0;
    long file = 0;
    std::ifstream in("/proc/self/statm");
    in >> size >> pages >> file;
    const auto page = static_cast<double>(sysconf(_SC_PAGESIZE));
    return {static_cast<double>(pages) * page, static_cast<double>(pages - file) * page};
}

// Bytes the allocator has handed out and not had back.
double in_use() {
    return static_cast<double>(mallinfo2().uordblks);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

int run(const std::string& db, long rows, print::Arrangement arrangement) {
    print::ensure_gui_application();
    host::Transaction trans;
    trans.params = {host::ConnectParams::Dbms::sqlite, db};
    trans.params.open_mode = host::db::OpenMode::existing;
    trans.connect();
    if (trans.sqlcode() != 0) {
        std::fprintf(stderr, "bench_print: %s\n", trans.sqlerrtext().c_str());
        return 1;
    }
    host::grid::Grid g{listdefs::d_05_search_jbxx()};
    g.settransobject(trans);
    // The record numbers are zero-padded, so a range of them selects a block of rows.
    char upper[16];
    std::snprintf(upper, sizeof upper, "%08ld", rows);
    g.setsqlselect(g.getsqlselect() + "where 编号 <= '" + upper + "'");
    auto t = std::chrono::steady_clock::now();
    const long got = g.retrieve();
    const double retrieve_s = seconds_since(t);
    const double retrieve_peak = peak_mb();

    t = std::chrono::steady_clock::now();
    print::PrintOptions options;
    options.arrangement = arrangement;
    const print::PrintDocument doc{g, "职工基本信息查询", print::today(), options,
                                   print::print_metrics()};
    const double layout_s = seconds_since(t);
    const auto out = std::filesystem::temp_directory_path() /
                     ("trq05_bench_print_" + std::to_string(getpid()) + ".pdf");
    const Resident before = resident();
    Resident early;
    Resident late;
    double early_heap = 0;
    double late_heap = 0;
    int late_page = 0;
    const int settled = 10;  // fonts loaded, the first pages written
    const auto sample = [&](int done, int pages) {
        // Measured after a full page (the last one may be short), while its drawing is held.
        if (done == settled) {
            early = resident();
            early_heap = in_use();
        }
        if (done == pages - 1) {
            late = resident();
            late_heap = in_use();
            late_page = done;
        }
        return true;
    };
    t = std::chrono::steady_clock::now();
    const auto r = print::export_pdf(doc, out, sample);
    const double export_s = seconds_since(t);
    if (!r) {
        std::fprintf(stderr, "bench_print: %s\n", r.error.c_str());
        return 1;
    }
    const double file_mb = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    std::filesystem::remove(out);

    const double mb = 1024.0 * 1024.0;
    std::printf(
        "%7ld rows, %-5s: retrieve %.2f s, grid rows %.1f MB | layout %.3f s (%.1f pt, %d "
        "sheets a page) | PDF %d pages in %.1f s = %.0f pages/s, %.1f MB file\n",
        got, arrangement == print::Arrangement::fit ? "fit" : "split", retrieve_s,
        static_cast<double>(g.memory_bytes()) / mb, layout_s, doc.points(), doc.part_count(),
        r.pages, export_s, r.pages / export_s, file_mb);
    std::printf("               peak memory %.1f MB (after the retrieve %.1f MB)", peak_mb(),
                retrieve_peak);
    if (late_page > settled) {
        const double later = late_page - settled;
        std::printf(
            " | resident %.1f MB before the export, %.1f MB at page %d, %.1f MB at page "
            "%d; from there on a page adds %+.0f bytes (not files' pages %+.0f, "
            "allocated %+.0f)",
            before.all / mb, early.all / mb, settled, late.all / mb, late_page,
            (late.all - early.all) / later, (late.anonymous - early.anonymous) / later,
            (late_heap - early_heap) / later);
    }
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string db = argc > 1 ? argv[1] : "/tmp/trq05-1m.sqlite";
    std::vector<long> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    std::printf("database %s\n", db.c_str());
    std::fflush(stdout);
    for (const long rows : sizes) {
        for (const auto arrangement : {print::Arrangement::fit, print::Arrangement::split}) {
            const pid_t child = fork();
            if (child < 0) return 1;
            if (child == 0) _exit(run(db, rows, arrangement));
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
        }
    }
    return 0;
}
