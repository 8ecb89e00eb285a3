#pragma once

// Windows and the application that opens and closes them.
//
// A window class derives from Window, declares its controls as members (their declaration order
// is the window's control order) and sets its event slots in its constructor. The application
// opens it: creation (every control, in order), the constructor events (children first), then
// `open`. A window variable (WindowRef) refers to the open window, or to none once it closed.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/control.h"
#include "host/errors.h"

namespace host {

enum class WindowType { main, child, frame };

// How a sheet is placed in its frame. The numbers are the values scripts pass.
enum class Arrangement : int { original = 0, cascaded = 1, layered = 2 };

class Application;

class Window : public UserObject {
  public:
    explicit Window(std::string name, WindowType type = WindowType::main);
    ~Window() override;

    [[nodiscard]] std::string_view class_name() const override { return name(); }

    [[nodiscard]] const std::string& title() const { return m_title; }
    void set_title(std::string v) { assign(m_title, std::move(v), Property::title); }

    // The window's frame, as the view draws it.
    struct Style {
        WindowType type = WindowType::main;
        bool titlebar = true;
        bool controlmenu = true;
        bool minbox = false;
        bool maxbox = false;
        bool resizable = false;
        bool center = false;  // centred on the screen (or in its frame) when opened
        std::string icon;     // "" for the application's own icon
        friend bool operator==(const Style&, const Style&) = default;
    };
    [[nodiscard]] const Style& style() const { return m_style; }
    void set_style(Style v) { assign(m_style, std::move(v), Property::style); }

    // Open from the end of its open event on (during it too) until it is closed.
    [[nodiscard]] bool is_open() const { return m_state == State::open; }
    // The frame it is a sheet of, nullptr when it was opened alone.
    [[nodiscard]] Window* frame() const { return m_frame; }
    [[nodiscard]] int sheet_position() const { return m_sheet_position; }
    [[nodiscard]] Arrangement arrangement() const { return m_arrangement; }

    // Closes the window (see Application::close).
    void close();

    // The window's default button: Enter in one of its edits presses it once the edit has
    // handed over its text (nullptr: none).
    [[nodiscard]] Control* default_button() const { return m_default_button; }
    void set_default_button(Control* button) { m_default_button = button; }

    std::function<void()> on_open;
    // Asked before a person closes the window (its close box, the frame's exit): a result of 1
    // keeps it open. A script's own close() asks nothing.
    std::function<long()> on_closequery;
    std::function<void()> on_close;
    std::function<void(int newwidth, int newheight)> on_resize;

  private:
    friend class Application;
    enum class State { created, open, closing, closed };
    Style m_style;
    std::string m_title;
    State m_state = State::created;
    Window* m_frame = nullptr;
    int m_sheet_position = 0;
    Arrangement m_arrangement = Arrangement::original;
    Control* m_default_button = nullptr;
};

// A frame window that hosts sheets (the application's main window).
class FrameWindow : public Window {
  public:
    explicit FrameWindow(std::string name) : Window(std::move(name), WindowType::frame) {}
};

// A window variable: refers to a window while it is open. is_valid() is the validity test of a
// global such as the print set-up window: false before the first open and after the window
// closed (from the moment it is closed, even while it waits to be destroyed).
template <class T>
class WindowRef {
  public:
    WindowRef() = default;
    [[nodiscard]] bool is_valid() const {
        const auto w = m_window.lock();
        return w != nullptr && w->is_open();
    }
    // The window, nullptr when the variable holds none.
    [[nodiscard]] T* get() const { return is_valid() ? m_window.lock().get() : nullptr; }
    // The window; a run-time error when the variable holds none.
    [[nodiscard]] T& operator*() const {
        T* w = get();
        if (w == nullptr) throw RuntimeError("Null object reference: the window is not open");
        return *w;
    }
    [[nodiscard]] T* operator->() const { return &**this; }

  private:
    friend class Application;
    std::weak_ptr<T> m_window;
};

class Application {
  public:
    Application() = default;
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Opens a window alone and lets `var` refer to it. When `var` already refers to an open
    // window, that window is returned and nothing else happens.
    template <class T, class... Args>
    T& open(WindowRef<T>& var, Args&&... args) {
        if (T* w = var.get()) return *w;
        auto w = std::make_shared<T>(std::forward<Args>(args)...);
        var.m_window = w;
        open_window(w, nullptr, 0, Arrangement::original);
        return *w;
    }
    // Opens a window as a sheet of `frame`; `position` and `arrangement` are kept for the view.
    template <class T, class... Args>
    T& open_sheet(WindowRef<T>& var, Window& frame, int position, Arrangement arrangement,
                  Args&&... args) {
        if (T* w = var.get()) return *w;
        auto w = std::make_shared<T>(std::forward<Args>(args)...);
        var.m_window = w;
        open_window(w, &frame, position, arrangement);
        return *w;
    }

    // Raises the window's `close` event (a frame closes its sheets first) and takes it off the
    // open windows. It is destroyed at once, or, when an event is under way (the window closed
    // itself from one of its own events), after the outermost event returns.
    void close(Window& w);
    // Closes every open window, the newest first.
    void close_all();

    // The open windows, in the order they were opened.
    [[nodiscard]] std::vector<Window*> windows() const;
    [[nodiscard]] std::vector<Window*> sheets_of(const Window& frame) const;

  private:
    void open_window(std::shared_ptr<Window> w, Window* frame, int position, Arrangement a);
    std::vector<std::shared_ptr<Window>> m_open;
};

// The program's application.
[[nodiscard]] Application& application();

}  // namespace host
