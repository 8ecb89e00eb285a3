// The headless commands of trq05 (the desktop program hands them here).
//   trq05 --script FILE [--db FILE | --pg CONNINFO]   run a session script
//   trq05 demo (--db FILE | --pg CONNINFO) [--records N] [--seed S] [--replace]
//   trq05 import (--db FILE | --pg CONNINFO) FILE [--sheet NAME] [--encoding gbk|utf-8]
//         [--map FILE] [--append|--update|--replace] [--skip-bad] [--dry-run]
//   trq05 history (verify | init | --record N | export FILE.csv) [--db FILE | --pg CONNINFO]
// With neither --db nor --pg the demo database in the user's data folder is used, and made on
// first use.

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/database.h"
#include "app/demo_database.h"
#include "app/globals.h"
#include "app/history.h"
#include "app/schema.h"
#include "cli/command.h"
#include "cli/script_file.h"
#include "cli/session.h"
#include "host/db/connection.h"
#include "import/importer.h"

namespace {

// Printed for --help or -h, for no arguments, and after every usage error.
constexpr const char* k_usage =
    "usage: trq05 --script FILE [--db FILE | --pg CONNINFO]\n"
    "       trq05 demo (--db FILE | --pg CONNINFO) [--records N] [--seed S] [--replace]\n"
    "       trq05 import (--db FILE | --pg CONNINFO) FILE [--sheet NAME] [--encoding gbk|utf-8]\n"
    "             [--map FILE] [--append|--update|--replace] [--skip-bad] [--dry-run]\n"
    "       trq05 history (verify | init) [--db FILE | --pg CONNINFO]\n"
    "       trq05 history --record N [--db FILE | --pg CONNINFO]\n"
    "       trq05 history export FILE.csv [--db FILE | --pg CONNINFO]\n"
    "With neither --db nor --pg, the demo database in your data folder is used (made on first "
    "use).\n";

struct Options {
    std::optional<std::string> script;
    std::optional<std::string> db;
    std::optional<std::string> pg;
    // Used by demo when --records or --seed is not given.
    std::size_t records = 5000;
    std::uint64_t seed = 1;
    bool replace = false;
    bool demo = false;
    // history: "verify", "record" or "export", with the record number or the file.
    std::string history;
    std::string history_arg;
    bool import = false;
    std::optional<std::string> file;  // import: the file to bring in
    importing::ImportOptions import_options;
    // Set by the first of --append, --update and --replace so that a second one is refused.
    bool mode_given = false;
};

// Caught by run_command, which prints it with the usage text and returns 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole text must be consumed, so "12x" (used 2) is refused. A leading minus, which stoull
// would accept and wrap around, is refused by its first character. Empty text and out-of-range
// values make stoull throw and are refused the same way.
std::uint64_t parse_count(const std::string& flag, const std::string& value) {
    std::size_t used = 0;
    unsigned long long n = 0;
    try {
        n = std::stoull(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != value.size() || value.empty() || value.front() == '-') {
        throw UsageError(flag + " needs a whole number, not \"" + value + "\"");
    }
    return n;
}

// The first word picks demo, import or history; history also consumes its sub-command and, for
// --record and export, the value. Any other first word leaves i at 0, so every word is read as an
// option.
Options parse(const std::vector<std::string>& args) {
    Options o;
    std::size_t i = 0;
    if (!args.empty() && args[0] == "demo") {
        o.demo = true;
        i = 1;
    } else if (!args.empty() && args[0] == "import") {
        o.import = true;
        i = 1;
    } else if (!args.empty() && args[0] == "history") {
        if (args.size() < 2) throw UsageError("history needs verify, --record N or export FILE");
        if (args[1] == "verify" || args[1] == "init") {
            o.history = args[1];
            i = 2;
        } else if (args[1] == "--record" || args[1] == "export") {
            if (args.size() < 3) throw UsageError(args[1] + " needs a value");
            o.history = args[1] == "export" ? "export" : "record";
            o.history_arg = args[2];
            i = 3;
        } else {
            throw UsageError("unknown history command \"" + args[1] + "\"");
        }
    }
    auto mode = [&](importing::Mode m) {
        if (o.mode_given) throw UsageError("give only one of --append, --update and --replace");
        o.mode_given = true;
        o.import_options.mode = m;
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value it returns, so the loop's own ++i moves on to the next word.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // Options are accepted only for their command. --script is refused with demo or history,
        // and --records and --seed only work with demo. --replace means replacing the demo records
        // with demo and the import mode with import.
        if (a == "--script" && !o.demo && o.history.empty()) {
            o.script = value();
        } else if (a == "--db") {
            o.db = value();
        } else if (a == "--pg") {
            o.pg = value();
        } else if (a == "--records" && o.demo) {
            o.records = static_cast<std::size_t>(parse_count(a, value()));
        } else if (a == "--seed" && o.demo) {
            o.seed = parse_count(a, value());
        } else if (a == "--replace" && o.demo) {
            o.replace = true;
        } else if (o.import && a == "--sheet") {
            o.import_options.source.sheet = value();
        } else if (o.import && a == "--encoding") {
            const std::string& e = value();
            if (e == "gbk" || e == "GBK" || e == "gb18030" || e == "GB18030") {
                o.import_options.source.encoding = importing::Encoding::gbk;
            } else if (e == "utf-8" || e == "utf8" || e == "UTF-8") {
                o.import_options.source.encoding = importing::Encoding::utf8;
            } else {
                throw UsageError("--encoding takes gbk or utf-8, not \"" + e + "\"");
            }
        } else if (o.import && a == "--map") {
            o.import_options.map_file = value();
        } else if (o.import && a == "--append") {
            mode(importing::Mode::append);
        } else if (o.import && a == "--update") {
            mode(importing::Mode::update);
        } else if (o.import && a == "--replace") {
            mode(importing::Mode::replace);
        } else if (o.import && a == "--skip-bad") {
            o.import_options.skip_bad = true;
        } else if (o.import && a == "--dry-run") {
            o.import_options.dry_run = true;
        } else if (o.import && !a.starts_with("--") && !o.file) {
            o.file = a;
        } else {
            throw UsageError("unknown argument \"" + a + "\"");
        }
    }
    // With neither --db nor --pg the demo database is used, which is allowed for a script or
    // history but refused for demo and import.
    if (o.db && o.pg) throw UsageError("give either --db or --pg, not both");
    if (o.demo && !o.db && !o.pg) throw UsageError("demo needs --db FILE or --pg CONNINFO");
    if (o.import && !o.db && !o.pg) throw UsageError("import needs --db FILE or --pg CONNINFO");
    if (o.import && !o.file) throw UsageError("import needs the FILE to import");
    // --db or --pg alone, without a script or a command, is refused.
    if (!o.demo && !o.import && !o.script && o.history.empty()) throw UsageError("nothing to do");
    return o;
}

// A database the command cannot work with; main prints "error: " and the text, and exits 1.
class DatabaseProblem : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Opens only a file that exists; an open failure becomes a DatabaseProblem carrying
// sqlite_problem's text.
std::unique_ptr<host::db::Connection> open_existing_sqlite(const std::string& path) {
    try {
        return host::db::open_sqlite(path, host::db::OpenMode::existing);
    } catch (const host::db::DbError& e) {
        throw DatabaseProblem(app::sqlite_problem(path, e.code(), e.what()));
    }
}

int run_demo(const Options& o) {
    app::DemoOptions d;
    d.records = o.records;
    d.seed = o.seed;
    d.replace_existing = o.replace;
    d.progress_every = 50000;
    // The progress line is redrawn in place with \r every 50000 records and ends with a newline
    // when done equals total.
    d.progress = [](std::size_t done, std::size_t total) {
        std::fprintf(stderr, "\rmaking demo records: %zu of %zu%s", done, total,
                     done == total ? "\n" : "");
    };
    const auto start = std::chrono::steady_clock::now();
    try {
        // Three routes: a PostgreSQL server, an existing SQLite file, or a new file built complete
        // before it appears.
        if (o.pg) {
            std::unique_ptr<host::db::Connection> conn;
            try {
                conn = host::db::open_postgresql(*o.pg);
            } catch (const host::db::DbError& e) {
                throw DatabaseProblem(app::server_problem(e.what()));
            }
            app::generate_demo(*conn, d);
        } else if (std::filesystem::exists(*o.db)) {
            auto conn = open_existing_sqlite(*o.db);
            app::generate_demo(*conn, d);
        } else {
            // A new file is built aside and appears only when complete.
            app::build_demo_database(*o.db, d);
        }
    } catch (const app::TableNotEmpty& e) {
        // Existing records without --replace end with exit 1 and a hint rather than as a database
        // problem.
        std::fprintf(stderr, "trq05: %s (add --replace to replace them)\n", e.what());
        return 1;
    } catch (const host::db::DbError& e) {
        // For a --db file whose error code sqlite_in_use accepts, the message comes from
        // sqlite_problem; other database faults get one line.
        if (o.db && app::sqlite_in_use(e.code()))
            throw DatabaseProblem(app::sqlite_problem(*o.db, e.code(), e.what()));
        throw DatabaseProblem("the demo records could not be made: " + app::one_line(e.what()));
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char seconds[32];
    // Two fixed places: 3.14159 s prints as "3.14". to_chars writes no terminating null, so printf
    // is given the length through %.*s.
    const auto end =
        std::to_chars(seconds, seconds + sizeof seconds, took.count(), std::chars_format::fixed, 2)
            .ptr;
    std::printf("made %zu demo records in %.*s s\n", o.records, static_cast<int>(end - seconds),
                seconds);
    return 0;
}

// Set by the SIGINT and SIGTERM handler during an import; the importer receives it through
// options.cancel.
std::atomic<bool> g_import_cancel{false};

// Declared with C linkage because it is installed as a signal handler.
extern "C" void on_import_interrupt(int) {
    g_import_cancel.store(true);
}

// "1 分 05 秒" or "12 秒".
std::string duration_text(double seconds) {
    // Rounded to the nearest second: 64.6 becomes 65 and prints as "1 分 05 秒", while 59.4 becomes
    // 59 and prints as "59 秒".
    const auto s = static_cast<long>(seconds + 0.5);
    if (s >= 60) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%ld 分 %02ld 秒", s / 60, s % 60);
        return buf;
    }
    return std::to_string(s) + " 秒";
}

int run_import(const Options& o) {
    std::unique_ptr<host::db::Connection> conn;
    try {
        if (o.pg) {
            conn = host::db::open_postgresql(*o.pg);
        } else {
            // A SQLite file that does not exist yet is created by the open, and that is announced
            // first.
            if (!std::filesystem::exists(*o.db)) std::cerr << "trq05: 新建数据库 " << *o.db << '\n';
            conn = host::db::open_sqlite(*o.db, host::db::OpenMode::create);
        }
    } catch (const host::db::DbError& e) {
        throw DatabaseProblem(o.pg ? app::server_problem(e.what())
                                   : app::sqlite_problem(*o.db, e.code(), e.what()));
    }
    importing::ImportOptions options = o.import_options;
    // A terminal gets one line redrawn in place; a redirected stderr gets separate lines.
    const bool tty = ::isatty(STDERR_FILENO) == 1;
    bool progress_shown = false;
    auto last_line = std::chrono::steady_clock::now();
    // On a terminal one line is redrawn in place; otherwise the first report (the import has
    // begun) and then a line every few seconds.
    options.progress = [&](const importing::Progress& p) {
        const auto now = std::chrono::steady_clock::now();
        // Off a terminal, reports within 2 seconds of the last printed one are dropped, except the
        // very first.
        if (!tty && progress_shown && now - last_line < std::chrono::seconds(2)) return;
        last_line = now;
        std::string line = "已读 " + std::to_string(p.rows_read) + " 行";
        if (const auto pace = p.rows_per_second())
            line += "，每秒 " + std::to_string(static_cast<long>(*pace)) + " 行";
        if (const auto left = p.seconds_left()) line += "，约剩 " + duration_text(*left);
        if (tty) {
            // \033[K clears the rest of the line so a shorter report leaves no old characters
            // behind.
            std::fprintf(stderr, "\r%s\033[K", line.c_str());
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::fflush(stderr);
        progress_shown = true;
    };
    // Cleared before each import so an earlier interrupt does not cancel this one.
    g_import_cancel.store(false);
    options.cancel = &g_import_cancel;
    struct sigaction action {};
    action.sa_handler = on_import_interrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous_int {
    }, previous_term{};
    // The previous actions are kept and put back once run_import returns, so the cancelling
    // handler is in place only while importing.
    sigaction(SIGINT, &action, &previous_int);
    sigaction(SIGTERM, &action, &previous_term);
    const importing::ImportResult r = importing::run_import(*conn, *o.file, options);
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
    // Ends the in-place line so the summary starts on a fresh line.
    if (tty && progress_shown) std::fputs("\n", stderr);

    if (!r.source_description.empty()) std::cout << "文件：" << r.source_description << '\n';
    std::string matched, ignored;
    // An empty column means the heading was not imported. A heading mapped to another column shows
    // both, as 住址→家庭住址; a heading equal to its column shows once.
    for (const auto& m : r.matches) {
        if (m.column.empty()) {
            ignored += (ignored.empty() ? "" : "、") + ("「" + m.heading + "」");
        } else {
            matched += (matched.empty() ? "" : "、") + m.heading;
            if (m.heading != m.column) matched += "→" + m.column;
        }
    }
    if (!matched.empty()) std::cout << "导入的列：" << matched << '\n';
    if (!ignored.empty()) std::cout << "不认识、不导入的列：" << ignored << '\n';
    // A successful import reports to stdout and lists up to 3 problems; any other outcome goes to
    // stderr and lists up to 5.
    std::ostream& out = r.ok() ? std::cout : std::cerr;
    out << r.message << '\n';
    if (!r.first_problems.empty()) {
        const std::size_t shown = r.ok() ? 3 : 5;
        for (std::size_t i = 0; i < r.first_problems.size() && i < shown; ++i) {
            const auto& p = r.first_problems[i];
            out << "  第 " << p.line << " 行";
            if (!p.column.empty()) out << "「" << p.column << "」";
            if (!p.value.empty()) out << "（" << p.value << "）";
            out << "：" << p.reason << (p.warning ? "（警告）" : "") << '\n';
        }
        if (r.warnings > 0) out << "共有 " << r.warnings << " 条警告。\n";
    }
    if (r.report) out << "全部问题见报告：" << r.report->string() << '\n';
    // 130 for a cancelled import, the status shells give a process ended by an interrupt.
    if (r.outcome == importing::Outcome::cancelled) return 130;
    return r.ok() ? 0 : 1;
}

// Opens the session's database into sqlca, or throws DatabaseProblem.
void open_session_database(const Options& o) {
    // --pg takes precedence over --db; with neither, the demo database is opened and made if
    // needed.
    const auto opened = app::open_database(o.pg   ? app::postgresql_database(*o.pg)
                                           : o.db ? app::sqlite_database(*o.db)
                                                  : app::demo_database());
    if (!opened.made_demo.empty())
        std::cerr << "trq05: made the demo database " << opened.made_demo << '\n';
    // A problem stops the command; a notice is only a warning and the command goes on.
    if (!opened.problem.empty()) throw DatabaseProblem(opened.problem);
    if (!opened.notice.empty()) std::cerr << "trq05: warning: " << opened.notice << '\n';
}

int run_script(const Options& o) {
    std::string why;
    // An unreadable script returns 2 before any database is opened; a database problem returns 1.
    const auto text = cli::read_script_file(*o.script, why);
    if (!text) {
        std::cerr << "trq05: " << why << '\n';
        return 2;
    }
    std::istringstream in{*text};
    try {
        open_session_database(o);
    } catch (const DatabaseProblem& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    cli::Session session{std::cout};
    // The session's result decides the status, and sqlca is disconnected after the session
    // returns.
    const bool ok = session.run(in);
    app::sqlca.disconnect();
    return ok ? 0 : 1;
}

// The edit history: verify the chain, print a record's entries, or export them all.
int run_history(const Options& o) {
    try {
        open_session_database(o);
    } catch (const DatabaseProblem& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    host::db::Connection& conn = *app::sqlca.connection();
    int status = 0;
    try {
        // An intact chain prints the entry count; otherwise the mismatching entry's sequence
        // number and reason are printed and the status is 1.
        if (o.history == "verify") {
            const auto v = app::history::verify(conn);
            if (v.intact) {
                std::cout << "intact, " << v.entries << " entries\n";
            } else {
                std::cout << "entry " << v.bad_seq << " does not match: " << v.why << '\n';
                status = 1;
            }
        } else if (o.history == "init") {
            // A database made before the program kept a history: the table (and on
            // PostgreSQL its triggers) beside the records, by the tables' owner.
            conn.execute(app::history::create_sql(conn.backend_name() == "postgresql"));
            std::cout << "the edit history is kept in " << app::history::history_table << '\n';
        } else if (o.history == "record") {
            for (const auto& e : app::history::for_record(conn, o.history_arg))
                std::cout << app::history::entry_line(e) << '\n';
        } else {
            const auto n = app::history::export_csv(conn, o.history_arg);
            std::cout << "wrote " << n << " entries to " << o.history_arg << '\n';
        }
    } catch (const host::db::DbError& e) {
        std::cerr << "error: the edit history cannot be read: " << app::one_line(e.what()) << '\n';
        status = 1;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
        status = 1;
    }
    app::sqlca.disconnect();
    return status;
}

}  // namespace

bool cli::is_headless_command(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    // Subcommands and help always run headless.
    if (args[0] == "demo" || args[0] == "import" || args[0] == "history" || args[0] == "--help" ||
        args[0] == "-h")
        return true;
    // Other arguments run headless only when --script appears and --screenshot does not, wherever
    // each stands; "--script s.txt --screenshot" stays with the desktop.
    bool script = false;
    for (const auto& a : args) {
        if (a == "--screenshot") return false;
        if (a == "--script") script = true;
    }
    return script;
}

const char* cli::command_usage() {
    return k_usage;
}

int cli::run_command(const std::vector<std::string>& args) {
    // No arguments prints the usage and returns 2, while --help or -h prints it and returns 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << k_usage;
        return args.empty() ? 2 : 0;
    }
    try {
        const Options o = parse(args);
        // Checked in this order: import, history, demo, and otherwise the script, which parse has
        // made sure was given.
        if (o.import) return run_import(o);
        if (!o.history.empty()) return run_history(o);
        return o.demo ? run_demo(o) : run_script(o);
    } catch (const DatabaseProblem& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    } catch (const UsageError& e) {
        std::cerr << "trq05: " << e.what() << '\n' << k_usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "trq05: " << e.what() << '\n';
        return 1;
    }
}
