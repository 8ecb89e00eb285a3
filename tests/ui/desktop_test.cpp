// The desktop program driven as a person drives it: real widgets on the off-screen platform,
// the search window drawn from the runtime's window over a small demo database.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/app_windows.h"
#include "app/database.h"
#include "app/demo_database.h"
#include "app/globals.h"
#include "host/controls.h"
#include "host/datagrid.h"
#include "host/db/connection.h"
#include "host/errors.h"
#include "search_sheet_fixture.h"
#include "ui/desktop.h"
#include "ui/desktop_frontend.h"
#include "ui/edit_form.h"
#include "ui/edit_sheet.h"
#include "ui/grid_view.h"
#include "ui/main_frame.h"
#include "ui/print_preview.h"
#include "ui/window_sheet.h"

namespace {

namespace fs = std::filesystem;

// One folder is shared by the whole suite, holding the demo database and the files the tests
// write.
fs::path scratch() {
    return ui_test::scratch_folder("desktop");
}

class Desktop : public ui_test::SearchSheetTest {
  protected:
    // The 3000-row demo is built once per suite; every test opens the same file.
    static void SetUpTestSuite() { ui_test::make_demo(scratch(), 3000); }
    static void TearDownTestSuite() { fs::remove_all(scratch()); }
    static fs::path db_path() { return scratch() / "demo.sqlite"; }

    void SetUp() override {
        // An empty problem text means the database opened.
        ASSERT_EQ(app::open_database(app::sqlite_database(db_path().string())).problem, "");
        desktop = std::make_unique<ui::Desktop>();
        desktop->frame().resize(1200, 800);
        desktop->frame().show();
        ASSERT_NE(desktop->open_search(QStringLiteral("w_05_search_jbxx")), nullptr);
        // The search window just opened is the active sheet, and the visible<> lookups and result
        // accessors work inside it.
        sheet = desktop->active_sheet();
        ASSERT_NE(sheet, nullptr);
    }

    long count_in_database(const std::string& where) const {
        // Asks the database directly, so the expected count does not depend on the window under
        // test. `where` is pasted into the SQL as it stands.
        auto rows = app::sqlca.connection()->select(
            "SELECT count(*) FROM t_05_baseinfo_old WHERE " + where);
        std::vector<host::db::Value> out;
        EXPECT_EQ(rows->fetch(out, 1), 1U);
        return static_cast<long>(std::get<std::int64_t>(out.at(0)));
    }
    // 张 typed into the name edit with 使用通配符 ticked, Enter, then 查找.
    void find_names_starting_with_zhang() {
        QLineEdit* name = visible<QLineEdit>("sle_value");
        ASSERT_NE(name, nullptr);
        // The wildcard box is ticked before typing. Enter then commits the name, so 查找 searches
        // with a condition of names containing 张.
        QTest::mouseClick(visible<QCheckBox>("cbx_like"), Qt::LeftButton);
        name->setFocus();
        ui_test::type_through_input_method(name, QStringLiteral("张"));
        QTest::keyClick(name, Qt::Key_Return);
        QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);
    }
};

TEST_F(Desktop, FindByNameFillsTheTableAndItsCounts) {
    find_names_starting_with_zhang();
    // The LIKE pattern '张%' matches the rows the table must show, since every row is also checked
    // to start with 张.
    const long expected = count_in_database("姓名 LIKE '张%'");
    ASSERT_GT(expected, 0);
    QTableView* table = result_table();
    EXPECT_EQ(table->model()->rowCount(), expected);
    // Column 0 is 分类编号, so the name sits in section 1.
    const int name_section = 1;  // 分类编号, 姓名, …
    EXPECT_EQ(table->model()->headerData(name_section, Qt::Horizontal).toString(), "姓名");
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        ASSERT_TRUE(table->model()->index(r, name_section).data().toString().startsWith("张"));
    }
    auto* view = dynamic_cast<ui::GridView*>(ui::ControlView::of(result_grid(), sheet));
    ASSERT_NE(view, nullptr);
    // The totals row holds a label and the row count.
    EXPECT_EQ(view->totals(), (QStringList{"合 计：", QString::number(expected)}));
    EXPECT_EQ(desktop->frame().row_count_text(), QStringLiteral("行数：%1").arg(expected));
    // Alternate rows: the first white, the second light blue.
    EXPECT_EQ(table->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(),
              QColor(216, 233, 250));
}

