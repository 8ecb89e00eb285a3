// 文件→连接服务器… and 最近打开, driven as a clerk drives them, against the throwaway PostgreSQL
// server of scripts/with-postgres (TRQ05_TEST_PG). A database of its own is made for the test
// and dropped afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "app/demo_database.h"
#include "app/globals.h"
#include "app/schema.h"
#include "host/db/connection.h"
#include "ui/database.h"
#include "ui/database_menu.h"
#include "ui/main_frame.h"
#include "ui/server_connection.h"
#include "ui/server_dialog.h"

namespace {

namespace fs = std::filesystem;

// The fixture needs an admin conninfo in TRQ05_TEST_PG. It makes a server database per process
// holding the program's schema, and a SQLite demo file, and it connects to that file, so each test
// starts from a file database that a failed server connection must leave in place.
class ServerDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* pg = std::getenv("TRQ05_TEST_PG");
        // Without the variable a local run is skipped, but a run with CI set fails, so a CI run
        // cannot pass without touching a server.
        if (pg == nullptr || *pg == '\0') {
            if (std::getenv("CI") != nullptr)
                FAIL() << "TRQ05_TEST_PG is not set: run the tests through scripts/with-postgres";
            GTEST_SKIP() << "TRQ05_TEST_PG is not set; run through scripts/with-postgres";
        }
        admin = pg;
        const auto parsed = ui::parse_conninfo(admin);
        ASSERT_TRUE(parsed);
        server = *parsed;
        // The process id in the name keeps runs that happen at the same time apart.
        server.dbname = "trq05_ui_" + std::to_string(::getpid());
        host::db::open_postgresql(admin)->execute("CREATE DATABASE " + server.dbname);
        // Set only once CREATE has succeeded, so TearDown drops only a database this test made.
        made_database = true;
        // The schema goes in through a second connection, built from the admin one with only
        // dbname replaced.
        app::create_schema(*host::db::open_postgresql(ui::conninfo(server)));

        dir = fs::temp_directory_path() / ("trq05-server-dialog-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        sqlite = (dir / "working.sqlite").string();
        app::DemoOptions o;
        o.records = 20;
        app::build_demo_database(sqlite, o);
        settings = QString::fromStdString((dir / "trq05.conf").string());
        // connect_database returns an empty string on success and the reason for failing
        // otherwise.
        ASSERT_EQ(ui::connect_database(ui::sqlite_database(sqlite)), "");
    }

    void TearDown() override {
        // The program's connection is closed first. WITH (FORCE) also ends other sessions, and IF
        // EXISTS covers the _empty database, which only one test makes.
        app::sqlca.disconnect();
        if (made_database) {
            const auto conn = host::db::open_postgresql(admin);
            for (const char* suffix : {"", "_empty"})
                conn->execute("DROP DATABASE IF EXISTS " + server.dbname + suffix +
                              " WITH (FORCE)");
        }
        // dir stays empty when SetUp stopped before making it.
        if (!dir.empty()) fs::remove_all(dir);
    }

    [[nodiscard]] std::string settings_text() const {
        std::ifstream in{settings.toStdString()};
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Selecting all and deleting clears what the field held before keys are typed one by one. The
    // ASSERT only returns from this helper, not from the test.
    static void type(ui::ServerDialog& d, const char* name, const std::string& text) {
        auto* field = d.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromStdString(text));
    }
    static void press(ui::ServerDialog& d, const char* name) {
        auto* button = d.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::string admin;
    ui::ServerConnection server;
    bool made_database = false;
    fs::path dir;
    std::string sqlite;
    QString settings;
};

TEST_F(ServerDialogTest, ConnectsFromTheFileMenuAndRemembersTheServerWithoutItsPassword) {
    ui::MainFrame frame;
    // The frame calls this hook to open a file; an empty returned text means it opened.
    frame.open_database = [](const QString& file) {
        return QString::fromStdString(
            ui::connect_database(ui::sqlite_database(file.toStdString())));
    };
    ui::DatabaseMenu databases{frame, settings};
    frame.show();
    frame.set_database_name(QString::fromStdString(sqlite));

    // The entries stand in the 文件 menu.
    QMenu* file = frame.menuBar()->actions().front()->menu();
    ASSERT_TRUE(file->actions().contains(databases.server_action()));
    ASSERT_TRUE(file->actions().contains(databases.recent_menu()->menuAction()));
    EXPECT_FALSE(databases.recent_menu()->isEnabled());  // nothing used yet

    databases.server_action()->trigger();
    // The dialog deletes itself once connected.
    const QPointer<ui::ServerDialog> dialog = frame.findChild<ui::ServerDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("连接服务器"));

