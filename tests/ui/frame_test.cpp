/*
 * Checks the main frame and the layers beneath it without a full application running. The first
 * cases cover the frame's menus, its search sheets (each made once, then raised again), its status
 * bar texts, and how a failed or noisy database open reaches the clerk as a message box. Menu
 * entries are looked up by their caption with accelerator marks removed by plain(), so the checks
 * read the words a person sees. Later cases go straight to the database layer, the Chinese
 * document font and the unit-to-pixel scale. The PostgreSQL case runs only when TRQ05_TEST_PG is
 * set, and it drops the schema it creates.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>

#include "app/database.h"
#include "app/demo_data.h"
#include "app/globals.h"
#include "app/schema.h"
#include "host/db/connection.h"
#include "ui/fonts.h"
#include "ui/main_frame.h"
#include "ui/scale.h"

namespace {

// A menu text as a person reads it: without the accelerator "(&X)" and the "&" marks.
QString plain(QString text) {
    // The parenthesised accelerator goes first, then every remaining '&'. For example, "文件(&F)"
    // becomes "文件", and "&Open" becomes "Open".
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    return text.remove(QLatin1Char('&'));
}

TEST(Frame, MenusHoldTheirEntries) {
    ui::MainFrame frame;
    // Both the order of the menus and the order of their entries are checked exactly. Separators
    // are skipped when the entries are gathered.
    const std::vector<std::pair<QString, QStringList>> expected{
        {"文件", {"打开数据库…", "导入…", "退出"}},
        {"查询", {"职工基本信息查询", "配偶基本信息查询"}},
        {"窗口", {"层叠", "平铺", "全部关闭", "恢复默认列宽"}},
        {"帮助", {"关于"}},
    };
    const auto menus = frame.menuBar()->actions();
    // Exactly four top-level menus, no more and no fewer.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QAction* menu = menus[static_cast<qsizetype>(i)];
        EXPECT_EQ(plain(menu->text()), expected[i].first);
        QStringList entries;
        for (const QAction* a : menu->menu()->actions()) {
            if (!a->isSeparator()) entries << plain(a->text());
        }
        EXPECT_EQ(entries, expected[i].second) << expected[i].first.toStdString();
    }
}

// Searches every menu's entries by plain caption and returns the first match, or nullptr when no
// menu holds the text.
QAction* entry(ui::MainFrame& frame, const QString& text) {
    for (QAction* menu : frame.menuBar()->actions()) {
        for (QAction* a : menu->menu()->actions()) {
            if (plain(a->text()) == text) return a;
        }
    }
    return nullptr;
}

TEST(Frame, ASearchOpensOnceAsASheetAndComesToTheFront) {
    ui::MainFrame frame;
    frame.show();
    int made = 0;
    // Each maker counts the widgets it builds, so the count shows whether a menu trigger made a
    // new sheet or reused the open one. The title pointer refers to a string literal, which lasts
    // for the whole run.
    const auto maker = [&made](const char* title) {
        return [&made, title] {
            ++made;
            auto* w = new QWidget;
            w->setWindowTitle(QString::fromUtf8(title));
            return w;
        };
    };
    frame.set_search_maker(ui::MainFrame::Search::employee, maker("职工基本信息查询"));
    frame.set_search_maker(ui::MainFrame::Search::spouse, maker("配偶基本信息查询"));

    entry(frame, "职工基本信息查询")->trigger();
    entry(frame, "配偶基本信息查询")->trigger();
    // Two different searches make two sheets, and the one opened last is active.
    ASSERT_EQ(made, 2);
    EXPECT_EQ(frame.workspace()->activeSubWindow()->windowTitle(), "配偶基本信息查询");

    // Triggering the employee entry a second time must not call its maker again. It only brings
    // the existing sheet to the front.
    entry(frame, "职工基本信息查询")->trigger();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(frame.workspace()->subWindowList().size(), 2);
    EXPECT_EQ(frame.workspace()->activeSubWindow()->windowTitle(), "职工基本信息查询");

    entry(frame, "全部关闭")->trigger();
    // Closed sub-windows are deleted later. The posted deletions are run before the list is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.workspace()->subWindowList().isEmpty());
}

TEST(Frame, StatusBarNamesDatabaseRowsAndProgress) {
    ui::MainFrame frame;
    EXPECT_EQ(frame.database_text(), "未打开数据库");
    EXPECT_EQ(frame.row_count_text(), "");
    EXPECT_FALSE(frame.progress_shown());
    frame.set_database_name("demo.sqlite");
    frame.set_row_count(5000);
    EXPECT_EQ(frame.row_count_text(), "行数：5000");
    // While progress is shown, the row text reports the rows read so far (1200) instead of the
    // total set before (5000). Clearing the progress and the count empties it again.
    frame.set_progress(1200, 5000);
    EXPECT_EQ(frame.database_text(), "数据库：demo.sqlite");
    EXPECT_EQ(frame.row_count_text(), "正在读取：1200 行");
    EXPECT_TRUE(frame.progress_shown());
    frame.clear_progress();
    frame.set_row_count(std::nullopt);
    EXPECT_FALSE(frame.progress_shown());
    EXPECT_EQ(frame.row_count_text(), "");
}

TEST(Frame, ADatabaseThatCannotBeOpenedIsReportedWithItsReason) {
    ui::MainFrame frame;
    frame.set_database_name("old.sqlite");
    // open_database can be swapped out. An empty string means success; any other text is the
    // reason, and it appears as the box's informative text.
    frame.open_database = [](const QString&) { return QStringLiteral("file is not a database"); };
    EXPECT_FALSE(frame.open_database_file("/tmp/x.sqlite"));
    auto* box = frame.findChild<QMessageBox*>("database_error");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("/tmp/x.sqlite"));
    EXPECT_EQ(box->informativeText(), "file is not a database");
    EXPECT_EQ(frame.database_text(), "数据库：old.sqlite") << "the database in use stays";

    frame.open_database = [](const QString&) { return QString{}; };
    EXPECT_TRUE(frame.open_database_file("/tmp/y.sqlite"));
    // On success, the status bar names the path that was passed to open_database_file.
    EXPECT_EQ(frame.database_text(), "数据库：/tmp/y.sqlite");
}

// Connected as a superuser (the test server's own user), the desktop shows the warning the
// runner prints.
TEST(Database, ASuperusersConnectionIsWarnedOfOnTheDesktop) {
    const char* pg = std::getenv("TRQ05_TEST_PG");
    if (pg == nullptr || *pg == '\0') GTEST_SKIP() << "TRQ05_TEST_PG is not set";
    // A schema named after the process id keeps parallel runs apart. The search_path in the
    // connection options makes the app's tables land in that schema.
    const std::string schema = "trq05_ui_su_" + std::to_string(::getpid());
    const std::string in_schema = std::string{pg} + " options='-csearch_path=" + schema + "'";
    host::db::open_postgresql(pg)->execute("CREATE SCHEMA " + schema);
    app::create_schema(*host::db::open_postgresql(in_schema));
    const auto opened = app::open_database(app::postgresql_database(in_schema));
    // No problem is expected. The superuser warning arrives as a notice, not as a failure to open.
    EXPECT_EQ(opened.problem, "");
    ui::MainFrame frame;
    frame.report_database_notice(QString::fromStdString(opened.notice));
    auto* box = frame.findChild<QMessageBox*>("database_notice");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("superuser")) << box->text().toStdString();
    // The app's connection is closed before the schema it uses is dropped.
    app::sqlca.disconnect();
    host::db::open_postgresql(pg)->execute("DROP SCHEMA " + schema + " CASCADE");
    // No notice, no dialog.
    ui::MainFrame quiet;
    quiet.report_database_notice({});
    EXPECT_EQ(quiet.findChild<QMessageBox*>("database_notice"), nullptr);
}

TEST(Database, ConnectsToADemoFileAndGivesTheReasonOtherwise) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("trq05_ui_db_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto good = dir / "demo.sqlite";
    {
        // The connection is scoped, so it is closed before open_database reopens the same file.
        auto conn = host::db::open_sqlite(good.string());
        app::DemoOptions d;
        d.records = 3;
        app::generate_demo(*conn, d);
    }
    const auto junk = dir / "junk.sqlite";
    std::ofstream(junk) << "this is no database, only words; more words to pass the header\n";

    // The desktop tells the same clerk's words as the runner, not the library's text.
    const auto missing = (dir / "missing.sqlite").string();
    // Each failed open leaves sqlca disconnected, and trying a missing path does not create the
    // file.
    EXPECT_EQ(app::open_database(app::sqlite_database(missing)).problem,
              "there is no database file " + missing + " (trq05 demo --db " + missing +
                  " makes one with demo records)");
    EXPECT_FALSE(app::sqlca.connected());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));
    EXPECT_EQ(app::open_database(app::sqlite_database(junk.string())).problem,
              junk.string() + " is not a database file");
    EXPECT_FALSE(app::sqlca.connected());
    const auto empty = dir / "empty.sqlite";
    (void)host::db::open_sqlite(empty.string());  // a database without the employee table
    // The reason names the employee table that the empty database lacks.
    EXPECT_NE(
        app::open_database(app::sqlite_database(empty.string())).problem.find("t_05_baseinfo_old"),
        std::string::npos);
    EXPECT_FALSE(app::sqlca.connected());
    EXPECT_EQ(app::open_database(app::sqlite_database(good.string())).problem, "");
    EXPECT_TRUE(app::sqlca.connected());
    app::sqlca.disconnect();
    // The display name replaces the password's value with an ellipsis and keeps the other
    // key=value pairs as given.
    EXPECT_EQ(app::postgresql_database("host=x password=secret dbname=y").display_name,
              "PostgreSQL host=x password=… dbname=y");
    std::filesystem::remove_all(dir);
}

TEST(Fonts, TheDocumentedFontIsDrawnInAChineseFace) {
    // The resolved family must support Simplified Chinese. QFontInfo then confirms that the
    // document font really resolves to that family rather than to a fallback.
    const QString family = ui::resolve_font_family();
    ASSERT_FALSE(family.isEmpty());
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
        << family.toStdString();
    const QFont f = ui::document_font();
    EXPECT_EQ(f.pointSize(), 9);
    EXPECT_EQ(QFontInfo(f).family(), family);
    // Weight 700 comes back as Qt's Bold.
    EXPECT_EQ(ui::document_font(9, 700).weight(), QFont::Bold);
}

TEST(Scale, TheSearchWindowFitsASmallScreenInsideTheFrame) {
    // By these numbers, 3662 units make 1062 pixels, a ratio of about 0.29. So 2140 units are
    // about 620 pixels, and with 110 pixels of bars that fits a 768-pixel-high screen.
    const ui::Scale s;
    // The frame's title, menu and status bars and the sheet's title bar take about 110 pixels.
    EXPECT_LE(s.to_px(2140) + 110, 768);
    EXPECT_LE(s.to_px(3662) + 40, 1366);
    EXPECT_EQ(s.to_px(3662), 1062);
    // One pixel spans about 3.4 units, so converting units to pixels and back may land a unit or
    // two away. These values must come back within 2.
    for (int units : {0, 23, 76, 92, 568, 3662}) {
        EXPECT_LE(std::abs(s.to_units(s.to_px(units)) - units), 2) << units;
    }
}

}  // namespace
