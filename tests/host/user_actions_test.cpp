/*
 * Checks the simulated user actions on host controls. Each action first refuses a hidden or
 * disabled control by throwing `ActionRefused`, then moves the focus, changes the state and raises
 * the event. Setters called from script code change state but raise no events. `FocusForm` logs
 * every event it receives, so tests can compare the exact order each action produces. A script
 * error thrown inside an event stops at the event boundary and goes to the registered handler, or
 * else to the front end.
 */
#include "host/user_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/controls.h"
#include "host/errors.h"
#include "host/event.h"
#include "host/frontend.h"

namespace {

// A top-level user object with a null parent; each control registers with it as its parent on
// construction.
struct Form : host::UserObject {
    Form() : host::UserObject(nullptr, "form") {}
    host::CheckBox cbx{this, "cbx"};
    host::RadioButton rb_1{this, "rb_1"};
    host::RadioButton rb_2{this, "rb_2"};
    host::RadioButton rb_manual{this, "rb_manual"};
    host::SingleLineEdit sle{this, "sle"};
    host::DropDownListBox ddlb{this, "ddlb"};
};

TEST(Click, TogglesACheckboxThenRaisesClicked) {
    Form f;
    bool seen_checked = false;
    // The event reads the checked state, which proves the toggle happens before the event runs.
    f.cbx.on_clicked = [&] { seen_checked = f.cbx.checked(); };
    host::click(f.cbx);
    EXPECT_TRUE(f.cbx.checked());
    EXPECT_TRUE(seen_checked);  // the event sees the new state
    host::click(f.cbx);
    EXPECT_FALSE(f.cbx.checked());
}

// Clicking an automatic radio button clears every checked sibling, including a non-automatic one.
// Clicking the non-automatic one raises only its event.
TEST(Click, AutomaticRadioButtonClearsItsSiblings) {
    Form f;
    f.rb_manual.set_automatic(false);
    f.rb_manual.set_checked(true);
    host::click(f.rb_1);
    host::click(f.rb_2);
    EXPECT_FALSE(f.rb_1.checked());
    EXPECT_TRUE(f.rb_2.checked());
    EXPECT_FALSE(f.rb_manual.checked());
    host::click(f.rb_manual);  // not automatic: only the event
    EXPECT_FALSE(f.rb_manual.checked());
    EXPECT_TRUE(f.rb_2.checked());
}

// Every refusal happens before any state change or event, and a hidden parent counts as hiding its
// controls.
TEST(Actions, HiddenOrDisabledControlsRefuseAndNothingChanges) {
    Form f;
    int events = 0;
    f.cbx.on_clicked = [&] { ++events; };
    f.sle.on_modified = [&] { ++events; };
    f.cbx.set_visible(false);
    EXPECT_THROW(host::click(f.cbx), host::ActionRefused);
    f.sle.set_enabled(false);
    EXPECT_THROW(host::type_and_leave(f.sle, "x"), host::ActionRefused);
    f.sle.set_enabled(true);
    f.set_visible(false);  // a hidden parent hides its controls
    EXPECT_THROW(host::type_and_leave(f.sle, "x"), host::ActionRefused);
    EXPECT_FALSE(f.cbx.checked());
    EXPECT_EQ(f.sle.text(), "");
    EXPECT_EQ(events, 0);
}

// Text goes "" to 张三 (modified), 张三 to 张三 (not modified), then 张三 to "" (modified), so the count
// is 2. A checkbox takes no typing.
TEST(TypeAndLeave, RaisesModifiedOnlyWhenTheTextChanged) {
    Form f;
    int modified = 0;
    f.sle.on_modified = [&] { ++modified; };
    host::type_and_leave(f.sle, "张三");
    host::type_and_leave(f.sle, "张三");
    host::type_and_leave(f.sle, "");
    EXPECT_EQ(modified, 2);
    EXPECT_THROW(host::type_and_leave(f.cbx, "x"), host::ActionRefused);
}

// The event receives a 1-based index, so ">=", the second entry, gives 2. An unknown entry is
// refused and the selection stays as it was. Selecting index 0 empties the text.
TEST(Pick, SelectsTheEntryThenRaisesSelectionChanged) {
    Form f;
    f.ddlb.additem("<");
    f.ddlb.additem(">=");
    int index = 0;
    f.ddlb.on_selectionchanged = [&](int i) { index = i; };
    host::pick(f.ddlb, ">=");
    EXPECT_EQ(f.ddlb.text(), ">=");
    EXPECT_EQ(index, 2);
    EXPECT_THROW(host::pick(f.ddlb, ">"), host::ActionRefused);
    EXPECT_EQ(f.ddlb.text(), ">=");
    f.ddlb.selectitem(0);
    EXPECT_EQ(f.ddlb.text(), "");
}

TEST(ScriptWrites, RaiseNoEvent) {
    Form f;
    int events = 0;
    // The casts give the braced list one element type, which its deduction requires.
    for (host::ButtonControl* b :
         {static_cast<host::ButtonControl*>(&f.cbx), static_cast<host::ButtonControl*>(&f.rb_1)})
        b->on_clicked = [&] { ++events; };
    f.sle.on_modified = [&] { ++events; };
    f.ddlb.on_selectionchanged = [&](int) { ++events; };
    // Only input controls carry `on_getfocus`, so they are picked out with `dynamic_cast`.
    for (host::Control* c : f.controls()) {
        if (auto* input = dynamic_cast<host::InputControl*>(c)) {
            input->on_getfocus = [&] { ++events; };
        }
    }
    f.ddlb.additem("a");
    f.cbx.set_checked(true);
    f.rb_1.set_checked(true);
    f.sle.set_text("x");
    f.ddlb.selectitem(1);
    f.ddlb.set_text("a");
    EXPECT_EQ(events, 0);
    EXPECT_EQ(f.ddlb.text(), "a");
}

// The event asks for a control index the form lacks. The resulting error never leaves `click`, and
// the handler gets a message naming the index.
TEST(EventBoundary, AScriptErrorIsReportedAndGoesNoFurther) {
    Form f;
    std::string reported;
    host::set_script_error_handler([&](const std::string& m) { reported = m; });
    f.cbx.on_clicked = [&] { (void)f.control(99); };
    EXPECT_NO_THROW(host::click(f.cbx));
    EXPECT_NE(reported.find("99"), std::string::npos);
    // The handler is global state, so it is cleared here to keep later tests from reporting into a
    // dead string.
    host::set_script_error_handler(nullptr);
}

TEST(EventBoundary, WithoutAHandlerTheFrontEndIsToldOfTheScriptError) {
    struct Told final : host::Frontend {
        void script_error(std::string_view text) override { errors.emplace_back(text); }
        std::vector<std::string> errors;
    } told;
    host::set_frontend(&told);
    Form f;
    f.cbx.on_clicked = [&] { (void)f.control(99); };
    EXPECT_NO_THROW(host::click(f.cbx));
    // Cleared before the assertions below, so a failing `ASSERT` cannot leave the global front end
    // pointing at this local object.
    host::set_frontend(nullptr);
    ASSERT_EQ(told.errors.size(), 1U);
    EXPECT_NE(told.errors[0].find("99"), std::string::npos) << told.errors[0];
}

}  // namespace

