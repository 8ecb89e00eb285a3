/*
 * Checks windows opened through `application()`. Opening a window builds its controls and runs
 * constructor events, children before parents and in declaration order, then raises `open`. A
 * `WindowRef` is valid only while its window is open. A window closed from inside its own event is
 * destroyed after that event returns. Sheets close before their frame. Observers hear only real
 * property changes, plus a last destroyed notice.
 */
#include "host/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls.h"
#include "host/errors.h"
#include "host/user_actions.h"

namespace {

using Log = std::vector<std::string>;

// Logs into a log held by reference, so the log must outlive the panel.
struct Panel : host::UserObject {
    Panel(host::UserObject* parent, Log& log) : host::UserObject(parent, "uo_1") {
        st_1.on_constructor = [&log] { log.push_back("st_1.constructor"); };
        on_constructor = [&log] { log.push_back("uo_1.constructor"); };
    }
    host::StaticText st_1{this, "st_1"};
};

// A window that logs its events and closes itself from its exit button, then still reads its
// own controls, as a script's last lines may.
struct TestWindow : host::Window {
    explicit TestWindow(Log& log) : host::Window("w_test"), m_log{log} {
        set_title("测试");
        cb_exit.set_text("关闭(&C)");
        cb_exit.on_constructor = [&log] { log.push_back("cb_exit.constructor"); };
        on_constructor = [&log] { log.push_back("w_test.constructor"); };
        // The count is 3 (cb_exit, uo_1 and sle): st_1 belongs to the panel, not the window.
        on_open = [this] { m_log.push_back("open, " + std::to_string(control_count())); };
        on_close = [this] { m_log.push_back("close"); };
        // Logs both the arguments and `width()`/`height()`, which shows the size is set before the
        // event runs.
        on_resize = [this](int w, int h) {
            m_log.push_back("resize " + std::to_string(w) + " " + std::to_string(h) + ", " +
                            std::to_string(width()) + " " + std::to_string(height()));
        };
        // Reads its own text after `close()`; this works only because destruction waits for the
        // event to end.
        cb_exit.on_clicked = [this] {
            close();
            m_log.push_back("after close: " + cb_exit.text() + ", open " +
                            (is_open() ? "yes" : "no"));
        };
    }
    Log& m_log;  // first: the panel below logs into it
    host::PictureButton cb_exit{this, "cb_exit"};
    Panel uo_1{this, m_log};
    host::SingleLineEdit sle{this, "sle"};
};

struct Recorder : host::Observer {
    void property_changed(host::Control& c, host::Property p) override {
        // The property is logged as its integer value, so tests build the expected text the same
        // way.
        log.push_back(c.name() + " " + std::to_string(static_cast<int>(p)));
    }
    void destroyed(host::Control& c) override { log.push_back(c.name() + " destroyed"); }
    void rows_changed(host::Control& c, const host::RowRange& r) override {
        log.push_back(c.name() + " rows " + std::to_string(r.first));
    }
    Log log;
};

class Windows : public ::testing::Test {
  protected:
    // Closes whatever a test left open, so no window carries into the next test.
    void TearDown() override { host::application().close_all(); }
    Log log;
};

// `control()` is 1-based in declaration order: 1 is cb_exit and 3 is sle. Opening through a valid
// ref returns the same window and runs no events, so the log stays at 5 entries.
TEST_F(Windows, OpenCreatesInOrderRunsConstructorsChildrenFirstThenOpen) {
    host::WindowRef<TestWindow> w;
    EXPECT_FALSE(w.is_valid());
    TestWindow& opened = host::application().open(w, log);
    EXPECT_EQ(log, (Log{"cb_exit.constructor", "st_1.constructor", "uo_1.constructor",
                        "w_test.constructor", "open, 3"}));
    EXPECT_EQ(&opened.control(1), &opened.cb_exit);
    EXPECT_EQ(&opened.control(3), &opened.sle);
    ASSERT_TRUE(w.is_valid());
    EXPECT_EQ(w.get(), &opened);
    EXPECT_EQ(host::application().windows(), (std::vector<host::Window*>{&opened}));
    // Opening through a variable that holds an open window opens nothing new.
    EXPECT_EQ(&host::application().open(w, log), &opened);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(Windows, AWindowClosedFromItsOwnEventIsDestroyedAfterTheEvent) {
    host::WindowRef<TestWindow> w;
    host::application().open(w, log);
    Recorder seen;
    auto sub = w->cb_exit.subscribe(seen);
    // The edit now has the focus with changed text, so the click below must first raise `modified`
    // on leaving it.
    host::type(w->sle, "x");  // the edit has the focus: leaving it comes first
    int modified = 0;
    w->sle.on_modified = [&] { ++modified; };
    log.clear();
    host::click(w->cb_exit);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(log, (Log{"close", "after close: 关闭(&C), open no"}));
    EXPECT_EQ(seen.log, (Log{"cb_exit destroyed"}));
    EXPECT_FALSE(w.is_valid());
    EXPECT_EQ(w.get(), nullptr);
    // Dereferencing a ref to a closed window throws instead of returning a dead object.
    EXPECT_THROW((void)*w, host::RuntimeError);
    EXPECT_TRUE(host::application().windows().empty());
    // Destroying the control ends the subscription, so `active()` goes false without a reset.
    EXPECT_FALSE(sub.active());
    // The variable opens a new window now.
    host::application().open(w, log);
    EXPECT_TRUE(w.is_valid());
}

TEST_F(Windows, ResizeSetsTheSizeThenRaisesResizeWithIt) {
    host::WindowRef<TestWindow> w;
    host::application().open(w, log);
    log.clear();
    host::resize(*w, 3000, 2000);
    EXPECT_EQ(log, (Log{"resize 3000 2000, 3000 2000"}));
    host::close(*w);
    EXPECT_EQ(log.back(), "close");
    EXPECT_FALSE(w.is_valid());
}

// The sheet sits at position 7 and layered. The frame's `close` event already finds the sheet
// invalid, which shows sheets are closed before their frame.
TEST_F(Windows, SheetsKeepTheirFrameAndCloseBeforeIt) {
    host::WindowRef<host::FrameWindow> frame;
    host::application().open(frame, "w_main");
    host::WindowRef<TestWindow> sheet;
    host::application().open_sheet(sheet, *frame, 7, host::Arrangement::layered, log);
    EXPECT_EQ(sheet->frame(), frame.get());
    EXPECT_EQ(sheet->sheet_position(), 7);
    EXPECT_EQ(sheet->arrangement(), host::Arrangement::layered);
    EXPECT_EQ(host::application().sheets_of(*frame), (std::vector<host::Window*>{sheet.get()}));
    bool sheet_open_when_frame_closed = true;
    frame->on_close = [&] { sheet_open_when_frame_closed = sheet.is_valid(); };
    host::close(*frame);
    EXPECT_FALSE(sheet_open_when_frame_closed);
    EXPECT_FALSE(sheet.is_valid());
    EXPECT_EQ(log.back(), "close");
}

// During its own `close` event the window's controls refuse actions.
TEST_F(Windows, ControlsOfAClosedWindowRefuseActions) {
    host::WindowRef<TestWindow> w;
    TestWindow& win = host::application().open(w, log);
    bool refused = false;
    win.on_close = [&] {
        try {
            host::click(win.cb_exit);
        } catch (const host::ActionRefused&) {
            refused = true;
        }
    };
    host::close(win);
    EXPECT_TRUE(refused);
}

// Setting a property to its current value notifies nobody. After `sb.reset()`, only `a` hears the
// visibility change and the destruction: 2 + 2 = 4 entries for `a`, and 2 for `b`.
TEST(Observers, ToldOfRealChangesOnlyUntilTheyUnsubscribe) {
    host::UserObject top{nullptr, "top"};
    auto line = std::make_unique<host::Line>(&top, "ln_1");
    Recorder a, b;
    host::Subscription sa = line->subscribe(a);
    host::Subscription sb = line->subscribe(b);
    line->set_visible(true);  // already visible
    line->set_thickness(4);   // already 4
    line->set_textcolor(std::nullopt);
    line->move(0, 0);
    EXPECT_TRUE(a.log.empty());
    line->set_thickness(8);
    line->set_font(host::Font{"黑体", 12, 700, 134});
    const Log expected{"ln_1 " + std::to_string(static_cast<int>(host::Property::thickness)),
                       "ln_1 " + std::to_string(static_cast<int>(host::Property::font))};
    EXPECT_EQ(a.log, expected);
    EXPECT_EQ(b.log, expected);
    sb.reset();
    EXPECT_FALSE(sb.active());
    line->set_visible(false);
    line.reset();
    EXPECT_EQ(a.log.size(), 4u);
    EXPECT_EQ(a.log.back(), "ln_1 destroyed");
    EXPECT_EQ(b.log.size(), 2u);
    EXPECT_FALSE(sa.active());
    sa.reset();  // outliving the control is harmless
}

// Only the first click moves the focus, so the top gets exactly one focus notice.
TEST(Observers, TheTopIsToldWhenItsFocusOwnerChanges) {
    host::UserObject top{nullptr, "top"};
    host::CheckBox cbx{&top, "cbx"};
    Recorder r;
    auto sub = top.subscribe(r);
    host::click(cbx);
    host::click(cbx);
    EXPECT_EQ(r.log, (Log{"top " + std::to_string(static_cast<int>(host::Property::focus))}));
}

}  // namespace