TEST_F(Desktop, ACaptionClickSortsAndShowsTheIndicator) {
    find_names_starting_with_zhang();
    QTableView* table = result_table();
    QHeaderView* header = table->horizontalHeader();
    const int id_section = 2;  // 身份证号
    for (const auto order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        // The click lands 5 pixels inside the section, so it hits 身份证号 and not the border of the
        // column before it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(id_section) + 5, 5));
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), id_section);
        EXPECT_EQ(header->sortIndicatorOrder(), order);
        const QString first = table->model()->index(0, id_section).data().toString();
        const QString last =
            table->model()->index(table->model()->rowCount() - 1, id_section).data().toString();
        // An ascending sort puts the smaller value first. A descending one must not, so there
        // first ≥ last.
        EXPECT_EQ(order == Qt::AscendingOrder, first < last) << first.toStdString();
    }
}

TEST_F(Desktop, ADoubleClickedRowOpensItsRecordInASheet) {
    find_names_starting_with_zhang();
    QTableView* table = result_table();
    // Qt row 1 is the runtime's row 2, which both the opened record and getrow are checked
    // against.
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ui::EditSheet* edit = nullptr;
    for (QMdiSubWindow* s : desktop->frame().workspace()->subWindowList()) {
        // The last EditSheet among the sub-windows is taken.
        if (auto* e = dynamic_cast<ui::EditSheet*>(s->widget())) edit = e;
    }
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->field_text(QStringLiteral("编号")).toStdString(),
              result_grid().getitemstring(2, "编号").value_or("?"));
    EXPECT_EQ(result_grid().getrow(), 2);
}

TEST_F(Desktop, TheKeyboardWalksTheDocumentedTabOrder) {
    // From the item list into the visible panel's edit (its wildcard box is skipped), then
    // 查找; Alt+F presses it.
    QWidget* list = sheet->findChild<QWidget*>(QStringLiteral("lb_item"));
    ASSERT_NE(list, nullptr);
    list->setFocus();
    // Tab is sent to whatever holds the focus at that moment, so each step follows the real focus
    // chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), visible<QLineEdit>("sle_value"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), visible<QPushButton>("cb_find"));

    // The yellow face of the buttons.
    EXPECT_TRUE(visible<QPushButton>("cb_find")->styleSheet().contains("#ffe680"));
    EXPECT_EQ(visible<QPushButton>("cb_find")->toolTip(), QStringLiteral("按条件查找数据"));
}

TEST_F(Desktop, AnEditedRecordSavedWithCtrlSShowsInTheResultRow) {
    find_names_starting_with_zhang();
    QTableView* table = result_table();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                       table->visualRect(table->model()->index(0, 1)).center());
    ui::EditSheet* edit = nullptr;
    for (QMdiSubWindow* s : desktop->frame().workspace()->subWindowList()) {
        if (auto* e = dynamic_cast<ui::EditSheet*>(s->widget())) edit = e;
    }
    ASSERT_NE(edit, nullptr);
    QLineEdit* phone = edit->form().input("联系电话");
    ASSERT_NE(phone, nullptr);
    phone->setFocus();
    phone->selectAll();
    QTest::keyClicks(phone, "13800000000");
    QTest::keySequence(edit->form().window(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // The record's 编号 comes from grid row 1, which is the row edited (Qt row 0).
    const std::string number = result_grid().getitemstring(1, "编号").value_or("?");
    auto rows = app::sqlca.connection()->select(
        "SELECT 联系电话 FROM t_05_baseinfo_old WHERE 编号 = '" + number + "'");
    std::vector<host::db::Value> out;
    ASSERT_EQ(rows->fetch(out, 1), 1u);
    EXPECT_EQ(std::get<std::string>(out.at(0)), "13800000000");

    // A name changed and saved shows in the grid's row at once.
    QLineEdit* name = edit->form().input("姓名");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Zhang Test");
    QTest::keySequence(edit->form().window(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Column 1 is 姓名; the grid row changes without a new search.
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), QStringLiteral("Zhang Test"));  // 姓名
}

TEST_F(Desktop, PrintShowsThePreviewOnceAndDrawsItAgainForEachHandOver) {
    find_names_starting_with_zhang();
    QTest::mouseClick(visible<QPushButton>("cb_print"), Qt::LeftButton);
    ui::PrintPreview* preview = desktop->print_preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    QTest::mouseClick(visible<QPushButton>("cb_print"), Qt::LeftButton);
    // A second press returns the same preview rather than opening another.
    EXPECT_EQ(desktop->print_preview(), preview);
    const fs::path pdf = scratch() / "rows.pdf";
    EXPECT_TRUE(preview->export_pdf(QString::fromStdString(pdf.string())));
    EXPECT_TRUE(fs::exists(pdf));
    preview->close();
    // Processing events lets the close finish, after which the print-setup window is no longer
    // valid.
    QCoreApplication::processEvents();
    EXPECT_FALSE(app::global::w_05_print_setup.is_valid());
}

TEST_F(Desktop, SaveAsWritesTheRowsToTheChosenFile) {
    find_names_starting_with_zhang();
    const fs::path file = scratch() / "rows.csv";
    // Replacing the dialog with a fixed choice lets the save run without a person.
    desktop->frontend().save_dialog = [&]() -> std::optional<host::SaveChoice> {
        return host::SaveChoice{file, "csv"};
    };
    QTest::mouseClick(visible<QPushButton>("cb_saveas"), Qt::LeftButton);
    std::ifstream in{file};
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("姓名"), std::string::npos) << line;
    long rows = 0;
    while (std::getline(in, line)) rows += line.empty() ? 0 : 1;
    EXPECT_EQ(rows, result_table()->model()->rowCount());
}

