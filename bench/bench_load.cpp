// Many clerks at once on one database: N headless sessions, each a process of its own with its
// own connection, act on the employee search as a clerk does for T seconds. Each round finds
// one record by its identity number and, every other round, opens it in the edit window,
// types a new 备注 and saves. Half the records picked are one of a few "hot" records that
// every session edits, so that saves meet records changed meanwhile; the rest are spread over
// the whole table.
//
// Afterwards every record's saves are checked against the database: the saves reported as
// successful must form one chain from the record's first 备注 (each save loaded what the one
// before it wrote) that ends in the 备注 stored now. A save that loaded a value another
// successful save had also loaded overwrote it: that is a lost update.
//
//   bench_load (--pg CONNINFO | --db FILE.sqlite) [--sessions N] [--seconds T] [--records R]
//              [--hot K] [--journal delete|wal]
//
// An SQLite file is made in the journal mode the program leaves it in (delete) unless --journal
// wal is given, to compare.
// Prints Finds per second, saves, conflicts, errors and lost saves; exits 1 when a save was lost
// or a session met an error that is not a conflict, 2 on wrong arguments.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_data.h"
#include "app/globals.h"
#include "app/schema.h"
#include "app/w_05_zginfo_edit_new.h"
#include "cli/session.h"
#include "host/db/connection.h"

