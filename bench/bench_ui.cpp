// Times drawing the runtime's controls as widgets, off screen:
//   bench_ui [ROUNDS]   (default 20)
// - drawing the employee criterion container (13 panels and their controls) and painting it;
// - a script's property write shown on its widget;
// - the frame window's first paint.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QImage>

#include "criteria/containers.h"
#include "host/user_actions.h"
#include "ui/control_view.h"
#include "ui/w_main.h"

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
    constexpr int kWrites = 10000;
    const auto start = Clock::now();
    for (int i = 0; i < kWrites; ++i) label.set_text(i % 2 == 0 ? "甲" : "乙");
    std::printf("a script's text write shown:  %.2f us\n", ms_since(start) * 1000.0 / kWrites);

    const auto frame_start = Clock::now();
    ui::w_main frame;
    frame.resize(1102, 731);
    (void)frame.grab();
    std::printf("frame window made and painted: %.2f ms\n", ms_since(frame_start));
    return 0;
}
