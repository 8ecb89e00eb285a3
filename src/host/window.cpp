/*
 * Keeps the open windows as shared pointers in m_open, in the order they were opened, and runs
 * each window's life. open_window sets the frame and state, stores the window, runs its
 * constructors, then raises open. close closes the sheets newest first, raises close, and passes
 * the last reference to after_events, so the window survives the event that closed it.
 */
#include "host/window.h"

#include <algorithm>

#include "host/event.h"

namespace host {

Window::Window(std::string name, WindowType type)
    : UserObject(nullptr, std::move(name), ControlType::window) {
    m_style.type = type;
}

Window::~Window() = default;

void Window::close() {
    application().close(*this);
}

Application::~Application() {
    // The program ends: the windows still open go without their close events.
    while (!m_open.empty()) m_open.pop_back();
}

void Application::open_window(std::shared_ptr<Window> w, Window* frame, int position,
                              Arrangement a) {
    EventScope scope;
    w->m_frame = frame;
    w->m_sheet_position = position;
    w->m_arrangement = a;
    // The state is set to open before the constructors run, so is_open is already true during them
    // and during open.
    w->m_state = Window::State::open;
    m_open.push_back(w);
    run_constructors(*w);
    // open is raised only if no constructor closed the window.
    if (w->is_open()) raise_event(w->on_open);
}

void Application::close(Window& w) {
    // A window that is closing or already closed is left alone, so a close started from its own
    // close event does nothing.
    if (w.m_state != Window::State::open) return;
    EventScope scope;
    const auto sheets = sheets_of(w);
    // Sheets close in reverse order of opening, before the frame's own close event.
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) close(**it);
    w.m_state = Window::State::closing;
    raise_event(w.on_close);
    w.m_state = Window::State::closed;
    const auto it =
        std::find_if(m_open.begin(), m_open.end(), [&](const auto& p) { return p.get() == &w; });
    if (it == m_open.end()) return;
    auto doomed = std::move(*it);
    m_open.erase(it);
    after_events([doomed = std::move(doomed)]() mutable { doomed.reset(); });
}

void Application::close_all() {
    while (!m_open.empty()) close(*m_open.back());
}

std::vector<Window*> Application::windows() const {
    std::vector<Window*> out;
    out.reserve(m_open.size());
    for (const auto& w : m_open) out.push_back(w.get());
    return out;
}

std::vector<Window*> Application::sheets_of(const Window& frame) const {
    std::vector<Window*> out;
    for (const auto& w : m_open) {
        if (w->frame() == &frame) out.push_back(w.get());
    }
    return out;
}

Application& application() {
    static Application app;
    return app;
}

}  // namespace host
