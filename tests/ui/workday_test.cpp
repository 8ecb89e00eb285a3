// A clerk's working day on the desktop, driven through the widgets on the off-screen platform:
// ending the program with unsaved edits, conditions that must not fall silent, opening another
// database, cancelling a long read, files the program writes.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include "app/app_windows.h"
#include "app/demo_database.h"
#include "app/globals.h"
#include "host/datagrid.h"
#include "host/db/connection.h"
#include "search_sheet_fixture.h"
#include "ui/control_view.h"
#include "ui/database.h"
#include "ui/desktop.h"
#include "ui/desktop_frontend.h"
#include "ui/drafts.h"
#include "ui/edit_form.h"
#include "ui/edit_sheet.h"
#include "ui/grid_view.h"
#include "ui/main_frame.h"
#include "ui/print_preview.h"
#include "ui/window_sheet.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
    return ui_test::scratch_folder("workday");
}

class Workday : public ui_test::SearchSheetTest {
  protected:
    static void SetUpTestSuite() { ui_test::make_demo(scratch(), 2000); }
    static void TearDownTestSuite() { fs::remove_all(scratch()); }
    static fs::path db_path() { return scratch() / "demo.sqlite"; }

    void SetUp() override { start(); }
    // The program started on the demo database with the employee search open.
    void start() {
        desktop.reset();
        ASSERT_EQ(ui::connect_database(ui::sqlite_database(db_path().string())), "");
        desktop = std::make_unique<ui::Desktop>();
        desktop->frame().resize(1200, 800);
        desktop->frame().set_database_name(QString::fromStdString(db_path().string()));
        desktop->frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop->frame()));
        desktop->frontend().ask_question = [this](const QString&, const QString& text,
                                                  const QString&, const QString&, const QString&) {
            questions << text;
            return answer;
        };
        desktop->frontend().show_message = [this](const QString&, const QString& text) {
            messages << text;
        };
        ASSERT_NE(desktop->open_search(QStringLiteral("w_05_search_jbxx")), nullptr);
        sheet = desktop->active_sheet();
        ASSERT_NE(sheet, nullptr);
    }

    ui::EditSheet* edit_sheet() const {
        for (QMdiSubWindow* s : desktop->frame().workspace()->subWindowList()) {
            if (auto* e = dynamic_cast<ui::EditSheet*>(s->widget())) return e;
        }
        return nullptr;
    }
    std::string stored(const std::string& number, const char* column) const {
        auto rows = app::sqlca.connection()->select(std::string{"SELECT "} + column +
                                                    " FROM t_05_baseinfo_old WHERE 编号 = '" +
                                                    number + "'");
        std::vector<host::db::Value> out;
        EXPECT_EQ(rows->fetch(out, 1), 1u);
        const auto* s = std::get_if<std::string>(&out.at(0));
        return s != nullptr ? *s : std::string{};
    }
    // Double-clicks the first result row and types into 家庭住址 without leaving the field.
    // Returns the record number.
    std::string type_an_address_and_stay(const QString& address) {
        QTableView* table = result_table();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                           table->visualRect(table->model()->index(0, 1)).center());
        ui::EditSheet* edit = edit_sheet();
        EXPECT_NE(edit, nullptr);
        if (edit == nullptr) return {};
        QLineEdit* field = edit->form().input("家庭住址");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, address);
        return edit->field_text(QStringLiteral("编号")).toStdString();
    }

    QStringList questions;
    QStringList messages;
    host::Answer answer = host::Answer::cancel;
};