namespace {

struct Options {
    std::string pg;
    std::string db;
    int sessions = 10;
    double seconds = 20;
    std::size_t records = 2000;
    std::size_t hot = 5;
    bool wal = false;  // SQLite: the file in write-ahead-log mode
};

struct Record {
    std::string number;    // 编号
    std::string identity;  // 身份证号
    std::string note;      // 备注 before the run
};

host::ConnectParams params_of(const Options& o) {
    if (!o.pg.empty()) return {host::ConnectParams::Dbms::postgresql, o.pg};
    return {host::ConnectParams::Dbms::sqlite, o.db};
}

std::unique_ptr<host::db::Connection> open(const Options& o) {
    return o.pg.empty() ? host::db::open_sqlite(o.db) : host::db::open_postgresql(o.pg);
}

std::vector<Record> read_records(host::db::Connection& conn) {
    std::vector<Record> out;
    auto rs = conn.select("SELECT 编号, 身份证号, 备注 FROM t_05_baseinfo_old ORDER BY 编号");
    std::vector<host::db::Value> rows;
    while (rs->fetch(rows, 1000) > 0) {
    }
    for (std::size_t i = 0; i + 2 < rows.size(); i += 3)
        out.push_back(
            {app::value_text(rows[i]), app::value_text(rows[i + 1]), app::value_text(rows[i + 2])});
    return out;
}

// The lines a session line printed, after `from`.
std::vector<std::string> lines_after(const std::string& text, std::size_t from) {
    std::vector<std::string> out;
    std::istringstream in{text.substr(from)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool starts(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// One session: runs until the deadline and writes one line per Find, save and error to `log`:
//   find ROWS | save NUMBER ok|conflict LOADED TOKEN | error TEXT
void run_session(const Options& o, int index, const std::vector<Record>& records,
                 std::chrono::steady_clock::time_point deadline, const std::string& log) {
    std::ofstream results{log};
    app::sqlca.params = params_of(o);
    app::sqlca.connect();
    if (app::sqlca.sqlcode() != 0) {
        results << "error connect: " << app::sqlca.sqlerrtext() << '\n';
        return;
    }
    std::ostringstream out;
    cli::Session session{out};
    int line_number = 0;
    // Runs one line; returns the lines it printed, or records an error and returns nothing.
    auto run = [&](const std::string& line, std::vector<std::string>& printed) {
        const std::size_t from = out.str().size();
        const bool ok = session.run_line(line, ++line_number);
        printed = lines_after(out.str(), from);
        if (!ok) {
            results << "error " << line << ": " << (printed.empty() ? "" : printed.back()) << '\n';
            return false;
        }
        return true;
    };
    // What the program told the clerk: SQLite's "database is locked" (the file's lock was held
    // by other sessions past the connection's wait) is counted apart from other errors.
    auto problem = [&](std::string_view where, const std::string& line) {
        results << (line.find("database is locked") != std::string::npos ? "busy " : "error ")
                << where << ": " << line << '\n';
    };
    std::vector<std::string> printed;
    if (!run("open w_05_search_jbxx", printed) || !run("select 身份证号", printed)) return;

    std::mt19937_64 rng{static_cast<std::uint64_t>(index) * 7919 + 17};
    std::uniform_int_distribution<std::size_t> any(0, records.size() - 1);
    std::uniform_int_distribution<std::size_t> hot(0, std::min(o.hot, records.size()) - 1);
    std::bernoulli_distribution coin(0.5);
    int saves = 0;
    const auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        const Record& r = records[coin(rng) ? hot(rng) : any(rng)];
        if (!run("type sle_value " + r.identity, printed) || !run("click cb_find", printed))
            continue;
        long rows = -1;
        for (const auto& l : printed) {
            if (starts(l, "rows: ")) rows = std::atol(l.c_str() + 6);
            if (starts(l, "message: ")) problem("find", l);
        }
        results << "find " << rows << '\n';
        if (rows < 1 || !coin(rng)) continue;

        if (!run("dblclick dw_result 1", printed)) continue;
        bool opened = true;
        for (const auto& l : printed) {
            if (starts(l, "message: ")) {
                problem("open", l);
                opened = false;
            }
        }
        if (!opened || !run("dump w_05_zginfo_edit_new", printed)) {
            run("click cb_close", printed);
            run("activate w_05_search_jbxx", printed);
            continue;
        }
        std::string number;
        std::string loaded;
        for (const auto& l : printed) {
            if (starts(l, "field: 编号="))
                number = l.substr(std::string_view{"field: 编号="}.size());
            if (starts(l, "field: 备注="))
                loaded = l.substr(std::string_view{"field: 备注="}.size());
        }
        std::string token{"s"};
        token += std::to_string(index);
        token += 'n';
        token += std::to_string(++saves);
        if (run("type 备注 " + token, printed) && run("click cb_save", printed)) {
            std::string outcome = "ok";
            for (const auto& l : printed) {
                if (starts(l, "question: ") && l.find("已被他人修改") != std::string::npos) {
                    outcome = "conflict";
                } else if (starts(l, "message: ") || starts(l, "question: ")) {
                    outcome = "error";
                    problem("save", l);
                }
            }
            if (outcome != "error")
                results << "save " << number << ' ' << outcome << " [" << loaded << "] " << token
                        << '\n';
        }
        run("click cb_close", printed);
        run("activate w_05_search_jbxx", printed);
        // The session's transcript is only needed line by line.
        out.str({});
    }
    // The time spent finding and saving, without opening the window.
    results << "time "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count()
            << '\n';
}

struct Save {
    std::string loaded;
    std::string token;
};

// What the sessions of one run did.
struct Tally {
    long finds = 0;
    long saves_ok = 0;
    long conflicts = 0;
    long errors = 0;
    long busy = 0;
    double elapsed = 0;
    double rate = 0;  // Finds per second, summed over the sessions' own times
    std::map<std::string, std::vector<Save>> ok_by_record;
    std::vector<std::string> error_lines;
};

// Runs `sessions` sessions at once for `seconds`, each in a process of its own, and adds up
// what they did. No connection is open across the fork: each session opens its own.
bool run_phase(const Options& o, int sessions, double seconds, const std::vector<Record>& records,
               Tally& t) {
    char dir_template[] = "/tmp/trq05-load.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return false;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds));
    std::vector<pid_t> children;
    for (int i = 0; i < sessions; ++i) {
        const std::string log = std::string(dir) + "/session" + std::to_string(i) + ".log";
        std::cout.flush();
        const pid_t pid = fork();
        if (pid == 0) {
            run_session(o, i + (sessions == 1 ? 1000 : 0), records, deadline, log);
            std::_Exit(0);
        }
        if (pid > 0) children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++t.errors;
            t.error_lines.push_back("a session ended abnormally");
        }
    }
    t.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < sessions; ++i) {
        const std::string log = std::string(dir) + "/session" + std::to_string(i) + ".log";
        std::ifstream in{log};
        long finds = 0;
        for (std::string line; std::getline(in, line);) {
            if (starts(line, "time ")) {
                const double busy = std::atof(line.c_str() + 5);
                if (busy > 0) t.rate += static_cast<double>(finds) / busy;
            } else if (starts(line, "find ")) {
                ++finds;
                ++t.finds;
            } else if (starts(line, "save ")) {
                std::istringstream fields{line.substr(5)};
                std::string number;
                std::string outcome;
                fields >> number >> outcome;
                const auto open_bracket = line.find(" [");
                const auto close_bracket = line.rfind("] ");
                Save s{line.substr(open_bracket + 2, close_bracket - open_bracket - 2),
                       line.substr(close_bracket + 2)};
                if (outcome == "ok") {
                    ++t.saves_ok;
                    t.ok_by_record[number].push_back(std::move(s));
                } else {
                    ++t.conflicts;
                }
            } else if (starts(line, "busy ")) {
                if (t.busy++ < 3) t.error_lines.push_back(line);
            } else if (starts(line, "error")) {
                ++t.errors;
                if (t.error_lines.size() < 10) t.error_lines.push_back(line);
            }
        }
        std::remove(log.c_str());
    }
    rmdir(dir);
    return true;
}

int parse_args(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return 2;
        const std::string v = argv[++i];
        if (a == "--pg") {
            o.pg = v;
        } else if (a == "--db") {
            o.db = v;
        } else if (a == "--sessions") {
            o.sessions = std::atoi(v.c_str());
        } else if (a == "--seconds") {
            o.seconds = std::atof(v.c_str());
        } else if (a == "--records") {
            o.records = static_cast<std::size_t>(std::atol(v.c_str()));
        } else if (a == "--journal") {
            if (v != "wal" && v != "delete") return 2;
            o.wal = v == "wal";
        } else if (a == "--hot") {
            o.hot = static_cast<std::size_t>(std::atol(v.c_str()));
        } else {
            return 2;
        }
    }
    return (o.pg.empty() == o.db.empty() || o.sessions < 1 || o.seconds <= 0 || o.records < 1 ||
            o.hot < 1)
               ? 2
               : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (parse_args(argc, argv, o) != 0) {
        std::cerr << "usage: bench_load (--pg CONNINFO | --db FILE.sqlite) [--sessions N] "
                     "[--seconds T] [--records R] [--hot K] [--journal delete|wal]\n";
        return 2;
    }
    std::vector<Record> records;
    try {
        auto conn = open(o);
        if (o.wal) conn->execute("PRAGMA journal_mode = WAL");
        app::create_schema(*conn);
        app::DemoOptions demo;
        demo.records = o.records;
        demo.replace_existing = true;
        app::generate_demo(*conn, demo);
        records = read_records(*conn);
    } catch (const std::exception& e) {
        std::cerr << "bench_load: preparing the table: " << e.what() << '\n';
        return 2;
    }
    // A short run of one session alone first: the floor the many sessions' Finds per second
    // are compared with. Its saves are checked with the others.
    Tally alone;
    Tally many;
    if (!run_phase(o, 1, std::min(5.0, o.seconds / 4), records, alone) ||
        !run_phase(o, o.sessions, o.seconds, records, many))
        return 2;
    const long finds = many.finds;
    const long saves_ok = many.saves_ok;
    const long conflicts = many.conflicts;
    const long errors = alone.errors + many.errors;
    const double elapsed = many.elapsed;
    auto ok_by_record = alone.ok_by_record;
    for (auto& [number, saves] : many.ok_by_record)
        ok_by_record[number].insert(ok_by_record[number].end(), saves.begin(), saves.end());
    std::vector<std::string> error_lines = alone.error_lines;
    error_lines.insert(error_lines.end(), many.error_lines.begin(), many.error_lines.end());