// Focus: what a person's actions raise, in order, on a list, an edit and a checkbox.
struct FocusForm : host::UserObject {
    // Each input control logs its focus changes under its own name, so one shared log shows the
    // order across controls.
    FocusForm() : host::UserObject(nullptr, "form") {
        lb.additem("a");
        lb.additem("b");
        for (host::InputControl* c :
             {static_cast<host::InputControl*>(&lb), static_cast<host::InputControl*>(&sle),
              static_cast<host::InputControl*>(&cbx)}) {
            // `c` is captured by value, so each lambda logs its own control.
            c->on_getfocus = [this, c] { log.push_back(c->name() + ".getfocus"); };
            c->on_losefocus = [this, c] { log.push_back(c->name() + ".losefocus"); };
        }
        lb.on_selectionchanged = [this](int i) {
            log.push_back("lb.selectionchanged " + std::to_string(i));
        };
        sle.on_modified = [this] { log.push_back("sle.modified " + sle.text()); };
        cbx.on_clicked = [this] { log.push_back("cbx.clicked"); };
    }
    // Returns the log and empties it, so each step compares only the events it raised.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    host::ListBox lb{this, "lb"};
    host::SingleLineEdit sle{this, "sle"};
    host::CheckBox cbx{this, "cbx"};
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// `modified` is held back until the edit loses the focus and is raised before `losefocus`.
// Focusing or clicking a control that already has the focus raises nothing.
TEST(Focus, EveryActionMovesTheFocusFirstAndGetfocusOnlyWhenGained) {
    FocusForm f;
    const struct {
        const char* what;
        std::function<void()> act;
        Log expected;
    } steps[] = {
        {"pick in the list",
         [&] { host::pick(f.lb, "b"); },
         {"lb.getfocus", "lb.selectionchanged 2"}},
        {"second pick, list has the focus",
         [&] { host::pick_index(f.lb, 1); },
         {"lb.selectionchanged 1"}},
        {"second click into the list", [&] { host::click(f.lb); }, {}},
        {"typing", [&] { host::type(f.sle, "张三"); }, {"lb.losefocus", "sle.getfocus"}},
        {"click back into the list",
         [&] { host::click(f.lb); },
         {"sle.modified 张三", "sle.losefocus", "lb.getfocus"}},
        {"typing the same text",
         [&] { host::type(f.sle, "张三"); },
         {"lb.losefocus", "sle.getfocus"}},
        {"clicking the box",
         [&] { host::click(f.cbx); },
         {"sle.losefocus", "cbx.getfocus", "cbx.clicked"}},
        {"focus on the list", [&] { host::focus(f.lb); }, {"cbx.losefocus", "lb.getfocus"}},
        {"focus again", [&] { host::focus(f.lb); }, {}},
    };
    for (const auto& step : steps) {
        // Labels any failure with the step that caused it.
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(f.take(), step.expected);
    }
    EXPECT_EQ(f.focus_owner(), &f.lb);
}

// Enter raises `modified` only once per change. The comparison is against the text the edit held
// when it gained the focus, so typing back to that text raises nothing. `leave` sets the owner to
// nullptr.
TEST(Focus, ModifiedOnLeaveOrEnterOnlyWhenTheTextChangedSinceTheFocusCame) {
    FocusForm f;
    host::type(f.sle, "a");
    EXPECT_EQ(f.take(), (Log{"sle.getfocus"}));
    host::press_enter(f.sle);
    host::press_enter(f.sle);  // nothing new since the last Enter
    EXPECT_EQ(f.take(), (Log{"sle.modified a"}));
    host::leave(f.sle);
    EXPECT_EQ(f.take(), (Log{"sle.losefocus"}));
    EXPECT_EQ(f.focus_owner(), nullptr);
    host::type(f.sle, "b");
    host::type(f.sle, "a");  // typed back to what it held when it gained the focus
    host::leave(f.sle);
    EXPECT_EQ(f.take(), (Log{"sle.getfocus", "sle.losefocus"}));
    host::type_and_leave(f.sle, "c");
    EXPECT_EQ(f.take(), (Log{"sle.getfocus", "sle.modified c", "sle.losefocus"}));
    // Only the edit that has the focus can be left or take Enter.
    EXPECT_THROW(host::leave(f.sle), host::ActionRefused);
    EXPECT_THROW(host::press_enter(f.sle), host::ActionRefused);
    EXPECT_THROW(host::focus(f), host::ActionRefused);  // a user object takes no focus
    EXPECT_TRUE(f.take().empty());
}

// Destroying the focus owner clears the top's owner, so the top never keeps a dangling pointer.
TEST(Focus, ADestroyedFocusOwnerLeavesNoFocusBehind) {
    host::UserObject top{nullptr, "top"};
    {
        host::SingleLineEdit sle{&top, "sle"};
        host::type(sle, "x");
        EXPECT_EQ(top.focus_owner(), &sle);
    }
    EXPECT_EQ(top.focus_owner(), nullptr);
}

// `raise_event` returns the script's result. A `RuntimeError` goes to the error handler and yields
// 0, and an empty function also yields 0.
TEST(EventBoundary, EventsCarryArgumentsAndResultsAndAFailedScriptGivesTheDefault) {
    // The shape of a grid's clicked event: a row in, a value out.
    std::function<long(long)> on_clicked = [](long row) { return row < 1 ? 2L : 0L; };
    EXPECT_EQ(host::raise_event(on_clicked, 0L), 2);
    EXPECT_EQ(host::raise_event(on_clicked, 3L), 0);
    std::string reported;
    host::set_script_error_handler([&](const std::string& m) { reported = m; });
    on_clicked = [](long) -> long { throw host::RuntimeError("row gone"); };
    EXPECT_EQ(host::raise_event(on_clicked, 1L), 0);
    EXPECT_EQ(reported, "row gone");
    host::set_script_error_handler(nullptr);
    EXPECT_EQ(host::raise_event(std::function<long(long)>{}, 1L), 0);  // no script
}