// Every way of ending the program asks about a typed, unsaved change first; 取消 keeps the
// program, the form and the text; 放弃 ends it and the database keeps the record as it was.
TEST_F(Workday, EveryWayOfEndingAsksAboutAnUnsavedEdit) {
    struct Way {
        const char* name;
        std::function<void(ui::MainFrame&)> end;
    };
    const Way ways[] = {
        {"menu 退出",
         [](ui::MainFrame& f) {
             for (QAction* a : f.menuBar()->findChildren<QAction*>()) {
                 if (a->text().startsWith(QStringLiteral("退出"))) return a->trigger();
             }
             ADD_FAILURE() << "no 退出";
         }},
        {"Ctrl+Q",
         [](ui::MainFrame& f) { QTest::keySequence(&f, QKeySequence(Qt::CTRL | Qt::Key_Q)); }},
        {"frame close box", [](ui::MainFrame& f) { f.close(); }},
        {"window manager", [](ui::MainFrame& f) { f.windowHandle()->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        start();
        const std::string number = type_an_address_and_stay(QStringLiteral("Xingfu Road 8"));
        const std::string before = stored(number, "家庭住址");
        questions.clear();
        answer = host::Answer::cancel;
        way.end(desktop->frame());
        QCoreApplication::processEvents();
        ASSERT_EQ(questions.size(), 1) << "nothing asked";
        EXPECT_TRUE(questions[0].contains(QStringLiteral("未保存的修改")));
        EXPECT_TRUE(desktop->frame().isVisible());
        ASSERT_NE(edit_sheet(), nullptr);
        EXPECT_EQ(edit_sheet()->field_text(QStringLiteral("家庭住址")),
                  QStringLiteral("Xingfu Road 8"));

        answer = host::Answer::no;
        way.end(desktop->frame());
        QCoreApplication::processEvents();
        EXPECT_FALSE(desktop->frame().isVisible());
        EXPECT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());
        EXPECT_EQ(stored(number, "家庭住址"), before);
    }
}

// 保存 in the question writes the typed text before the program ends.
TEST_F(Workday, SaveInTheQuitQuestionWritesTheTypedText) {
    const std::string number = type_an_address_and_stay(QStringLiteral("Heping Street 3"));
    answer = host::Answer::yes;
    QTest::keySequence(&desktop->frame(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(desktop->frame().isVisible());
    EXPECT_EQ(stored(number, "家庭住址"), "Heping Street 3");
}

// Esc in the edit form closes it as 关闭 does: asking first.
TEST_F(Workday, EscClosesTheEditFormAfterAsking) {
    type_an_address_and_stay(QStringLiteral("Changan Street 1"));
    answer = host::Answer::cancel;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(questions.size(), 1);
    ASSERT_NE(edit_sheet(), nullptr);
    answer = host::Answer::no;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit_sheet() == nullptr; }, 2000));
}

// SIGTERM asks nothing: the typed change is kept as a draft, which the next start offers back
// with the record reopened and the change typed in, still unsaved.
TEST_F(Workday, SigtermKeepsADraftTheNextStartOffersBack) {
    const QString draft = QString::fromStdString((scratch() / "draft.json").string());
    const QString database = desktop->frame().database_name();
    const std::string number = type_an_address_and_stay(QStringLiteral("Jiefang Road 99"));
    const std::string before = stored(number, "家庭住址");
    bool ended = false;
    ui::on_termination([&] {
        EXPECT_TRUE(ui::keep_draft(*desktop, draft, database));
        ended = true;
    });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_TRUE(questions.isEmpty());
    ui::on_termination(nullptr);

    start();  // the next start
    EXPECT_EQ(stored(number, "家庭住址"), before);
    // Another database: not offered, kept for later.
    EXPECT_FALSE(ui::offer_draft(draft, QStringLiteral("/elsewhere.sqlite")));
    EXPECT_TRUE(questions.isEmpty());
    // 以后再说 keeps it; 恢复 reopens the record with the change.
    answer = host::Answer::cancel;
    EXPECT_FALSE(ui::offer_draft(draft, database));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QString::fromStdString(number)));
    EXPECT_TRUE(questions[0].contains(QStringLiteral("家庭住址")));
    answer = host::Answer::yes;
    EXPECT_TRUE(ui::offer_draft(draft, database));
    ASSERT_NE(edit_sheet(), nullptr);
    EXPECT_EQ(edit_sheet()->field_text(QStringLiteral("编号")).toStdString(), number);
    EXPECT_EQ(edit_sheet()->field_text(QStringLiteral("家庭住址")),
              QStringLiteral("Jiefang Road 99"));
    EXPECT_TRUE(app::global::w_05_zginfo_edit_new->wf_modified());
    EXPECT_FALSE(fs::exists(draft.toStdString())) << "offered once";
    EXPECT_EQ(stored(number, "家庭住址"), before);
}