// A script that fails at the event boundary is told to the clerk in a message box, and the
// window goes on working.
TEST_F(Desktop, AScriptErrorReachesTheClerkInAMessage) {
    std::vector<std::pair<QString, QString>> shown;
    desktop->frontend().show_message = [&](const QString& title, const QString& text) {
        shown.emplace_back(title, text);
    };
    auto& find = dynamic_cast<host::ButtonControl&>(*sheet->window()->find_control("cb_find"));
    // The script is kept so that it can be restored, which proves the window still works after the
    // error.
    auto script = find.on_clicked;
    find.on_clicked = [] { throw host::RuntimeError("Null object reference: a test's fault"); };
    QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].first, QStringLiteral("程序错误"));
    EXPECT_TRUE(shown[0].second.contains(QStringLiteral("Null object reference: a test's fault")))
        << shown[0].second.toStdString();
    find.on_clicked = script;
    find_names_starting_with_zhang();
    EXPECT_GT(result_table()->model()->rowCount(), 0);
}

// The format list has a fixed order, and xlsx is last.
TEST(SaveFormats, TheDialogsFormatsAndSuffixes) {
    QStringList formats;
    for (const auto& f : ui::save_formats()) formats << QString::fromLatin1(f.format);
    EXPECT_EQ(formats,
              (QStringList{"csv-excel", "csv", "csv-gbk", "csv-records", "txt", "html", "xlsx"}));
    const auto& xlsx = ui::save_formats().back();
    EXPECT_EQ(ui::with_suffix("/tmp/a", xlsx), "/tmp/a.xlsx");
    // An existing suffix is kept whatever its case.
    EXPECT_EQ(ui::with_suffix("/tmp/a.XLSX", xlsx), "/tmp/a.XLSX");
}

TEST_F(Desktop, CancelStopsARetrieveAndKeepsTheRowsRead) {
    // Small batches make the retrieve insert rows several times, so the cancel can come between
    // batches.
    result_grid().engine().set_batch_size(50);
    QTableView* table = result_table();
    bool clicked = false;
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, table, [&] {
        // The flag limits the cancel click to the first insertion.
        if (clicked) return;
        clicked = true;
        EXPECT_TRUE(desktop->frame().progress_shown());
        QTest::mouseClick(desktop->frame().cancel_button(), Qt::LeftButton);
    });
    QTest::mouseClick(visible<QPushButton>("cb_refresh"), Qt::LeftButton);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(result_grid().retrieve_cancelled());
    EXPECT_GT(table->model()->rowCount(), 0);
    // Fewer than the 3000 demo rows proves the retrieve stopped early.
    EXPECT_LT(table->model()->rowCount(), 3000);
    EXPECT_FALSE(desktop->frame().progress_shown());
    EXPECT_FALSE(desktop->frontend().retrieving());
}

TEST_F(Desktop, TheCloseButtonOfTheWindowTakesItsSheetAway) {
    QTest::mouseClick(visible<QPushButton>("cb_exit"), Qt::LeftButton);
    // The sub-window is removed only after the click returns, so the test waits up to two seconds
    // for it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return desktop->frame().workspace()->subWindowList().isEmpty(); }, 2000));
    // The application no longer lists a sheet of the main window.
    EXPECT_TRUE(host::application().sheets_of(*app::global::w_main.get()).empty());
}

}  // namespace