    // Check every record's successful saves against what the database holds now.
    long lost = 0;
    std::vector<Record> now;
    try {
        now = read_records(*open(o));
    } catch (const std::exception& e) {
        std::cerr << "bench_load: reading the table back: " << e.what() << '\n';
        return 1;
    }
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    for (const auto& r : records) before[r.number] = r.note;
    for (const auto& r : now) after[r.number] = r.note;
    for (const auto& [number, saves] : ok_by_record) {
        std::map<std::string, std::string> next;  // loaded value -> the token saved over it
        long overwritten = 0;
        for (const auto& s : saves) {
            if (!next.emplace(s.loaded, s.token).second) ++overwritten;
        }
        std::string at = before[number];
        long chained = 0;
        std::set<std::string> seen;
        while (next.count(at) != 0 && seen.insert(at).second) {
            at = next[at];
            ++chained;
        }
        long missing = static_cast<long>(saves.size()) - chained;
        if (at != after[number] && missing == 0) missing = 1;
        lost += std::max(missing, overwritten);
    }

    std::printf("%s, %d sessions, %.1f s, %zu records (%zu hot)\n",
                o.pg.empty() ? (o.wal ? "sqlite (wal)" : "sqlite") : "postgresql", o.sessions,
                elapsed, records.size(), std::min(o.hot, records.size()));
    const double rate = many.rate;
    const double floor = alone.rate;
    std::printf("finds: %ld (%.1f per second, %.2f x one session alone at %.1f per second)\n",
                finds, rate, floor > 0 ? rate / floor : 0.0, floor);
    std::printf("saves: %ld, conflicts: %ld (%.1f%% of saves tried)\n", saves_ok, conflicts,
                saves_ok + conflicts > 0 ? 100.0 * static_cast<double>(conflicts) /
                                               static_cast<double>(saves_ok + conflicts)
                                         : 0.0);
    if (o.pg.empty())
        std::printf("database is locked (other sessions held the file past the wait): %ld\n",
                    alone.busy + many.busy);
    std::printf("errors: %ld, lost: %ld\n", errors, lost);
    for (const auto& l : error_lines) std::printf("  %s\n", l.c_str());
    return lost == 0 && errors == 0 ? 0 : 1;
}