// A file that is not a database is reported, and the program stays on the database it had:
// the status bar still names it and 查找 still finds rows.
TEST_F(Workday, AFailedOpenKeepsTheDatabaseInUse) {
    const QString before = desktop->frame().database_text();
    const fs::path not_a_database = scratch() / "notes.sqlite";
    {
        std::ofstream out{not_a_database};
        out << "这不是数据库\n";
    }
    EXPECT_FALSE(desktop->frame().open_database_file(QString::fromStdString(not_a_database)));
    auto* box = desktop->frame().findChild<QMessageBox*>(QStringLiteral("database_error"));
    ASSERT_NE(box, nullptr);
    box->close();
    EXPECT_EQ(desktop->frame().database_text(), before);
    EXPECT_TRUE(app::sqlca.connected());
    QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(result_table()->model()->rowCount(), 2000);
}

// The status bar's 取消, clicked with the mouse through the window as the display delivers it,
// stops a long read; the list then says that it is incomplete where the count stands, until
// the next query.
TEST_F(Workday, TheMouseCancelsAReadAndTheCountSaysSo) {
    result_grid().engine().set_batch_size(50);
    ui::MainFrame& frame = desktop->frame();
    QTableView* table = result_table();
    bool clicked = false;
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, table, [&] {
        if (clicked) return;
        clicked = true;
        QPushButton* cancel = frame.cancel_button();
        ASSERT_TRUE(cancel->isVisible());
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {},
                          cancel->mapTo(&frame, cancel->rect().center()));
    });
    QTest::mouseClick(visible<QPushButton>("cb_refresh"), Qt::LeftButton);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(result_grid().retrieve_cancelled());
    const long rows = result_grid().rowcount();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 2000);
    const QString said = QStringLiteral("已取消：只读取了 %1 行").arg(rows);
    EXPECT_EQ(frame.row_count_text(), said);
    auto* view = dynamic_cast<ui::GridView*>(ui::ControlView::of(result_grid(), sheet));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->totals().contains(said)) << view->totals().join('|').toStdString();
    // It stands while the clerk looks around, and goes with the next query.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(2, 1)).center());
    EXPECT_EQ(frame.row_count_text(), said);
    QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);
    EXPECT_EQ(frame.row_count_text(), QStringLiteral("行数：2000"));
    EXPECT_FALSE(view->totals().join('|').contains(QStringLiteral("已取消")));
}

// The Cancel button stays where it is whatever the width of the count beside it.
TEST_F(Workday, TheCancelButtonStaysPutAsTheCountGrows) {
    ui::MainFrame& frame = desktop->frame();
    int x = -1;
    for (const long rows : {0L, 7L, 1234567L, 290000000L}) {
        frame.set_progress(rows);
        QCoreApplication::processEvents();
        const int now = frame.cancel_button()->mapTo(&frame, QPoint{}).x();
        if (x >= 0) {
            EXPECT_EQ(now, x) << rows;
        }
        x = now;
    }
    frame.clear_progress();
}

// While rows arrive the first of them are painted and the status bar counts them; the count of
// the last search is not shown meanwhile.
TEST_F(Workday, RowsShowWhileTheRestArriveWithARunningCount) {
    QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);
    ASSERT_EQ(desktop->frame().row_count_text(), QStringLiteral("行数：2000"));
    result_grid().engine().set_batch_size(100);
    QTableView* table = result_table();

    struct Painted final : QObject {
        QTableView* table;
        int with_rows = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && table->model()->rowCount() > 0) ++with_rows;
            return false;
        }
    } painted;
    painted.table = table;
    table->viewport()->installEventFilter(&painted);
    QStringList counts;
    int painted_before_the_end = 0;
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, table, [&] {
        counts << desktop->frame().row_count_text();
        painted_before_the_end = painted.with_rows;
    });
    // Clicked as the display delivers a person's click: through the window.
    QPushButton* refresh = visible<QPushButton>("cb_refresh");
    QTest::mouseClick(desktop->frame().windowHandle(), Qt::LeftButton, {},
                      refresh->mapTo(&desktop->frame(), refresh->rect().center()));
    table->viewport()->removeEventFilter(&painted);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_FALSE(counts.contains(QStringLiteral("行数：2000"))) << "the old count stood";
    EXPECT_TRUE(counts.last().startsWith(QStringLiteral("正在读取：")))
        << counts.last().toStdString();
    EXPECT_GT(painted_before_the_end, 0) << "no rows painted before the read ended";
    EXPECT_EQ(desktop->frame().row_count_text(), QStringLiteral("行数：2000"));
}

