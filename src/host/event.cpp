#include "host/event.h"

#include <vector>

#include "host/frontend.h"

namespace host {

namespace {

void report_to_frontend(const std::string& message) {
    frontend().script_error(message);
}

ScriptErrorHandler& error_handler() {
    static ScriptErrorHandler handler = report_to_frontend;
    return handler;
}

int& depth() {
    static int d = 0;
    return d;
}

std::vector<std::function<void()>>& pending() {
    static std::vector<std::function<void()>> work;
    return work;
}

void run_pending() {
    // Work may queue more work (a window's destruction closing nothing new today, but cheap to
    // allow); run until none is left.
    while (!pending().empty()) {
        auto work = std::move(pending());
        pending().clear();
        for (auto& w : work) {
            try {
                w();
            } catch (const std::exception& e) {
                report_script_error(e.what());
            }
        }
    }
}

}  // namespace

void set_script_error_handler(ScriptErrorHandler handler) {
    error_handler() = handler ? std::move(handler) : report_to_frontend;
}

void report_script_error(const std::string& message) {
    error_handler()(message);
}

EventScope::EventScope() {
    ++depth();
}

EventScope::~EventScope() {
    if (--depth() == 0) {
        // The queued work runs as one more event, so what it closes waits for it to finish.
        ++depth();
        run_pending();
        --depth();
    }
}

bool in_event() {
    return depth() > 0;
}

void after_events(std::function<void()> work) {
    if (!in_event()) {
        work();
        return;
    }
    pending().push_back(std::move(work));
}

}  // namespace host
