// The server connection as the desktop writes it for libpq, and the list of databases used
// lately: what is kept, in which order, and that a password never is.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include <QSettings>

#include "ui/recent_databases.h"
#include "ui/server_connection.h"

namespace {

namespace fs = std::filesystem;
using ui::RecentDatabase;
using Kind = ui::RecentDatabase::Kind;

}  // namespace

namespace ui {
// Lets gtest print a ServerConnection as its conninfo text, so a failed EXPECT_EQ between two
// connections shows the strings libpq would be given.
void PrintTo(const ServerConnection& c, std::ostream* os) {
    *os << conninfo(c);
}
}  // namespace ui

namespace {

TEST(ServerConnection, ValuesAreQuotedOnlyWhereLibpqNeedsIt) {
    // Each pair is a value and how conninfo writes it: plain words, '=' and non-ASCII stay bare;
    // empty becomes ''; a space or tab forces quotes; inside quotes a quote becomes \' and a
    // backslash is doubled, so o'neil is written 'o\'neil'.
    const std::pair<std::string, std::string> cases[] = {
        {"db1", "db1"},
        {"", "''"},
        {"my db", "'my db'"},
        {"o'neil", R"('o\'neil')"},
        {R"(C:\x)", R"('C:\\x')"},
        {"a=b", "a=b"},
        {"职工库", "职工库"},
        {"tab\there", "'tab\there'"},
    };
    for (const auto& [value, quoted] : cases)
        EXPECT_EQ(ui::quote_conninfo_value(value), quoted) << value;
}

// The round trip conninfo → parse_conninfo must give back an equal connection, even with spaces, a
// quote, a backslash and non-ASCII text in the values.
TEST(ServerConnection, WhatIsWrittenLibpqReadsBackUnchanged) {
    ui::ServerConnection c;
    c.host = "db.example.org";
    c.port = "5433";
    c.dbname = "住房 补贴's";
    c.user = R"(back\slash user)";
    // Further options in the order libpq lists its keywords, as it gives them back.
    c.others = {{"options", "-csearch_path=a b"}, {"sslmode", "require"}};
    const std::string text = ui::conninfo(c);
    std::string error;
    const auto back = ui::parse_conninfo(text, &error);
    ASSERT_TRUE(back) << error << " in " << text;
    EXPECT_EQ(*back, c) << text;

    ui::ServerConnection service;
    service.service = "housing";
    // A connection naming only a service writes only that keyword, and an all-empty connection
    // writes an empty string.
    EXPECT_EQ(ui::conninfo(service), "service=housing");
    EXPECT_EQ(ui::conninfo(ui::ServerConnection{}), "");
}

// conninfo_with_password puts the password only into the string handed to libpq; reading that
// string back must drop it, so nothing built from a parsed connection can carry it on.
TEST(ServerConnection, APasswordIsUsedForTheConnectionButNeverKept) {
    ui::ServerConnection c;
    c.host = "h";
    c.dbname = "d";
    const std::string with = ui::conninfo_with_password(c, "s3cr et'");
    EXPECT_TRUE(ui::names_password(with));
    const auto back = ui::parse_conninfo(with);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);  // the password is dropped on reading
    EXPECT_EQ(ui::conninfo(*back).find("s3cr"), std::string::npos);
    EXPECT_FALSE(ui::names_password(ui::conninfo(c)));
    // An empty password adds nothing, so the result is the plain conninfo.
    EXPECT_EQ(ui::conninfo_with_password(c, ""), ui::conninfo(c));