// Saved lists and PDFs get the permissions the user's umask gives any new file (a colleague on
// a shared folder reads them); a file saved over keeps its own.
TEST_F(Workday, SavedFilesAndPdfsGetTheUmasksPermissions) {
    const mode_t old_mask = ::umask(022);
    const auto mode_of = [](const fs::path& p) {
        return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask);
    };
    QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);
    for (const char* format : {"csv", "xlsx", "html"}) {
        const fs::path file = scratch() / (std::string{"rows."} + format);
        desktop->frontend().save_dialog = [&]() -> std::optional<host::SaveChoice> {
            return host::SaveChoice{file, format};
        };
        QTest::mouseClick(visible<QPushButton>("cb_saveas"), Qt::LeftButton);
        ASSERT_TRUE(fs::exists(file)) << format;
        EXPECT_EQ(mode_of(file), 0644u) << format;
    }
    // Saved over a file of its own permissions: they stay.
    const fs::path kept = scratch() / "rows.csv";
    fs::permissions(kept, static_cast<fs::perms>(0640));
    desktop->frontend().save_dialog = [&]() -> std::optional<host::SaveChoice> {
        return host::SaveChoice{kept, "csv"};
    };
    QTest::mouseClick(visible<QPushButton>("cb_saveas"), Qt::LeftButton);
    EXPECT_EQ(mode_of(kept), 0640u);

    QTest::mouseClick(visible<QPushButton>("cb_print"), Qt::LeftButton);
    ASSERT_NE(desktop->print_preview(), nullptr);
    const fs::path pdf = scratch() / "rows.pdf";
    ASSERT_TRUE(desktop->print_preview()->export_pdf(QString::fromStdString(pdf.string())));
    EXPECT_EQ(mode_of(pdf), 0644u);
    desktop->print_preview()->close();
    ::umask(old_mask);
}

// Keyboard only: the sheet opens with the focus in the item list; Tab to the name, type it,
// Enter commits it and finds; the rows are there; from the grid Tab leads on and round to the
// item list.
TEST_F(Workday, KeyboardOnlyFindsANameAndTabsOutOfTheGrid) {
    QWidget* list = sheet->findChild<QWidget*>(QStringLiteral("lb_item"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list)
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QLineEdit* name = visible<QLineEdit>("sle_value");
    ASSERT_EQ(QApplication::focusWidget(), name);
    ui_test::type_through_input_method(name, QStringLiteral("张"));
    QTest::keyClick(name, Qt::Key_Return);
    const long expected = [&] {
        auto rows = app::sqlca.connection()->select(
            "SELECT count(*) FROM t_05_baseinfo_old WHERE 姓名 = '张'");
        std::vector<host::db::Value> out;
        (void)rows->fetch(out, 1);
        return static_cast<long>(std::get<std::int64_t>(out.at(0)));
    }();
    EXPECT_EQ(result_grid().rowcount(), expected);
    EXPECT_EQ(desktop->frame().row_count_text(),
              expected == 0 ? QStringLiteral("行数：0") : QStringLiteral("行数：%1").arg(expected));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), name)
        << "Enter keeps the focus in the field, not in "
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();

    // Into the grid, then Tab leaves it and comes round to the item list.
    QTableView* table = result_table();
    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), table);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table) << "Tab stays in the grid";
    bool reached = false;
    for (int i = 0; i < 20 && !reached; ++i) {
        reached = QApplication::focusWidget() == list;
        if (!reached) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_TRUE(reached);
}

