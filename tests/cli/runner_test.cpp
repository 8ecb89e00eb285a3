// The trq05 program itself, run as a child process: how it fails when its database is not
// usable, and what is left when `trq05 demo`, a save or a PDF export is stopped by a signal.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/demo_data.h"
#include "app/history.h"
#include "app/schema.h"
#include "support/backends.h"
#include "support/command_output.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exit_code = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string out, err;
};

// A running trq05 with its standard output and error on pipes.
class Child {
  public:
    Child(const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::string>>& env = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
            // A shell starts a background command with Ctrl-C ignored (scripts/with-postgres
            // runs the tests so), and the program would inherit that: it gets Ctrl-C as a
            // person at a terminal sends it.
            ::signal(SIGINT, SIG_DFL);
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            // A test run in the background of a shell ignores SIGINT, and a child would inherit
            // that; the program is started as from a terminal.
            for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
            std::vector<char*> argv{const_cast<char*>(TRQ05_EXE)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(TRQ05_EXE, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_fds[0] = out[0];
        m_fds[1] = err[0];
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (const int fd : m_fds)
            if (fd >= 0) ::close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads until the standard error holds `text`; false when the program ended first or
    // nothing came for a minute.
    bool wait_for_error_text(const std::string& text) {
        while (m_outcome.err.find(text) == std::string::npos)
            if (!read_some(60000)) return false;
        return true;
    }

    void send(int sig) const { ::kill(m_pid, sig); }

    Outcome finish() {
        while (read_some(120000)) {
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (WIFEXITED(status)) m_outcome.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) m_outcome.signal = WTERMSIG(status);
        return m_outcome;
    }

  private:
    // Reads what is there from either pipe; false once both are closed (or on time-out).
    bool read_some(int timeout_ms) {
        pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
        if (m_fds[0] < 0 && m_fds[1] < 0) return false;
        if (::poll(fds, 2, timeout_ms) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (m_fds[i] < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(m_fds[i], buf, sizeof buf);
            if (n <= 0) {
                ::close(m_fds[i]);
                m_fds[i] = -1;
                continue;
            }
            (i == 0 ? m_outcome.out : m_outcome.err).append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    Outcome m_outcome;
};

Outcome run(const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env = {}) {
    Child child{args, env};
    return child.finish();
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

app::DemoOptions demo_options(std::size_t records) {
    app::DemoOptions options;
    options.records = records;
    return options;
}

std::int64_t count_records(host::db::Connection& conn) {
    std::vector<host::db::Value> out;
    conn.select("SELECT count(*) FROM t_05_baseinfo_old")->fetch(out, 1);
    return std::get<std::int64_t>(out.at(0));
}

class RunnerFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("trq05-runner-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream{script} << "panel uo_05_search_jbxx_khh\nlist sle_value\n";
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove(script);
    }

    fs::path dir;
    fs::path script =
        fs::temp_directory_path() / ("trq05-runner-test-" + std::to_string(::getpid()) + ".trq");
};

TEST_F(RunnerFiles, AnUnusableDatabaseFileIsAnErrorThatNamesIt) {
    const std::string missing = (dir / "mistyped.sqlite").string();
    const std::string text = (dir / "notes.sqlite").string();
    const std::string empty = (dir / "empty.sqlite").string();
    std::ofstream{text} << "not a database, only words\n";
    std::ofstream{empty};
    const std::string locked = (dir / "locked.sqlite").string();
    app::generate_demo(*host::db::open_sqlite(locked), demo_options(10));
    auto holder = host::db::open_sqlite(locked);
    holder->execute("BEGIN EXCLUSIVE");  // readers wait for it, then give up

    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {missing, "error: there is no database file " + missing + " (trq05 demo --db " + missing +
                      " makes one with demo records)\n"},
        {text, "error: " + text + " is not a database file\n"},
        {empty, "error: the database " + empty +
                    " holds no employee records (it has no table t_05_baseinfo_old)\n"},
        {locked, "error: the database " + locked +
                     " is in use by another program and cannot be read; try again when it is "
                     "done\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run({"--script", script.string(), "--db", c.path});
        EXPECT_EQ(r.exit_code, 1) << c.path;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(missing));  // nothing is created on the way

    holder->execute("ROLLBACK");
    const Outcome ok = run({"--script", script.string(), "--db", locked});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
}

TEST_F(RunnerFiles, AScriptThatIsNoOrdinaryFileIsRefusedWithAMessage) {
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir.string(), "trq05: the script " + dir.string() + " is a folder, not a file\n"},
        {"/dev/zero", "trq05: the script /dev/zero is not an ordinary file\n"},
        {(dir / "none.trq").string(), "trq05: cannot read the script " +
                                          (dir / "none.trq").string() +
                                          ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run({"--script", c.path, "--db", (dir / "unused.sqlite").string()});
        EXPECT_EQ(r.exit_code, 2) << c.path;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(RunnerFiles, AServerThatIsDownIsAnError) {
    const Outcome r = run({"--script", script.string(), "--pg",
                           "host=127.0.0.1 port=1 dbname=trq05 connect_timeout=5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: cannot connect to the database server: ")) << r.err;
    EXPECT_NE(r.err.find("port 1 failed"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(RunnerFiles, TheDefaultDemoDatabaseIsRebuiltWhenItLacksTheTable) {
    const fs::path demo = dir / "trq05" / "demo.sqlite";
    const std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", dir.string()}};
    const std::string made = "trq05: made the demo database " + demo.string() + "\n";

    Outcome r = run({"--script", script.string()}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, made);
    EXPECT_NE(r.out.find("entry: "), std::string::npos);

    r = run({"--script", script.string()}, env);  // found as it is
    EXPECT_EQ(r.err, "");

    for (const char* damage : {"DROP TABLE t_05_baseinfo_old", ""}) {
        if (*damage != '\0') {
            host::db::open_sqlite(demo.string())->execute(damage);
        } else {
            std::ofstream{demo, std::ios::trunc} << "overwritten by another program\n";
        }
        r = run({"--script", script.string()}, env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, made) << damage;
        EXPECT_EQ(entries(dir / "trq05"), std::vector<std::string>{"demo.sqlite"});
    }
}

// The desktop opens the same demo database through the same routine, and says so on a first
// start too.
TEST_F(RunnerFiles, TheDesktopsFirstStartSaysItMadeTheDemoDatabase) {
    const fs::path demo = dir / "trq05" / "demo.sqlite";
    const fs::path picture = dir / "first.png";
    const std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", dir.string()},
                                                               {"QT_QPA_PLATFORM", "offscreen"}};
    const std::string made = "trq05: made the demo database " + demo.string() + "\n";

    Outcome r = run({"--screenshot", picture.string(), "--script", script.string()}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(made), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(picture));

    r = run({"--screenshot", picture.string(), "--script", script.string()}, env);
    EXPECT_EQ(r.err.find("made the demo database"), std::string::npos) << r.err;
}

// A file manager (the desktop entry's `Exec=trq05 %f`) passes the database file alone: the
// desktop opens that file, not the demo database.
TEST_F(RunnerFiles, ADatabaseFileGivenAloneIsTheOneOpened) {
    const std::string office = (dir / "office.sqlite").string();
    app::generate_demo(*host::db::open_sqlite(office), demo_options(10));
    const fs::path picture = dir / "picture.png";
    const std::vector<std::pair<std::string, std::string>> env{
        {"XDG_DATA_HOME", (dir / "data").string()}, {"QT_QPA_PLATFORM", "offscreen"}};
    std::ofstream{script, std::ios::trunc} << "open w_05_search_jbxx\nclick cb_find\n";

    Outcome r = run({office, "--screenshot", picture.string(), "--script", script.string()}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("rows: 10\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_FALSE(fs::exists(dir / "data")) << "the demo database was made instead";

    const std::string missing = (dir / "mistyped.sqlite").string();
    r = run({missing, "--screenshot", picture.string()}, env);
    EXPECT_NE(r.err.find("cannot open the database " + missing), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(dir / "data"));

    r = run({office, (dir / "second.sqlite").string()}, env);  // one database only
    EXPECT_EQ(r.exit_code, 2);
}

// `trq05 demo` stopped by a signal while it loads a new file: neither the file nor any
// temporary file is left.
TEST_F(RunnerFiles, StoppingTheBuildOfANewFileLeavesNothing) {
    for (const int sig : {SIGTERM, SIGINT}) {
        const fs::path db = dir / "new.sqlite";
        Child child{{"demo", "--db", db.string(), "--records", "50000000"}};
        ASSERT_TRUE(child.wait_for_error_text("making demo records: "));
        child.send(sig);
        const Outcome r = child.finish();
        EXPECT_EQ(r.signal, sig) << r.err;
        EXPECT_EQ(entries(dir), std::vector<std::string>{}) << sig;
    }
}

// A save or a PDF export of a large result list stopped by a signal: neither the target nor
// a temporary file is left, and the process ends by that signal.
TEST_F(RunnerFiles, StoppingASaveOrAnExportLeavesNoTemporaryFile) {
    const fs::path db = dir / "big.sqlite";
    app::generate_demo(*host::db::open_sqlite(db.string()), demo_options(60000));
    const fs::path out = dir / "out";
    struct Case {
        const char* name;
        const char* lines;  // after opening the search window; FILE stands for the target
        int sig;
    };
    const Case cases[] = {
        {"big.xlsx", "save FILE xlsx\nclick cb_saveas\n", SIGTERM},
        {"big.csv", "save FILE csv-excel\nclick cb_saveas\n", SIGINT},
        {"big.txt", "save FILE txt\nclick cb_saveas\n", SIGHUP},
        {"big.pdf", "click cb_print\nprint-pdf FILE\n", SIGTERM},
    };
    for (const Case& c : cases) {
        fs::create_directories(out);
        std::string lines = c.lines;
        const std::string target = (out / c.name).string();
        for (auto at = lines.find("FILE"); at != std::string::npos; at = lines.find("FILE"))
            lines.replace(at, 4, target);
        std::ofstream{script} << "open w_05_search_jbxx\n" << lines;
        Child child{{"--script", script.string(), "--db", db.string()}};
        // Wait for the temporary file to appear, then stop the program.
        bool started = false;
        for (int i = 0; i < 120000 && !started; ++i) {
            started = !fs::is_empty(out);
            if (!started) ::usleep(1000);
        }
        ASSERT_TRUE(started) << c.name;
        child.send(c.sig);
        const Outcome r = child.finish();
        EXPECT_EQ(r.signal, c.sig) << c.name << r.out << r.err;
        EXPECT_EQ(entries(out), std::vector<std::string>{}) << c.name;
        fs::remove_all(out);
    }
}

// Saves and a PDF export onto a full disk (a small tmpfs in a mount namespace of the child's
// own): each says in words that the disk is full, the library's text after it; libxlsxwriter
// prints nothing on the standard error; nothing is left on the disk.
TEST_F(RunnerFiles, AFullDiskIsSaidInWordsAndLeavesNothing) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace here (unshare -rm), so no small disk to fill";
    const fs::path db = dir / "big.sqlite";
    app::generate_demo(*host::db::open_sqlite(db.string()), demo_options(20000));
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    const std::string d = disk.string();
    std::ofstream{script} << "open w_05_search_jbxx\n"
                          << "save " << d << "/big.xlsx xlsx\nclick cb_saveas\n"
                          << "save " << d << "/big.csv csv-excel\nclick cb_saveas\n"
                          << "click cb_print\nprint-pdf " << d << "/big.pdf\n";
    const fs::path out = dir / "out.txt";
    const fs::path err = dir / "err.txt";
    const std::string cmd = "unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs " + d + " && " +
                            TRQ05_EXE + " --script " + script.string() + " --db " + db.string() +
                            "; echo \"left: $(ls -A " + d + ")\"' >" + out.string() + " 2>" +
                            err.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream o{out}, e{err};
    std::ostringstream stdout_read, stderr_read;
    stdout_read << o.rdbuf();
    stderr_read << e.rdbuf();
    const std::string stdout_text = stdout_read.str();
    const std::string stderr_text = stderr_read.str();
    for (const std::string file : {"big.xlsx", "big.csv"}) {
        // The grid's headline, then the reason on what the runner prints as one line.
        EXPECT_NE(stdout_text.find("message: 没有保存这些行。 磁盘已满，文件“" + d + "/" + file +
                                   "”没有保存，原有的同名文件未受影响。详情："),
                  std::string::npos)
            << file << "\n"
            << stdout_text;
    }
    EXPECT_NE(stdout_text.find("the PDF was not written: 磁盘已满，PDF 文件“" + d + "/big.pdf”"),
              std::string::npos)
        << stdout_text;
    EXPECT_NE(stdout_text.find("left: \n"), std::string::npos) << stdout_text;
    EXPECT_EQ(stderr_text.find("[ERROR]"), std::string::npos) << stderr_text;
    // Every message is one line.
    std::istringstream lines{stdout_text};
    for (std::string line; std::getline(lines, line);) {
        const bool known = line.starts_with("message: ") || line.starts_with("query: ") ||
                           line.starts_with("rows: ") || line.starts_with("error: ") ||
                           line.starts_with("left: ") || line.starts_with("window: ") ||
                           line.starts_with("pdf: ");
        EXPECT_TRUE(known) << line;
    }
}

class RunnerDb : public trq05_test::BackendTest {
  protected:
    std::vector<std::string> db_args() const {
        return {is_pg() ? "--pg" : "--db", params().database};
    }
    std::vector<std::string> args(std::vector<std::string> first) const {
        for (auto& a : db_args()) first.push_back(a);
        return first;
    }
};

TEST_P(RunnerDb, ADatabaseWithoutTheTableIsAnError) {
    const fs::path script =
        fs::temp_directory_path() / ("trq05-runner-db-" + std::to_string(::getpid()) + ".trq");
    std::ofstream{script} << "panel uo_05_search_jbxx_khh\n";
    const Outcome r = run(args({"--script", script.string()}));
    fs::remove(script);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: the database " +
                         (is_pg() ? std::string("on the server") : params().database) +
                         " holds no employee records (it has no table t_05_baseinfo_old)\n");
    EXPECT_EQ(r.out, "");
}

// Replacing the records, stopped while the new ones load, keeps the old ones.
TEST_P(RunnerDb, StoppingAReplaceKeepsTheOldRecords) {
    app::generate_demo(db(), demo_options(300));
    Child child{args({"demo", "--records", "50000000", "--replace"})};
    ASSERT_TRUE(child.wait_for_error_text("making demo records: "));
    child.send(SIGTERM);
    const Outcome r = child.finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(count_records(*open_another()), 300);
    if (!is_pg()) {
        // The journal of the stopped load was rolled back on that count; nothing else is left.
        const fs::path file = params().database;
        std::vector<std::string> left;
        for (const auto& name : entries(file.parent_path()))
            if (name.starts_with(file.filename().string())) left.push_back(name);
        EXPECT_EQ(left, std::vector<std::string>{file.filename().string()});
    }
}

// The edit history's commands: the chain verified, one record's entries, the whole trail as
// CSV read back by Python's csv module, and an entry changed behind the program's back.
TEST_P(RunnerDb, HistoryIsVerifiedPrintedAndExported) {
    app::generate_demo(db(), demo_options(20));
    const std::vector<std::vector<app::history::Change>> saves = {
        {{"00000001", "姓名", "张三", "李四"}, {"00000001", "一次性领取额", "100.00", "1234.50"}},
        {{"00000002", "备注", std::nullopt, "有逗号, 和\"引号\""}},
    };
    for (const auto& changes : saves) {
        db().begin();
        app::history::append(db(), app::history::new_save_id(), changes,
                             app::history::Origin::program);
        db().commit();
    }
    Outcome r = run(args({"history", "verify"}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "intact, 3 entries\n");

    r = run(args({"history", "--record", "00000001"}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto newest = r.out.find("一次性领取额: 100.00 → 1234.50");
    const auto oldest = r.out.find("姓名: 张三 → 李四");
    EXPECT_NE(newest, std::string::npos) << r.out;
    EXPECT_LT(newest, oldest) << "newest first";
    EXPECT_EQ(r.out.find("备注"), std::string::npos);

    const fs::path csv =
        fs::temp_directory_path() / ("trq05-history-" + std::to_string(::getpid()) + ".csv");
    r = run(args({"history", "export", csv.string()}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string read_back =
        "python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', "
        "newline=''))); print(len(rows)); print(rows[0][3], rows[0][4]); "
        "print('|'.join(rows[3][3:7]))\" " +
        csv.string();
    int status = -1;
    const std::string out = trq05_test::command_output(read_back, &status);
    EXPECT_EQ(status, 0);
    fs::remove(csv);
    EXPECT_EQ(out, "4\n编号 column\n00000002|备注||有逗号, 和\"引号\"\n");

    db().execute(std::string{is_pg() ? "" : "DROP TRIGGER t_05_baseinfo_history_no_update; "} +
                 "UPDATE t_05_baseinfo_history SET new_value = '9999.99' WHERE seq = 2");
    r = run(args({"history", "verify"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "entry 2 does not match: its content does not match its hash\n");
}

TRQ05_BOTH_BACKENDS(RunnerDb);

}  // namespace
