// The desktop's edit form and print preview, offscreen: input goes through the form to the
// record window and the database.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "app/app_windows.h"
#include "app/demo_data.h"
#include "app/schema.h"
#include "host/datagrid.h"
#include "host/user_actions.h"
#include "support/sqlca_backend.h"
#include "ui/edit_form.h"
#include "ui/print_preview.h"
#include "windows/search_window.h"

namespace {

// Before each case, a fresh demo database of 60 records is built, the main window and the employee
// search window are opened, and then Qt forms are driven on top of those host windows. One
// offscreen QApplication serves the whole suite, because Qt allows only one per process and no
// widget may exist before it.
class Forms : public trq05_test::SqlcaBackendTest {
  protected:
    static void SetUpTestSuite() {
        // argc and argv are static because QApplication keeps referring to them for as long as it
        // lives.
        static int argc = 3;
        static char a0[] = "forms_test", a1[] = "-platform", a2[] = "offscreen";
        static char* argv[] = {a0, a1, a2, nullptr};
        s_app = new QApplication(argc, argv);
    }
    // Ended here rather than at exit, where Qt's own objects may already be gone.
    static void TearDownTestSuite() {
        // Widgets queued with deleteLater are destroyed here, while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete s_app;
        s_app = nullptr;
    }
    static inline QApplication* s_app = nullptr;
    void SetUp() override {
        SqlcaBackendTest::SetUp();
        // The steps run in this order: schema, demo rows, connection, main window, then the search
        // window, which needs all the earlier ones in place.
        app::create_schema(db());
        app::DemoOptions o;
        // Sixty rows give the grid far more than the three rows these cases index into.
        o.records = 60;
        app::generate_demo(db(), o);
        connect_sqlca();
        host::application().open(app::global::w_main);
        m_search = windows::open_search_window("w_05_search_jbxx");
        ASSERT_NE(m_search, nullptr);
    }
    void TearDown() override {
        host::application().close_all();
        SqlcaBackendTest::TearDown();
    }
    host::DataGrid& grid() {
        // dynamic_cast on a reference throws std::bad_cast when the control is not a DataGrid, so
        // the wrong control type fails the case at once.
        return dynamic_cast<host::DataGrid&>(*m_search->find_control("dw_result"));
    }
    host::Window* m_search = nullptr;
};

TEST_P(Forms, EditAFieldAndPressCtrlSToSaveItIntoTheGrid) {
    // Double-clicking row 2 opens that record's edit window, which is then reached through its
    // global handle.
    host::double_click_row(grid(), 2);
    auto& w = *app::global::w_05_zginfo_edit_new;
    const std::string record = w.record_number();
    // Made with new and never deleted here. The form goes away together with the record window
    // when close_record succeeds, and that deletion is flushed at the end of the case.
    auto* form = new ui::EditForm(w);
    form->show();
    form->activateWindow();
    // Activation is awaited because the key click below goes to the form by way of the focus it
    // holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_NE(form->windowTitle().toStdString().find(record), std::string::npos);
    QLineEdit* name = form->input("姓名");
    ASSERT_NE(name, nullptr);
    // The number field keys the database row, and the form makes it read-only.
    EXPECT_TRUE(form->input("编号")->isReadOnly());
    name->setFocus();
    name->selectAll();
    name->insert(QStringLiteral("李四"));  // as an input method commits the characters
    // Ctrl+S saves through the form. The checks below follow the new name to the host window's
    // field, its modified flag, row 2 of the search grid, and the table row keyed by the record
    // number.
    QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);

    EXPECT_EQ(w.field_control("姓名")->text(), "李四");
    EXPECT_FALSE(w.wf_modified());
    EXPECT_EQ(grid().getitemstring(2, "姓名").value_or(""), "李四");
    const host::db::Value key{record};
    // The key is bound as a parameter. The span of one value matches the single placeholder.
    auto rs = db().select("SELECT 姓名 FROM t_05_baseinfo_old WHERE 编号 = ?", {&key, 1});
    std::vector<host::db::Value> row;
    // Exactly one row has to come back, which also proves that the key matched.
    ASSERT_EQ(rs->fetch(row, 1), 1u);
    EXPECT_EQ(row[0], host::db::Value{std::string{"李四"}});