// Enter on a focused button presses it; Alt+F presses 查找(F) while the sheet is active, not
// the 文件 menu; F10 opens the menus.
TEST_F(Workday, EnterOnAButtonAndTheSheetsAcceleratorsWin) {
    QPushButton* refresh = visible<QPushButton>("cb_refresh");
    QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);
    const auto sent_before = result_grid().rowcount();
    ASSERT_GT(sent_before, 0);
    // Narrow the list with a name, then Enter on 刷新 shows every record again.
    QLineEdit* name = visible<QLineEdit>("sle_value");
    name->setFocus();
    ui_test::type_through_input_method(name, QStringLiteral("张"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_LT(result_grid().rowcount(), 2000);
    refresh->setFocus();
    QTest::keyClick(refresh, Qt::Key_Return);
    EXPECT_EQ(result_grid().rowcount(), 2000);

    // 刷新 emptied the panel. The name typed again and Alt+F: it is searched, no menu opens.
    name->setFocus();
    ui_test::type_through_input_method(name, QStringLiteral("张"));
    QTest::keyClick(name, Qt::Key_F, Qt::AltModifier);
    EXPECT_LT(result_grid().rowcount(), 2000);
    EXPECT_EQ(desktop->frame().menuBar()->activeAction(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    ASSERT_NE(desktop->frame().menuBar()->activeAction(), nullptr);
    EXPECT_TRUE(
        desktop->frame().menuBar()->activeAction()->text().startsWith(QStringLiteral("文件")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// Delete on a row of 查找项目 removes that condition and empties its panel.
TEST_F(Workday, DeleteOnAChosenConditionRemovesIt) {
    QLineEdit* name = visible<QLineEdit>("sle_value");
    name->setFocus();
    ui_test::type_through_input_method(name, QStringLiteral("张"));
    QTest::keyClick(name, Qt::Key_Return);
    auto* items = sheet->findChild<QWidget*>(QStringLiteral("dw_item"))
                      ->findChild<QTableView*>(QStringLiteral("table"));
    ASSERT_EQ(items->model()->rowCount(), 1);
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                      items->visualRect(items->model()->index(0, 0)).center());
    QTest::keyClick(items, Qt::Key_Delete);
    EXPECT_EQ(items->model()->rowCount(), 0);
    EXPECT_EQ(visible<QLineEdit>("sle_value")->text(), QString{});
}

// The status bar says what happened: a search without rows, a list saved, a PDF exported, a
// record saved.
TEST_F(Workday, TheStatusBarSaysWhatHappened) {
    ui::MainFrame& frame = desktop->frame();
    QLineEdit* name = visible<QLineEdit>("sle_value");
    name->setFocus();
    QTest::keyClicks(name, "nobody at all");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(result_grid().rowcount(), 0);
    EXPECT_EQ(frame.status_text(), QStringLiteral("没有符合条件的记录"));

    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(result_grid().rowcount(), 2000);
    EXPECT_EQ(frame.status_text(), QString{}) << "the next search clears the word";
    const fs::path file = scratch() / "said.csv";
    desktop->frontend().save_dialog = [&]() -> std::optional<host::SaveChoice> {
        return host::SaveChoice{file, "csv"};
    };
    QTest::mouseClick(visible<QPushButton>("cb_saveas"), Qt::LeftButton);
    EXPECT_EQ(frame.status_text(),
              QStringLiteral("已另存 2000 行到 %1").arg(QString::fromStdString(file.string())));

    QTest::mouseClick(visible<QPushButton>("cb_print"), Qt::LeftButton);
    ASSERT_NE(desktop->print_preview(), nullptr);
    const QString pdf = QString::fromStdString((scratch() / "said.pdf").string());
    ASSERT_TRUE(desktop->print_preview()->export_pdf(pdf));
    EXPECT_TRUE(frame.status_text().startsWith(QStringLiteral("已导出 ")));
    EXPECT_TRUE(frame.status_text().endsWith(QStringLiteral(" 页到 ") + pdf));
    desktop->print_preview()->close();
    QCoreApplication::processEvents();

    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    type_an_address_and_stay(QStringLiteral("Said Road 1"));
    QTest::keySequence(&frame, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(frame.status_text(), QStringLiteral("已保存"));
}

// The save dialog proposes the window's title and today's date, and remembers the folder and
// the format of the last save.
TEST_F(Workday, TheSaveDialogProposesANameAndRemembersFolderAndFormat) {
    const QString title = QStringLiteral("职工基本信息查询");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    auto first = desktop->frontend().make_save_dialog(title);
    ASSERT_EQ(first->selectedFiles().size(), 1);
    EXPECT_TRUE(first->selectedFiles().front().endsWith(title + "-" + today + ".csv"))
        << first->selectedFiles().front().toStdString();

    const QString folder = QString::fromStdString(scratch().string());
    // The person picks Excel (the name follows) and another folder.
    first->selectNameFilter(QStringLiteral("Excel 工作簿 (*.xlsx)"));
    emit first->filterSelected(QStringLiteral("Excel 工作簿 (*.xlsx)"));
    EXPECT_TRUE(first->selectedFiles().front().endsWith(title + "-" + today + ".xlsx"))
        << first->selectedFiles().front().toStdString();
    first->selectFile(folder + "/" + title + "-" + today + ".xlsx");
    const auto chosen = desktop->frontend().chosen_in(*first);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->format, "xlsx");
    EXPECT_EQ(chosen->path.string(), (folder + "/" + title + "-" + today + ".xlsx").toStdString());

    auto second = desktop->frontend().make_save_dialog(title);
    EXPECT_EQ(second->directory().absolutePath(), folder);
    EXPECT_EQ(second->selectedNameFilter(), QStringLiteral("Excel 工作簿 (*.xlsx)"));
    EXPECT_TRUE(second->selectedFiles().front().endsWith(title + "-" + today + ".xlsx"));
}

// The frame and the print preview open within the screen's available area, whatever size they
// were designed at.
TEST_F(Workday, TheFrameAndThePreviewFitTheScreen) {
    ui::MainFrame& frame = desktop->frame();
    const QRect available = frame.screen()->availableGeometry();
    frame.resize(available.width() * 2, available.height() * 2);
    frame.fit_within_screen();
    EXPECT_TRUE(available.contains(frame.frameGeometry()))
        << frame.width() << "x" << frame.height();

    QTest::mouseClick(visible<QPushButton>("cb_print"), Qt::LeftButton);
    ui::PrintPreview* preview = desktop->print_preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(available.contains(preview->frameGeometry()))
        << preview->width() << "x" << preview->height();
    // On a 1366 × 768 screen every part of it can still be shown.
    EXPECT_LE(preview->minimumSizeHint().height(), 768 - 40);
    ui::fit_within(*preview, QRect(0, 0, 1366, 768));
    EXPECT_LE(preview->frameGeometry().bottom(), 767);
    preview->close();
}

// A column widened by dragging keeps its width for that list, also after the program starts
// again; 窗口→恢复默认列宽 gives the designed widths back.
TEST_F(Workday, ColumnWidthsAreKeptPerListAndReset) {
    QHeaderView* header = result_table()->horizontalHeader();
    const int designed = header->sectionSize(1);
    const int other = sheet->findChild<QWidget*>(QStringLiteral("dw_item"))
                          ->findChild<QTableView*>(QStringLiteral("table"))
                          ->horizontalHeader()
                          ->sectionSize(1);
    // A drag of the caption's edge.
    const int edge = header->sectionViewportPosition(1) + designed - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, 5));
    QTest::mouseMove(header->viewport(), QPoint(edge + 60, 5));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 60, 5));
    const int widened = header->sectionSize(1);
    ASSERT_GT(widened, designed);

    start();  // the next run
    header = result_table()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(1), widened);
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("dw_item"))
                  ->findChild<QTableView*>(QStringLiteral("table"))
                  ->horizontalHeader()
                  ->sectionSize(1),
              other)
        << "another list keeps its own";
    for (QAction* a : desktop->frame().menuBar()->findChildren<QAction*>()) {
        if (a->text().startsWith(QStringLiteral("恢复默认列宽"))) a->trigger();
    }
    EXPECT_EQ(header->sectionSize(1), designed);
    start();
    EXPECT_EQ(result_table()->horizontalHeader()->sectionSize(1), designed);
}