    // Passwords given in other spellings are dropped too.
    for (const std::string text :
         {"host=h password=pw1 dbname=d", "postgresql://u:pw1@h:5432/d?sslmode=disable",
          "host=h dbname=d password='p w1'"}) {
        // The three spellings are a bare keyword, the user:password@ part of a URI, and a quoted
        // value with a space; none may survive into the rewritten text.
        const auto parsed = ui::parse_conninfo(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(ui::conninfo(*parsed).find("pw1"), std::string::npos) << text;
        EXPECT_EQ(ui::conninfo(*parsed).find("p w1"), std::string::npos) << text;
    }
}

// Both an unterminated quote and an unknown keyword are refused with an empty result and a filled
// error, and the unknown keyword is named in that error.
TEST(ServerConnection, WhatLibpqCannotReadIsRefusedWithItsReason) {
    std::string error;
    EXPECT_FALSE(ui::parse_conninfo("host='unterminated", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ui::parse_conninfo("nosuchoption=1", &error));
    EXPECT_NE(error.find("nosuchoption"), std::string::npos) << error;
}

// connect_timeout=10 is appended unless the text already has one: after a space in keyword form,
// after ? in a URI without a query, and after & when a query exists, so ?sslmode=disable becomes
// ?sslmode=disable&connect_timeout=10.
TEST(ServerConnection, AWaitingLimitIsAddedUnlessOneIsGiven) {
    EXPECT_EQ(ui::with_connect_timeout("host=h"), "host=h connect_timeout=10");
    EXPECT_EQ(ui::with_connect_timeout("host=h connect_timeout=3"), "host=h connect_timeout=3");
    EXPECT_EQ(ui::with_connect_timeout("postgresql://h/d?connect_timeout=3"),
              "postgresql://h/d?connect_timeout=3");
    EXPECT_EQ(ui::with_connect_timeout("postgresql://h/d"), "postgresql://h/d?connect_timeout=10");
    EXPECT_EQ(ui::with_connect_timeout("postgres://h/d?sslmode=disable"),
              "postgres://h/d?sslmode=disable&connect_timeout=10");
    // The appended limit must itself be something parse_conninfo accepts, in each of the three
    // forms.
    for (const char* text : {"host=h", "postgresql://h/d", "postgres://h/d?sslmode=disable"})
        EXPECT_TRUE(ui::parse_conninfo(ui::with_connect_timeout(text))) << text;
}

// describe gives user@host:port/dbname, a service as service=name, and localhost when no host is
// set, leaving out the user and port that are not set.
TEST(ServerConnection, DescribedAsAPersonReadsIt) {
    ui::ServerConnection c;
    c.host = "10.0.0.5";
    c.port = "5432";
    c.dbname = "zfbt";
    c.user = "clerk";
    EXPECT_EQ(ui::describe(c), "clerk@10.0.0.5:5432/zfbt");
    ui::ServerConnection service;
    service.service = "housing";
    EXPECT_EQ(ui::describe(service), "service=housing");
    ui::ServerConnection db_only;
    db_only.dbname = "zfbt";
    EXPECT_EQ(ui::describe(db_only), "localhost/zfbt");
}

// note_used returns a new list. Ten files noted in turn leave the newest first and the oldest ones
// cut off; /d/9 down to /d/2 is eight entries, so these checks hold only while kRecentDatabases is
// 8.
TEST(RecentDatabases, NewestFirstWithoutRepeatsAndAtMostTheLimit) {
    std::vector<RecentDatabase> list;
    for (int i = 0; i < 10; ++i)
        list = ui::note_used(list, {Kind::file, "/d/" + std::to_string(i) + ".db"});
    ASSERT_EQ(list.size(), ui::kRecentDatabases);
    EXPECT_EQ(list.front().location, "/d/9.db");
    EXPECT_EQ(list.back().location, "/d/2.db");

    list = ui::note_used(list, {Kind::file, "/d/5.db"});  // used again: moves to the front
    ASSERT_EQ(list.size(), ui::kRecentDatabases);
    EXPECT_EQ(list[0].location, "/d/5.db");
    EXPECT_EQ(list[1].location, "/d/9.db");
    // Counting the entry proves that its old place was removed rather than left as a second copy.
    EXPECT_EQ(std::count(list.begin(), list.end(), RecentDatabase{Kind::file, "/d/5.db"}), 1);

    // A server and a file of the same text are different entries.
    list = ui::note_used({{Kind::file, "host=h"}}, {Kind::server, "host=h"});
    EXPECT_EQ(list.size(), 2U);

    // A server is noted without its password, and the same server with another password is
    // the same entry.
    list = ui::note_used({}, {Kind::server, "host=h dbname=d password=one"});
    list = ui::note_used(list, {Kind::server, "host=h dbname=d password=two"});
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].location, "host=h dbname=d");

    // Nothing to note: an empty path, a server libpq cannot read.
    EXPECT_TRUE(ui::note_used({}, {Kind::file, ""}).empty());
    EXPECT_TRUE(ui::note_used({}, {Kind::server, "host='open"}).empty());
    // The third argument is the limit; a limit of 0 keeps nothing.
    EXPECT_EQ(ui::note_used({}, {Kind::file, "x"}, 0).size(), 0U);
}

// Each test gets a settings file in a folder of this process's own, and the whole folder is
// removed on TearDown.
class RecentSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("trq05-recent-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        file = QString::fromStdString((dir / "trq05.conf").string());
    }
    void TearDown() override { fs::remove_all(dir); }
    // Reads the raw file, so a test can look for text that QSettings would never return when
    // loading.
    [[nodiscard]] std::string file_text() const {
        std::ifstream in{file.toStdString()};
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir;
    QString file;
};

TEST_F(RecentSettings, KeptBetweenStartsWithoutAPassword) {
    {
        // The block ends before the file is read, so this QSettings is destroyed and its writes
        // reach the file first.
        QSettings s{file, QSettings::IniFormat};
        std::vector<RecentDatabase> list;
        list = ui::note_used(list, {Kind::file, "/home/clerk/数据/zfbt.sqlite"});
        list = ui::note_used(list, {Kind::server, "host=db port=5432 dbname=zfbt password=geheim"});
        // A list made some other way is written without the password all the same.
        list.push_back({Kind::server, "host=db2 password=geheim2"});
        ui::save_recent(s, list);
    }
    const std::string text = file_text();
    EXPECT_EQ(text.find("geheim"), std::string::npos) << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << text;

    QSettings s{file, QSettings::IniFormat};
    // load_recent keeps the saved order: the server noted last stands first, and the entry pushed
    // on by hand comes last.
    const auto list = ui::load_recent(s);
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0], (RecentDatabase{Kind::server, "host=db port=5432 dbname=zfbt"}));
    EXPECT_EQ(list[1], (RecentDatabase{Kind::file, "/home/clerk/数据/zfbt.sqlite"}));
    EXPECT_EQ(list[2], (RecentDatabase{Kind::server, "host=db2"}));
}

TEST_F(RecentSettings, AHandEditedListIsReadWithCare) {
    {
        std::ofstream out{file.toStdString()};
        // Keys follow the layout QSettings uses for an array (index\key and size). Only entry 4
        // survives: the others carry a password, an unknown kind, an empty location, a repeat of
        // entry 4, or text libpq cannot read.
        out << "[recent_databases]\n"
               "1\\kind=server\n1\\location=host=a password=x\n"  // a password: skipped
               "2\\kind=floppy\n2\\location=/a.db\n"              // unknown kind
               "3\\kind=file\n3\\location=\n"                     // empty
               "4\\kind=file\n4\\location=/b.db\n"
               "5\\kind=file\n5\\location=/b.db\n"         // repeated
               "6\\kind=server\n6\\location=host='open\n"  // libpq cannot read it
               "size=6\n";
    }
    QSettings s{file, QSettings::IniFormat};
    const auto list = ui::load_recent(s);
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0], (RecentDatabase{Kind::file, "/b.db"}));
}

}  // namespace
