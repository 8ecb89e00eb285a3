/*
 * Tests the demo database. It checks where the default file lies for given values of XDG_DATA_HOME
 * and HOME, and that ensure_demo_database builds only a missing file. It checks that a build
 * stopped partway by a throwing progress callback leaves no file, and that build_demo_database
 * refuses to write over an existing file. It also checks, on both backends, that a failed replace
 * keeps the old records. The file tests work in a folder named after the process id.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/demo_database.h"
#include "app/schema.h"
#include "host/db/connection.h"
#include "support/backends.h"

namespace {

namespace fs = std::filesystem;

// nullopt unsets the variable; any other value overwrites it.
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// An empty or relative XDG_DATA_HOME falls back to HOME/.local/share. An absolute one is used even
// when HOME is unset.
TEST(DemoDatabase, DefaultPathFollowsXdgDataHome) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/x", "/home/u", "/data/x/trq05/demo.sqlite"},
        {std::nullopt, "/home/u", "/home/u/.local/share/trq05/demo.sqlite"},
        {"", "/home/u", "/home/u/.local/share/trq05/demo.sqlite"},
        {"relative/dir", "/home/u", "/home/u/.local/share/trq05/demo.sqlite"},
        {"/data/x", std::nullopt, "/data/x/trq05/demo.sqlite"},
    };
    for (const auto& c : cases) {
        set_env("XDG_DATA_HOME", c.xdg);
        set_env("HOME", c.home);
        EXPECT_EQ(app::default_demo_db_path(), fs::path(c.expected))
            << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
    set_env("XDG_DATA_HOME", std::nullopt);
    set_env("HOME", std::nullopt);
    // With both variables unset there is no base folder, so the call throws.
    EXPECT_THROW((void)app::default_demo_db_path(), std::runtime_error);
}

class DemoDatabaseFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Cleared before and after each test so that leftovers from an earlier run cannot count.
        dir = fs::temp_directory_path() / ("trq05-app-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Opens a connection of its own and reads the single count as an int64.
    std::int64_t count(const fs::path& db) {
        auto conn = host::db::open_sqlite(db.string());
        std::vector<host::db::Value> out;
        conn->select("SELECT count(*) FROM t_05_baseinfo_old")->fetch(out, 1);
        return std::get<std::int64_t>(out.at(0));
    }

    // Lists dir/trq05, showing that no side files remain; the folder itself must exist or the
    // iteration throws.
    std::vector<std::string> folder_entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "trq05"))
            names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
};

TEST_F(DemoDatabaseFile, BuiltOnceWhenMissing) {
    const fs::path db = dir / "trq05" / "demo.sqlite";
    // true means it built the file; false means the file was already there.
    EXPECT_TRUE(app::ensure_demo_database(db, 120));
    EXPECT_EQ(count(db), 120);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"demo.sqlite"});

    // An existing file is left as it is, whatever it holds.
    host::db::open_sqlite(db.string())->execute("DELETE FROM t_05_baseinfo_old");
    EXPECT_FALSE(app::ensure_demo_database(db, 120));
    EXPECT_EQ(count(db), 0);
}

TEST_F(DemoDatabaseFile, AFailedBuildLeavesNothingBehind) {
    const fs::path db = dir / "trq05" / "demo.sqlite";
    app::DemoOptions options;
    options.records = 500;
    options.progress_every = 100;
    // Progress is reported every 100 records, so throwing at 300 stops the build midway.
    options.progress = [](std::size_t done, std::size_t) {
        if (done == 300) throw std::runtime_error("interrupted");
    };
    EXPECT_THROW(app::ensure_demo_database(db, options), std::runtime_error);
    EXPECT_FALSE(fs::exists(db));
    EXPECT_TRUE(folder_entries().empty());
}

TEST_F(DemoDatabaseFile, ANewFileIsNeverBuiltOverAnExistingOne) {
    const fs::path db = dir / "trq05" / "mine.sqlite";
    fs::create_directories(db.parent_path());
    // A file that is not a database must be refused and left unchanged.
    std::ofstream{db} << "a clerk's notes\n";
    app::DemoOptions options;
    options.records = 10;
    EXPECT_THROW(app::build_demo_database(db, options), std::runtime_error);
    std::string text;
    std::getline(std::ifstream{db}, text);
    EXPECT_EQ(text, "a clerk's notes");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"mine.sqlite"});

    // Once that file is gone, the same call builds into the same name.
    fs::remove(db);
    app::build_demo_database(db, options);
    EXPECT_EQ(count(db), 10);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"mine.sqlite"});
}

class DemoReplace : public trq05_test::BackendTest {};

TEST_P(DemoReplace, AReplaceThatFailsKeepsTheOldRecords) {
    // A fresh backend holds no record table.
    EXPECT_FALSE(app::holds_baseinfo_table(db()));
    app::DemoOptions options;
    options.records = 50;
    app::generate_demo(db(), options);
    EXPECT_TRUE(app::holds_baseinfo_table(db()));

    // A 500-record replace that stops at 300 must keep all 50 old records, so the replace is
    // all-or-nothing.
    options.records = 500;
    options.seed = 2;
    options.replace_existing = true;
    options.progress_every = 100;
    options.progress = [](std::size_t done, std::size_t) {
        if (done == 300) throw std::runtime_error("stopped");
    };
    EXPECT_THROW(app::generate_demo(db(), options), std::runtime_error);
    EXPECT_EQ(count("t_05_baseinfo_old"), 50);

    // The connection is usable afterwards, and a replace that completes replaces.
    options.progress = nullptr;
    app::generate_demo(db(), options);
    EXPECT_EQ(count("t_05_baseinfo_old"), 500);
}

TRQ05_BOTH_BACKENDS(DemoReplace);

}  // namespace