    form->close_record();  // nothing unsaved: the window closes, the form with it
    EXPECT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(Forms, TheHistoryButtonShowsTheRecordsChangesNewestFirst) {
    // Two saves in a row leave two history entries, newest first. Row 0 holds the change from the
    // first new name to the second, and row 1's old value (column 3) is the name the record had
    // when it was opened.
    host::double_click_row(grid(), 2);
    auto& w = *app::global::w_05_zginfo_edit_new;
    auto* form = new ui::EditForm(w);
    form->show();
    QLineEdit* name = form->input("姓名");
    const QString old_name = name->text();
    for (const char* next : {"李四", "王五"}) {
        name->setText(QString::fromUtf8(next));
        form->save();
    }
    auto* button = form->findChild<QPushButton*>(QStringLiteral("cb_history"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* table = form->findChild<QTableWidget*>(QStringLiteral("history_table"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("姓名"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("李四"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("王五"));
    EXPECT_EQ(table->item(1, 3)->text(), old_name);
    form->close_record();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(Forms, ThePreviewExportsEveryPage) {
    // The print button opens the print set-up window, and the preview is built on its global
    // handle.
    host::click(*m_search->find_control("cb_print"));
    auto& setup = *app::global::w_05_print_setup;
    ui::PrintPreview preview(setup);
    // The process id in the file name keeps test runs that happen at the same time from writing
    // the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("trq05_forms_" + std::to_string(::getpid()) + ".pdf");
    ASSERT_TRUE(preview.export_pdf(QString::fromStdString(path.string())));
    // More than 1000 bytes shows that pages were written; it does not count them.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::filesystem::remove(path);
}

TEST_P(Forms, ThePreviewsChoicesGoToThePrintSetUpWindow) {
    host::click(*m_search->find_control("cb_print"));
    auto& setup = *app::global::w_05_print_setup;
    ui::PrintPreview preview(setup);
    auto* paper = preview.findChild<QComboBox*>(QStringLiteral("paper"));
    auto* orientation = preview.findChild<QComboBox*>(QStringLiteral("orientation"));
    auto* arrangement = preview.findChild<QComboBox*>(QStringLiteral("arrangement"));
    auto* columns = preview.findChild<QToolButton*>(QStringLiteral("columns"));
    ASSERT_TRUE(paper && orientation && arrangement && columns && columns->menu());

    // findText gives -1 when B5 is not listed. That clears the selection, and the paper check
    // below then fails.
    paper->setCurrentIndex(paper->findText(QStringLiteral("B5")));
    // Index 1 of the orientation and arrangement combos is expected to mean portrait and split. A
    // combo change goes straight into the set-up window, with no apply step.
    orientation->setCurrentIndex(1);
    arrangement->setCurrentIndex(1);
    EXPECT_EQ(setup.page_setup().paper, print::Paper::b5);
    EXPECT_EQ(setup.page_setup().orientation, print::Orientation::portrait);
    EXPECT_EQ(setup.arrangement(), print::Arrangement::split);

    // The chooser lists the list's visible columns, every one ticked; unticking one leaves it
    // out of the print.
    const auto actions = columns->menu()->actions();
    // One menu action per column of the set-up window, in equal number.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(setup.columns().size()));
    QAction* address = nullptr;
    for (QAction* a : actions) {
        EXPECT_TRUE(a->isChecked());
        if (a->text() == QStringLiteral("家庭住址")) address = a;
    }
    ASSERT_NE(address, nullptr);
    // trigger() flips a checkable action, so a second trigger puts the column back.
    address->trigger();
    for (const auto& c : setup.columns()) EXPECT_EQ(c.printed, c.name != "家庭住址") << c.name;
    address->trigger();
    for (const auto& c : setup.columns()) EXPECT_TRUE(c.printed) << c.name;
}

// The parameterised cases are run against the sqlite backend only.
TRQ05_ONE_BACKEND(Forms, sqlite);

}  // namespace