// 层叠 and 平铺 on a small frame leave the search window's buttons whole: the sheet keeps its
// designed size and the workspace scrolls.
TEST_F(Workday, CascadeAndTileKeepTheButtonsReachable) {
    ui::MainFrame& frame = desktop->frame();
    frame.resize(800, 600);
    QCoreApplication::processEvents();
    const QSize designed = sheet->minimumSize();
    for (const char* entry : {"层叠", "平铺"}) {
        SCOPED_TRACE(entry);
        for (QAction* a : frame.menuBar()->findChildren<QAction*>()) {
            if (a->text().startsWith(QString::fromUtf8(entry))) a->trigger();
        }
        QCoreApplication::processEvents();
        EXPECT_GE(sheet->width(), designed.width());
        EXPECT_GE(sheet->height(), designed.height());
        QPushButton* exit = visible<QPushButton>("cb_exit");
        ASSERT_NE(exit, nullptr);
        EXPECT_TRUE(sheet->rect().contains(QRect(exit->mapTo(sheet, QPoint{}), exit->size())));
        QScrollBar* bar = frame.workspace()->verticalScrollBar();
        EXPECT_TRUE(bar->isVisible() || frame.workspace()->horizontalScrollBar()->isVisible());
    }
}

// A search opened on a frame smaller than the sheet (a small screen, or a large scale factor)
// stands at the workspace's top left, so that its item list is not off to the left.
TEST_F(Workday, ASheetLargerThanTheFrameOpensAtTheTopLeft) {
    ui::MainFrame& frame = desktop->frame();
    frame.workspace()->closeAllSubWindows();
    frame.resize(560, 380);
    QCoreApplication::processEvents();
    for (const char* search : {"w_05_search_jbxx", "w_05_search_pojbxx"}) {
        SCOPED_TRACE(search);
        QMdiSubWindow* s = desktop->open_search(QString::fromLatin1(search));
        ASSERT_NE(s, nullptr);
        QCoreApplication::processEvents();
        EXPECT_GT(s->width(), frame.workspace()->viewport()->width());
        EXPECT_EQ(s->pos(), QPoint(0, 0));
        EXPECT_EQ(frame.workspace()->horizontalScrollBar()->minimum(), 0);
    }
}

