/*
 * Checks that the widgets drawn for runtime controls follow the model both ways. Geometry is
 * scaled from runtime units, and text and visibility are mirrored. Clicks, keys and input-method
 * text reach the model and the panel's condition, and a script's property writes reach the widgets
 * at once. The DrawnContainer fixture builds the employee search container, hands it to a
 * ModelHost window and waits for that window to be active; each of its tests first shows one panel
 * by tag. The free-standing tests instead draw a bare root with one control into a plain QWidget
 * through ControlView::create.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "criteria/containers.h"
#include "criteria/panel_fixture.h"
#include "host/controls.h"
#include "host/services.h"
#include "host/user_actions.h"
#include "search_sheet_fixture.h"
#include "ui/colours.h"
#include "ui/control_view.h"
#include "ui/model_host.h"

namespace {

using testing_support::condition;
using testing_support::Condition;
using testing_support::ctl;

using ui_test::type_through_input_method;

// The employee container drawn in a top-level widget, with one panel shown, as the search
// window shows it.
class DrawnContainer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bank panel reads its banks from a database; none is needed here.
        host::set_script_error_handler([](const std::string&) {});
        auto model = testing_support::make<criteria::uo_05_search_jbxx_all>();
        // The handler is cleared as soon as the container is built, so the silencing covers only
        // its construction.
        host::set_script_error_handler(nullptr);
        // Position and size are in runtime units; the host turns them into pixels with `scale`.
        model->move(795, 92);
        model->resize(722, 568);
        // The raw pointer is taken before the model moves into the host, which owns it from then
        // on. It is only valid until TearDown resets `top`.
        container = model.get();
        top = std::make_unique<ui::ModelHost>(std::move(model), scale);
        top->resize(1100, 700);
        top->show();
        // Focus and key events reach widgets only in the active window, so a test cannot go on
        // until it is active.
        QApplication::setActiveWindow(top.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(top.get()));
    }
    void TearDown() override { top.reset(); }

    // Hides every panel, then walks the container's controls by 1-based index, from 1 through
    // control_count. It shows and returns the first whose tag matches `item`, and throws if none
    // does.
    host::UserObject& show_panel(const char* item) {
        container->of_setobjectnotvisible();
        for (long i = 1; i <= static_cast<long>(container->control_count()); ++i) {
            if (container->panel(i).tag() == item) {
                container->panel(i).set_visible(true);
                return container->panel(i);
            }
        }
        throw std::runtime_error("no panel");
    }
    template <class W>
    W* widget(const host::Control& c) {
        // Null when the control has no view under `top`, or when its widget is not a W, because
        // qobject_cast returns null on a type mismatch.
        ui::ControlView* v = ui::ControlView::of(c, top.get());
        return v == nullptr ? nullptr : qobject_cast<W*>(v->widget());
    }

    // The host and the expected geometries use this same Scale, so the test computes the same
    // pixels the view does.
    ui::Scale scale;
    criteria::uo_05_search_jbxx_all* container = nullptr;
    std::unique_ptr<ui::ModelHost> top;
};

TEST_F(DrawnContainer, EveryControlStandsScaledWithItsTextAndVisibility) {
    host::UserObject& panel = show_panel("发放类别");
    const std::vector<const host::Control*> all{container, &panel, &ctl(panel, "st_2"),
                                                &ctl(panel, "rb_1"), &ctl(panel, "st_btrue")};
    for (const host::Control* c : all) {
        SCOPED_TRACE(c->name());
        ui::ControlView* v = ui::ControlView::of(*c, top.get());
        ASSERT_NE(v, nullptr);
        // Each coordinate is scaled separately, so the rectangle is to_px of x, y, width and
        // height, not the scaled corners.
        EXPECT_EQ(v->widget()->geometry(),
                  QRect(scale.to_px(c->x()), scale.to_px(c->y()), scale.to_px(c->width()),
                        scale.to_px(c->height())));
        EXPECT_EQ(v->widget()->isVisible(), c->shown());
    }
    EXPECT_EQ(widget<QLabel>(ctl(panel, "st_2"))->text(), "发放类别：");
    EXPECT_EQ(widget<QRadioButton>(ctl(panel, "rb_1"))->text(), "仅有一次性发放职工");
    // show_panel left this control hidden, so its widget must be hidden too.
    EXPECT_FALSE(widget<QWidget>(*container->find_control("uo_1"))->isVisible());
}

TEST_F(DrawnContainer, ClickingARadioButtonSetsThePanelsCondition) {
    host::UserObject& panel = show_panel("发放类别");
    auto* rb_1 = widget<QRadioButton>(ctl(panel, "rb_1"));
    auto* rb_2 = widget<QRadioButton>(ctl(panel, "rb_2"));
    QTest::mouseClick(rb_2, Qt::LeftButton);
    // A condition is display text, a where clause and a flag; the flag "1" marks it as set.
    EXPECT_EQ(condition(panel),
              (Condition{"仅有按月发放职工", "(领取补贴类别='NN' or 领取补贴类别='NW')", "1"}));
    EXPECT_TRUE(rb_2->isChecked());
    QTest::mouseClick(rb_1, Qt::LeftButton);
    EXPECT_EQ(condition(panel).display, "仅有一次性发放职工");
    // The runtime cleared the other button, and the widget followed the model.
    EXPECT_TRUE(rb_1->isChecked());
    EXPECT_FALSE(rb_2->isChecked());
}

TEST_F(DrawnContainer, TypedTextReachesTheModelWhenThePersonPressesEnterOrLeaves) {
    host::UserObject& panel = show_panel("姓名");
    host::Control& model_edit = ctl(panel, "sle_value");
    auto* edit = widget<QLineEdit>(model_edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    // Focus must be in the edit before typing, or the key and input-method events would land
    // elsewhere.
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Space);
    type_through_input_method(edit, QStringLiteral("张三"));
    // Text typed but not yet committed leaves both the model and the condition empty.
    EXPECT_EQ(condition(panel), (Condition{"", "", ""}));
    EXPECT_EQ(model_edit.text(), "");
    QTest::keyClick(edit, Qt::Key_Return);
    // The leading space from the Space key is kept as typed.
    EXPECT_EQ(model_edit.text(), " 张三");
    EXPECT_EQ(condition(panel).display, "等于张三");
    EXPECT_EQ(condition(panel).flag, "1");

    // Leaving the edit by a click on the wildcard box hands over the text first, then clicks.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    type_through_input_method(edit, QStringLiteral("李四"));
    EXPECT_EQ(model_edit.text(), " 张三");
    QTest::mouseClick(widget<QCheckBox>(ctl(panel, "cbx_like")), Qt::LeftButton);
    // Ctrl+A selected the old text, so the new text replaced it, leading space included.
    EXPECT_EQ(model_edit.text(), "李四");
    EXPECT_TRUE(static_cast<host::CheckBox&>(ctl(panel, "cbx_like")).checked());
    EXPECT_EQ(condition(panel).display, "包含李四");
}

TEST_F(DrawnContainer, APickedOperatorEnablesTheMaskedEditWhichShowsWhatTheMaskKept) {
    host::UserObject& panel = show_panel("产权证面积");
    auto* op = widget<QComboBox>(ctl(panel, "ddlb_1"));
    auto* em = widget<QLineEdit>(ctl(panel, "em_1"));
    EXPECT_FALSE(em->isEnabled());
    // The operator list holds six entries, and the masked edit stays disabled until one is picked.
    EXPECT_EQ(op->count(), 6);
    QTest::keyClick(op, Qt::Key_Down);
    // Down picks the first entry: Qt's row 0 is the runtime's index 1.
    EXPECT_EQ(static_cast<host::ListControl&>(ctl(panel, "ddlb_1")).selectedindex(), 1);
    EXPECT_EQ(op->currentText(), "<");
    EXPECT_TRUE(em->isEnabled());
    QTest::keyClicks(em, QStringLiteral("12.345x"));
    QTest::keyClick(em, Qt::Key_Enter);
    const std::string kept = ctl(panel, "em_1").text();
    // The mask drops part of the typed input, and the widget then shows exactly what the model
    // kept.
    EXPECT_NE(kept, "12.345x");
    EXPECT_EQ(em->text().toStdString(), kept);
    EXPECT_EQ(condition(panel).flag, "1");
}

TEST_F(DrawnContainer, AScriptsPropertyWriteShowsAtOnce) {
    host::UserObject& panel = show_panel("姓名");
    host::Control& edit = ctl(panel, "sle_value");
    host::Control& label = ctl(panel, "st_2");
    // Every write here is checked straight after it, with no event processing in between, so the
    // view must update synchronously.
    edit.set_text("李四");
    EXPECT_EQ(widget<QLineEdit>(edit)->text(), "李四");
    label.set_text("姓名（新）");
    EXPECT_EQ(widget<QLabel>(label)->text(), "姓名（新）");
    label.move(100, 200);
    // A move in runtime units lands at the scaled pixel position.
    EXPECT_EQ(widget<QLabel>(label)->pos(), QPoint(scale.to_px(100), scale.to_px(200)));
    label.set_backcolor(host::rgb(228, 240, 253));
    EXPECT_EQ(widget<QLabel>(label)->palette().color(QPalette::Window), QColor(228, 240, 253));
    edit.set_enabled(false);
    EXPECT_FALSE(widget<QLineEdit>(edit)->isEnabled());
    static_cast<host::CheckBox&>(ctl(panel, "cbx_like")).set_checked(true);
    EXPECT_TRUE(widget<QCheckBox>(ctl(panel, "cbx_like"))->isChecked());
    panel.set_visible(false);
    EXPECT_FALSE(widget<QLineEdit>(edit)->isVisible());
}

// A list box hears the person's focus before the picked entry, as the runtime orders them.
TEST(DrawnListBox, FocusThenSelection) {
    // A root with no parent, which ControlView::create draws into a plain QWidget.
    host::UserObject root{nullptr, "w"};
    root.resize(1000, 1000);
    host::ListBox lb{&root, "lb_item"};
    lb.move(50, 100);
    lb.resize(690, 536);
    for (const char* item : {"姓名", "房产证号", "工作单位"}) lb.additem(item);
    std::vector<std::string> events;
    lb.on_getfocus = [&] { events.push_back("getfocus"); };
    lb.on_selectionchanged = [&](int i) {
        events.push_back("selectionchanged " + std::to_string(i));
    };

    QWidget top;
    top.resize(400, 400);
    QLineEdit elsewhere(&top);  // holds the focus until the person clicks the list
    ui::ControlView::create(root, &top);
    top.show();
    QApplication::setActiveWindow(&top);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    auto* list = qobject_cast<QListWidget*>(ui::ControlView::of(lb, &top)->widget());
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // The click goes to the viewport at the centre of Qt row 1, which is the runtime's index 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(lb.selectedindex(), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"getfocus", "selectionchanged 2"}));
    lb.selectitem(3);
    // Selecting runtime item 3 from code moves the widget to Qt row 2.
    EXPECT_EQ(list->currentRow(), 2);
}

}  // namespace

namespace {

TEST(DrawnPictureButton, ClickedByMouseAndByItsAccelerator) {
    host::UserObject root{nullptr, "w"};
    root.resize(1000, 1000);
    host::PictureButton cb_find{&root, "cb_find"};
    cb_find.set_text("查找(&F)");
    cb_find.move(100, 80);
    cb_find.resize(320, 92);
    int clicks = 0;
    // The count shows how many clicks reached the model.
    cb_find.on_clicked = [&] { ++clicks; };

    QWidget top;
    top.resize(400, 400);
    ui::ControlView::create(root, &top);
    top.show();
    QApplication::setActiveWindow(&top);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    auto* button = ui::ControlView::of(cb_find, &top)->widget();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(&top, Qt::Key_F, Qt::AltModifier);
    // An accelerator presses the button for a moment, as a person sees it, and then clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 2; }, 2000));
    cb_find.set_enabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    // A disabled button ignores the mouse, so the count stays at two.
    EXPECT_EQ(clicks, 2);
}

TEST(Colours, RuntimeCodesBecomeScreenColours) {
    const QPalette p = QGuiApplication::palette();
    // Plain RGB values and integer codes map to that colour, and system codes map to the
    // application palette. Transparent, a missing code and -1 give no colour.
    const std::vector<std::pair<host::Colour, std::optional<QColor>>> cases{
        {host::rgb(228, 240, 253), QColor(228, 240, 253)},
        {16777215, QColor(255, 255, 255)},
        {0, QColor(0, 0, 0)},
        {host::colour_code::button_face, p.color(QPalette::Button)},
        {host::colour_code::window_text, p.color(QPalette::WindowText)},
        {host::colour_code::transparent, std::nullopt},
        {std::nullopt, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [code, colour] : cases) {
        // -2 labels the missing-code case in a failure message.
        EXPECT_EQ(ui::to_qcolor(code), colour) << (code ? *code : -2);
    }
}

}  // namespace
