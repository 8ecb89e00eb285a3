// Times drawing the runtime's controls as widgets, off screen:
//   bench_ui [ROUNDS]   (default 20)
// - drawing the employee criterion container (13 panels and their controls) and painting it;
// - a script's property write shown on its widget;
// - the frame window's first paint;
// - with BENCH_UI_DB (default /tmp/trq05-1m.sqlite, made by `trq05 demo --db FILE --records
//   1000000`): 查找 for every record in the employee search, drawn: the first rows painted, the
//   longest stall of the event loop while rows arrive, and scrolling to the last row, each
//   beside the same run's retrieve without drawing, and that retrieve's peak memory.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "app/database.h"
#include "app/globals.h"
#include "host/datagrid.h"
#include "host/frontend.h"
#include "resident_memory.h"
#include "ui/desktop.h"
#include "ui/desktop_frontend.h"
#include "ui/window_sheet.h"

#include "criteria/containers.h"
#include "host/user_actions.h"
#include "ui/control_view.h"
#include "ui/main_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t count_controls(const host::Control& c) {
    std::size_t n = 1;
    if (const auto* uo = dynamic_cast<const host::UserObject*>(&c)) {
        for (const host::Control* child : uo->controls()) n += count_controls(*child);
    }
    return n;
}

// Notes the first paint of the table's rows.
class FirstPaint final : public QObject {
  public:
    FirstPaint(QTableView* t, Clock::time_point& at) : m_table{t}, m_at{at} {}
    bool armed = false;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (armed && e->type() == QEvent::Paint && m_table->model()->rowCount() > 0) {
            m_at = Clock::now();
            armed = false;
        }
        return false;
    }

  private:
    QTableView* m_table;
    Clock::time_point& m_at;
};

using bench::resident_bytes;

void bench_retrieve(const std::string& db) {
    if (!std::filesystem::exists(db)) {
        std::printf(
            "%s is missing: no retrieve figures (make it with trq05 demo --db %s "
            "--records 1000000)\n",
            db.c_str(), db.c_str());
        return;
    }
    if (const std::string why = app::open_database(app::sqlite_database(db)).problem;
        !why.empty()) {
        std::printf("cannot open %s: %s\n", db.c_str(), why.c_str());
        return;
    }
    ui::Desktop desktop;
    desktop.frame().resize(1102, 731);
    desktop.frame().show();
    desktop.open_search(QStringLiteral("w_05_search_jbxx"));
    ui::WindowSheet* sheet = desktop.active_sheet();
    auto* find = sheet->findChild<QPushButton*>(QStringLiteral("cb_find"));
    auto* table = sheet->findChild<QWidget*>(QStringLiteral("dw_result"))
                      ->findChild<QTableView*>(QStringLiteral("table"));
    auto& grid = static_cast<host::DataGrid&>(*sheet->window()->find_control("dw_result"));
    QApplication::processEvents();

    // The retrieve alone: a front end that draws nothing while rows arrive.
    host::Frontend quiet;
    host::set_frontend(&quiet);
    // Its peak memory: above the open window with its rows given back (the window's opening
    // retrieved them already), the kernel's high-water mark started anew.
    grid.reset();
    bench::reset_peak_resident();
    const std::size_t resident_before = resident_bytes();
    auto start = Clock::now();
    find->click();
    const double raw = ms_since(start);
    const long rows = grid.rowcount();
    const std::size_t peak = bench::peak_resident();
    const std::size_t grid_bytes = grid.engine().memory_bytes();
    host::set_frontend(&desktop.frontend());
    QApplication::processEvents();

    // The same, drawn: a timer that fires whenever the event loop runs measures its stalls.
    Clock::time_point painted{};
    FirstPaint first{table, painted};
    table->viewport()->installEventFilter(&first);
    Clock::time_point last_tick{};
    double longest_stall = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest_stall = std::max(
            longest_stall, std::chrono::duration<double, std::milli>(now - last_tick).count());
        last_tick = now;
    });
    tick.start();
    first.armed = true;
    start = Clock::now();
    last_tick = start;
    find->click();
    const double drawn = ms_since(start);
    tick.stop();
    const double first_rows =
        painted == Clock::time_point{}
            ? -1.0
            : std::chrono::duration<double, std::milli>(painted - start).count();
    start = Clock::now();
    table->scrollToBottom();
    table->viewport()->repaint();
    const double to_last = ms_since(start);
    std::printf("查找 for every record: %ld rows\n", rows);
    std::printf("  retrieve, not drawn:             %9.1f ms\n", raw);
    const double peak_mb =
        static_cast<double>(peak > resident_before ? peak - resident_before : 0) / 1048576.0;
    std::printf(
        "  its peak memory above the open window vs the grid's bytes: %.1f MB / %.1f MB = "
        "%.2fx\n",
        peak_mb, static_cast<double>(grid_bytes) / 1048576.0,
        peak_mb * 1048576.0 / static_cast<double>(grid_bytes));
    std::printf("  retrieve, drawn:                 %9.1f ms\n", drawn);
    std::printf("  first rows painted after:        %9.1f ms\n", first_rows);
    std::printf("  longest event-loop stall:        %9.1f ms\n", longest_stall);
    std::printf("  scroll to the last row, painted: %9.1f ms\n", to_last);
    app::sqlca.disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    host::set_script_error_handler([](const std::string&) {});  // no database: no banks
    auto container = std::make_unique<criteria::uo_05_search_jbxx_all>();
    host::run_constructors(*container);
    container->panel(static_cast<long>(container->control_count())).set_visible(true);
    std::printf("employee container: %zu controls\n", count_controls(*container));

    double draw = 0, paint = 0;
    for (int i = 0; i < rounds; ++i) {
        QWidget top;
        top.resize(1062, 621);
        auto start = Clock::now();
        ui::ControlView::create(*container, &top);
        draw += ms_since(start);
        start = Clock::now();
        (void)top.grab();
        paint += ms_since(start);
    }
    std::printf("draw the container's widgets: %.2f ms (mean of %d)\n", draw / rounds, rounds);
    std::printf("first paint of it:            %.2f ms\n", paint / rounds);

    QWidget top;
    ui::ControlView::create(*container, &top);
    host::Control& label = container->panel(1).control(4);
    constexpr int k_writes = 10000;
    const auto start = Clock::now();
    for (int i = 0; i < k_writes; ++i) label.set_text(i % 2 == 0 ? "甲" : "乙");
    std::printf("a script's text write shown:  %.2f us\n", ms_since(start) * 1000.0 / k_writes);

    const auto frame_start = Clock::now();
    ui::MainFrame frame;
    frame.resize(1102, 731);
    (void)frame.grab();
    std::printf("frame window made and painted: %.2f ms\n", ms_since(frame_start));

    host::set_script_error_handler(nullptr);
    const char* db = std::getenv("BENCH_UI_DB");
    bench_retrieve(db != nullptr ? db : "/tmp/trq05-1m.sqlite");
    return 0;
}