// 产权证面积 ≥ 80 with 小于 picked on the second side and no number typed: the condition stays in
// 查找项目 and 查找 finds only those records, not every record.
TEST_F(Workday, AnAreaSideWithoutANumberDoesNotDropTheCondition) {
    auto* items = sheet->findChild<QListWidget*>(QStringLiteral("lb_item"));
    ASSERT_NE(items, nullptr);
    const auto found = items->findItems(QStringLiteral("产权证面积"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                      items->visualItemRect(found.front()).center());
    auto* first = visible<QComboBox>("ddlb_1");
    auto* second = visible<QComboBox>("ddlb_2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setFocus();
    for (int i = 0; i < 4; ++i) QTest::keyClick(first, Qt::Key_Down);
    ASSERT_EQ(first->currentText(), QStringLiteral(">="));
    QLineEdit* number = visible<QLineEdit>("em_1");
    number->setFocus();
    QTest::keyClicks(number, "80");
    second->setFocus();  // leaving the number hands it over
    QTest::keyClick(second, Qt::Key_Down);
    ASSERT_EQ(second->currentText(), QStringLiteral("<"));
    QTest::mouseClick(visible<QPushButton>("cb_find"), Qt::LeftButton);

    auto* chosen = sheet->findChild<QWidget*>(QStringLiteral("dw_item"))
                       ->findChild<QTableView*>(QStringLiteral("table"));
    ASSERT_EQ(chosen->model()->rowCount(), 1) << "the condition was dropped";
    EXPECT_EQ(chosen->model()->index(0, 1).data().toString(), QStringLiteral(">=80.00"));
    auto rows = app::sqlca.connection()->select(
        "SELECT count(*) FROM t_05_baseinfo_old WHERE 产权证面积 >= 80");
    std::vector<host::db::Value> out;
    ASSERT_EQ(rows->fetch(out, 1), 1u);
    const auto expected = static_cast<long>(std::get<std::int64_t>(out.at(0)));
    ASSERT_LT(expected, 2000);
    EXPECT_EQ(result_grid().rowcount(), expected);
}

// The print set-up chosen in the preview stands again the next time, also after a new start.
TEST_F(Workday, ThePrintSetUpIsRemembered) {
    const auto lists = [](ui::PrintPreview& p) {
        return std::pair{p.findChild<QComboBox*>(QStringLiteral("paper")),
                         p.findChild<QComboBox*>(QStringLiteral("orientation"))};
    };
    QTest::mouseClick(visible<QPushButton>("cb_print"), Qt::LeftButton);
    ui::PrintPreview* preview = desktop->print_preview();
    ASSERT_NE(preview, nullptr);
    auto [paper, orientation] = lists(*preview);
    ASSERT_NE(paper, nullptr);
    ASSERT_NE(orientation, nullptr);
    paper->setCurrentIndex(1);        // the second paper
    orientation->setCurrentIndex(1);  // 纵向
    const QString chosen = paper->currentText();
    preview->close();
    QCoreApplication::processEvents();

    start();
    QTest::mouseClick(visible<QPushButton>("cb_print"), Qt::LeftButton);
    preview = desktop->print_preview();
    ASSERT_NE(preview, nullptr);
    std::tie(paper, orientation) = lists(*preview);
    EXPECT_EQ(paper->currentText(), chosen);
    EXPECT_EQ(orientation->currentText(), QStringLiteral("纵向"));
    EXPECT_EQ(app::global::w_05_print_setup->page_setup().orientation,
              print::Orientation::portrait);
    paper->setCurrentIndex(0);
    orientation->setCurrentIndex(0);
    preview->close();
}

}  // namespace