    // A database that is not there: the test says so with the server's own words, and 连接
    // leaves the program where it was.
    type(*dialog, "server_host", server.host);
    type(*dialog, "server_port", server.port);
    type(*dialog, "server_dbname", "no_such_database");
    type(*dialog, "server_user", server.user);
    // 测试 only tries the server; its message holds the server's own error, which names the missing
    // database.
    press(*dialog, "server_test");
    EXPECT_TRUE(dialog->result_text().startsWith(QStringLiteral("无法连接服务器。\n")))
        << dialog->result_text().toStdString();
    EXPECT_TRUE(dialog->result_text().contains(QStringLiteral("no_such_database")))
        << dialog->result_text().toStdString();
    // A failed 连接 keeps the dialog open and the SQLite connection and title as they were.
    press(*dialog, "server_connect");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(
        dialog->result_text().startsWith(QStringLiteral("没有连接：程序仍使用原来的数据库。")))
        << dialog->result_text().toStdString();
    EXPECT_EQ(frame.database_text(),
              QStringLiteral("数据库：%1").arg(QString::fromStdString(sqlite)));
    ASSERT_TRUE(app::sqlca.connected());
    EXPECT_EQ(app::sqlca.params.dbms, host::ConnectParams::Dbms::sqlite);

    // The right database, with a password typed (the test server trusts local connections, so
    // it is not needed, but it must not be kept).
    type(*dialog, "server_dbname", server.dbname);
    type(*dialog, "server_password", "Geheim-Passw0rt");
    press(*dialog, "server_test");
    EXPECT_EQ(dialog->result_text(), QStringLiteral("连接成功：服务器可以使用。"));
    press(*dialog, "server_connect");
    // processEvents lets the dialog's deferred deletion run before its visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());

    const QString shown = frame.database_text();
    EXPECT_TRUE(shown.contains(QStringLiteral("PostgreSQL"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(server.host))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(server.dbname))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Geheim"))) << shown.toStdString();
    ASSERT_TRUE(app::sqlca.connected());
    EXPECT_EQ(app::sqlca.params.dbms, host::ConnectParams::Dbms::postgresql);

    // Remembered without the password, and offered under 最近打开.
    const std::string kept = settings_text();
    EXPECT_EQ(kept.find("Geheim"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("password"), std::string::npos) << kept;
    const auto recent = databases.recent();
    ASSERT_EQ(recent.size(), 1U);
    EXPECT_EQ(recent[0].kind, ui::RecentDatabase::Kind::server);
    // What is kept parses back equal to the server as set up: the typed password is gone and
    // everything else is kept.
    EXPECT_EQ(ui::parse_conninfo(recent[0].location), server);
    EXPECT_TRUE(databases.recent_menu()->isEnabled());
    EXPECT_TRUE(databases.recent_menu()->actions().front()->text().contains(
        QString::fromStdString(server.dbname)));

    // Back to the file through 打开数据库…'s path: noted first; then the server again from
    // the list, where libpq needs no password.
    ASSERT_TRUE(frame.open_database_file(QString::fromStdString(sqlite)));
    EXPECT_EQ(app::sqlca.params.dbms, host::ConnectParams::Dbms::sqlite);
    ASSERT_EQ(databases.recent().size(), 2U);
    EXPECT_EQ(databases.recent()[0], (ui::RecentDatabase{ui::RecentDatabase::Kind::file, sqlite}));
    QList<QAction*> entries = databases.recent_menu()->actions();
    ASSERT_GE(entries.size(), 2);
    // The entry reconnects from the stored conninfo without a password, which works only because
    // the test server needs none.
    entries[1]->trigger();
    EXPECT_EQ(app::sqlca.params.dbms, host::ConnectParams::Dbms::postgresql);
    EXPECT_TRUE(frame.database_text().contains(QString::fromStdString(server.dbname)));
    EXPECT_EQ(databases.recent()[0].kind, ui::RecentDatabase::Kind::server);

    // The next start opens the server, the last one used.
    ui::MainFrame next;
    ui::DatabaseMenu next_databases{next, settings};
    const auto last = next_databases.last_used();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->params.dbms, host::ConnectParams::Dbms::postgresql);
    EXPECT_EQ(ui::connect_database(*last), "");
}

// A database without the program's tables is refused with a message naming the employee table; the
// SQLite connection stays and nothing is noted.
TEST_F(ServerDialogTest, AServerWithoutTheEmployeeTableIsNotTakenOn) {
    ui::MainFrame frame;
    ui::DatabaseMenu databases{frame, settings};
    frame.set_database_name(QString::fromStdString(sqlite));
    ui::ServerConnection bare = server;
    bare.dbname = server.dbname + "_empty";
    host::db::open_postgresql(admin)->execute("CREATE DATABASE " + bare.dbname);
    EXPECT_TRUE(databases.connect_server(bare, {}).contains(QStringLiteral("没有职工基本信息表")));
    EXPECT_EQ(app::sqlca.params.dbms, host::ConnectParams::Dbms::sqlite);
    EXPECT_TRUE(app::sqlca.connected());
    EXPECT_TRUE(databases.recent().empty());
}

// The service file is written per test, and the dialog gets only the service name.
TEST_F(ServerDialogTest, AServiceOfTheServiceFileIsEnough) {
    // libpq reads the service file itself: the dialog's 服务 field alone names the server.
    const fs::path services = dir / "pg_service.conf";
    std::ofstream{services} << "[trq05_ui]\nhost=" << server.host << "\nport=" << server.port
                            << "\ndbname=" << server.dbname << "\nuser=" << server.user << "\n";
    // Set before the dialog connects, so libpq finds the file; it is unset again once connect has
    // been pressed.
    ASSERT_EQ(::setenv("PGSERVICEFILE", services.c_str(), 1), 0);
    ui::MainFrame frame;
    ui::DatabaseMenu databases{frame, settings};
    ui::ServerDialog* dialog = databases.ask_for_server();
    type(*dialog, "server_service", "trq05_ui");
    press(*dialog, "server_test");
    EXPECT_EQ(dialog->result_text(), QStringLiteral("连接成功：服务器可以使用。"));
    press(*dialog, "server_connect");
    ::unsetenv("PGSERVICEFILE");
    EXPECT_EQ(app::sqlca.params.dbms, host::ConnectParams::Dbms::postgresql);
    // The title shows the service as written, not the host or database it resolves to.
    EXPECT_EQ(frame.database_text(), QStringLiteral("数据库：PostgreSQL service=trq05_ui"));
    ASSERT_EQ(databases.recent().size(), 1U);
    EXPECT_EQ(databases.recent()[0].location, "service=trq05_ui");
}

// The list of files works without a server.
TEST(RecentMenu, FilesOpenedAreListedAndTheListCanBeCleared) {
    // Without a fixture this test makes and removes its own folder and closes the connection
    // itself.
    const fs::path dir =
        fs::temp_directory_path() / ("trq05-recent-menu-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string good = (dir / "good.sqlite").string();
    app::DemoOptions o;
    o.records = 5;
    app::build_demo_database(good, o);
    const std::string bad = (dir / "not-a-database.txt").string();
    std::ofstream{bad} << "just text\n";
    const QString settings = QString::fromStdString((dir / "trq05.conf").string());

    ui::MainFrame frame;
    ui::DatabaseMenu databases{frame, settings};
    EXPECT_TRUE(frame.open_database_file(QString::fromStdString(good)));
    // A text file fails to open and is not noted, so only the good file is in the list.
    EXPECT_FALSE(frame.open_database_file(QString::fromStdString(bad)));
    ASSERT_EQ(databases.recent().size(), 1U);  // only what opened
    EXPECT_EQ(databases.recent()[0].location, good);
    const QList<QAction*> entries = databases.recent_menu()->actions();
    ASSERT_EQ(entries.size(), 3);  // the file, a separator, 清除列表
    // Entries are numbered with an & accelerator ahead of the path.
    EXPECT_EQ(entries[0]->text(), QStringLiteral("&1 %1").arg(QString::fromStdString(good)));
    entries[0]->trigger();
    EXPECT_EQ(app::sqlca.params.database, good);
    // Lets the menu rebuild after the entry is used, so the actions read next are the current
    // ones.
    QCoreApplication::processEvents();
    const QList<QAction*> now = databases.recent_menu()->actions();
    ASSERT_EQ(now.size(), 3);
    // The third action, 清除列表, empties the list and disables the menu.
    now[2]->trigger();
    EXPECT_TRUE(databases.recent().empty());
    EXPECT_FALSE(databases.recent_menu()->isEnabled());
    app::sqlca.disconnect();
    fs::remove_all(dir);
}

}  // namespace
