// Importing an office's records on both back ends, from files other programs wrote: a GBK CSV
// as Excel saves it, an XLSX written by openpyxl, its ODS and XLS conversions by LibreOffice,
// and files with bad rows. The reports are read back with Python's csv module; the interrupted
// import is a real trq05 process stopped by a signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/demo_data.h"
#include "app/demo_database.h"
#include "app/history.h"
#include "app/schema.h"
#include "app/w_05_zginfo_edit_new.h"
#include "host/db/transaction.h"
#include "host/grid/grid.h"
#include "import/importer.h"
#include "listdefs/listdefs.h"
#include "support/backends.h"
#include "support/command_output.h"

namespace {

namespace fs = std::filesystem;
using importing::Outcome;

// The fixtures, made once per run by tests/import/make_fixtures.py (LibreOffice included).
const fs::path& fixtures() {
    static const fs::path dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        fs::path d = fs::path(tmp && *tmp ? tmp : "/tmp") /
                     ("trq05_import_fixtures_" + std::to_string(::getpid()));
        fs::remove_all(d);
        const std::string cmd =
            "/usr/bin/python3 '" +
            (fs::path(TRQ05_SOURCE) / "tests/import/make_fixtures.py").string() + "' '" +
            d.string() + "' --office";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not make the fixtures";
        return d;
    }();
    return dir;
}

// What a Python script prints about `file`, line by line. The script is handed to the shell in
// double quotes: it holds no double quote, dollar, backquote or backslash.
std::vector<std::string> python_lines(const std::string& script, const fs::path& file) {
    return trq05_test::command_lines("/usr/bin/python3 -c \"" + script + "\" '" + file.string() +
                                     "'");
}

// Rows of a CSV file as Python's csv module reads them, cells joined by '|'.
std::vector<std::string> python_csv(const fs::path& file) {
    return python_lines(
        "import csv,sys\n"
        "for r in csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')): "
        "print('|'.join(r))",
        file);
}

class Import : public trq05_test::BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        m_dir = fixtures().parent_path() /
                ("trq05_import_" + std::to_string(::getpid()) + "_" + std::to_string(++s_case));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::remove_all(m_dir);
        BackendTest::TearDown();
    }

    // A fixture copied into the case's own folder, so that its report is the case's own.
    fs::path fixture(const std::string& name) {
        const fs::path to = m_dir / name;
        fs::copy_file(fixtures() / name, to, fs::copy_options::overwrite_existing);
        return to;
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    importing::ImportResult run(const fs::path& file, importing::ImportOptions o = {}) {
        return importing::run_import(db(), file, o);
    }

    // Every record as "column=value" texts of its non-null columns, by 编号.
    std::map<std::string, std::map<std::string, std::string>> records() {
        std::map<std::string, std::map<std::string, std::string>> out;
        std::size_t ncols = 0;
        const auto rows = all_rows("SELECT * FROM t_05_baseinfo_old", &ncols);
        const auto cols = app::baseinfo_columns();
        for (std::size_t at = 0; at + ncols <= rows.size(); at += ncols) {
            auto& rec = out[app::value_text(rows[at])];
            for (std::size_t c = 1; c < ncols; ++c) {
                if (host::db::is_null(rows[at + c])) continue;
                std::string text = app::value_text(rows[at + c]);
                // SQLite keeps NUMERIC values as numbers: compare decimals by their value.
                const auto kind = cols[c].kind;
                if (kind == app::ColumnKind::area || kind == app::ColumnKind::amount) {
                    if (auto d = host::Decimal::parse(text)) text = d->to_general();
                }
                rec[std::string{cols[c].name}] = text;
            }
        }
        return out;
    }

    fs::path m_dir;
    static inline int s_case = 0;
};

// The records every office fixture holds, as stored.
const std::map<std::string, std::map<std::string, std::string>> k_office = {
    {"A001",
     {{"姓名", "张三"},
      {"出生日期", "1985-03-07"},
      {"身份证号", "110105198503070019"},
      {"核定面积", "75.3"},
      {"曾发金额", "1234.5"},
      {"家庭住址", "北京市朝阳区1号"}}},
    {"A002",
     {{"姓名", "李四"},
      {"出生日期", "1990-12-31"},
      {"身份证号", "110105199012310018"},
      {"核定面积", "88.1234"},
      {"曾发金额", "0.05"},
      {"家庭住址", "上海市\n浦东新区"},
      {"备注", "他说\"好\"，可以"}}},
    {"A003", {{"姓名", "王五"}, {"曾发金额", "99999999.99"}, {"家庭住址", "广州市,天河区"}}},
};

TEST_P(Import, EveryKindOfSourceStoresTheSameRecords) {
    for (const char* name : {"office_gbk.csv", "office.xlsx", "office.ods", "office.xls"}) {
        SCOPED_TRACE(name);
        importing::ImportOptions o;
        o.mode = importing::Mode::replace;
        const auto r = run(fixture(name), o);
        ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
        EXPECT_EQ(r.inserted, 3u);
        EXPECT_EQ(records(), k_office);
        // The unknown column is listed and left out; the list caption 原审核金额 is 曾发金额.
        std::set<std::string> ignored;
        for (const auto& m : r.matches) {
            if (m.column.empty()) ignored.insert(m.heading);
            if (m.heading == "原审核金额") {
                EXPECT_EQ(m.column, "曾发金额");
            }
        }
        EXPECT_EQ(ignored, std::set<std::string>{"不认识的列"});
        // The wrong check digit is a warning only, and the report says where.
        ASSERT_TRUE(r.report.has_value());
        const auto lines = python_csv(*r.report);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "行号|列|值|问题|级别");
        EXPECT_TRUE(lines[1].starts_with("3|身份证号|110105199012310018|")) << lines[1];
        EXPECT_TRUE(lines[1].ends_with("|警告")) << lines[1];
    }
}

TEST_P(Import, BadRowsWriteNothingAndTheReportNamesEachBadCell) {
    const auto first = write("first.csv", "编号,姓名,核定面积\nB000,原有的人,1.5\n");
    ASSERT_EQ(run(first).outcome, Outcome::stored);
    const auto before = records();

    const auto bad = fixture("bad.csv");
    const auto r = run(bad);
    EXPECT_EQ(r.outcome, Outcome::bad_rows);
    EXPECT_EQ(r.rows_read, 6u);
    EXPECT_EQ(r.rows_bad, 5u);
    EXPECT_EQ(records(), before) << "nothing is written when a row is bad";
    ASSERT_EQ(r.report, importing::report_path_for(bad));
    std::vector<std::string> found;
    for (const auto& line : python_csv(*r.report)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (;;) {
            const auto bar = line.find('|', at);
            f.push_back(line.substr(at, bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        ASSERT_EQ(f.size(), 5u) << line;
        found.push_back(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[4]);
    }
    // Line, column, value as found, level; the reasons are checked by their key words below.
    const std::vector<std::string> expected = {
        "行号|列|值|级别",
        "2|出生日期|1985-02-30|错误",
        "3|核定面积|70.12345|错误",
        "4|一次性领取额|1e3|错误",
        "4|性别|男女男|错误",
        "5|编号|B001|错误",
        "6|姓名||错误",
    };
    EXPECT_EQ(found, expected);
    const auto all = python_csv(*r.report);
    EXPECT_NE(all[1].find("真实的日期"), std::string::npos) << all[1];
    EXPECT_NE(all[2].find("4 位小数"), std::string::npos) << all[2];
    EXPECT_NE(all[4].find("最多 2 个字"), std::string::npos) << all[4];
    EXPECT_NE(all[5].find("与第 2 行重复"), std::string::npos) << all[5];
    EXPECT_NE(all[6].find("不能为空"), std::string::npos) << all[6];

    importing::ImportOptions skip;
    skip.skip_bad = true;
    const auto s = run(bad, skip);
    EXPECT_EQ(s.outcome, Outcome::stored) << s.message;
    EXPECT_EQ(s.inserted, 1u);
    EXPECT_EQ(s.rows_bad, 5u);
    auto after = records();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after["B000"], before.at("B000"));
    EXPECT_EQ(after["B006"]["出生日期"], "1986-07-08");
    EXPECT_EQ(after["B006"]["一次性领取额"], "100.25");

    // Fixed and fed back, the report goes away with its problems.
    importing::ImportOptions update;
    update.mode = importing::Mode::update;
    const auto fixed = write("bad.csv", "编号,姓名\nB000,改过的名字\nB007,新人\n");
    const auto u = run(fixed, update);
    EXPECT_EQ(u.outcome, Outcome::stored) << u.message;
    EXPECT_EQ(u.updated, 1u);
    EXPECT_EQ(u.inserted, 1u);
    EXPECT_FALSE(fs::exists(importing::report_path_for(fixed)));
    after = records();
    EXPECT_EQ(after["B000"]["姓名"], "改过的名字");
    EXPECT_EQ(after["B000"]["核定面积"], "1.5") << "columns the file lacks are kept";
}

TEST_P(Import, AppendUpdateAndReplace) {
    ASSERT_EQ(run(write("a.csv", "编号,姓名\nK1,甲\nK2,乙\n")).outcome, Outcome::stored);
    const auto again = write("b.csv", "编号,姓名\nK2,乙二\nK3,丙\n");
    const auto a = run(again);
    EXPECT_EQ(a.outcome, Outcome::bad_rows);
    ASSERT_FALSE(a.first_problems.empty());
    EXPECT_EQ(a.first_problems[0].line, 2u);
    EXPECT_NE(a.first_problems[0].reason.find("已有编号为 K2"), std::string::npos);
    EXPECT_EQ(records().size(), 2u);

    importing::ImportOptions o;
    o.mode = importing::Mode::replace;
    const auto r = run(again, o);
    EXPECT_EQ(r.outcome, Outcome::stored) << r.message;
    EXPECT_EQ(r.deleted, 2u);
    const auto after = records();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at("K2").at("姓名"), "乙二");
    EXPECT_TRUE(after.contains("K3"));

    // A replace whose file has a bad row deletes nothing.
    const auto broken = write("c.csv", "编号,姓名,出生日期\nK9,癸,1985-13-01\n");
    EXPECT_EQ(run(broken, o).outcome, Outcome::bad_rows);
    EXPECT_EQ(records(), after);
}

// A workbook far larger than a piece the import reads at once: every row comes through once and
// whole, however the package holds its parts (compressed or stored, elements with a prefix or
// without, texts in the cells or in a shared-strings part).
TEST_P(Import, ALargeWorkbookIsReadAPieceAtATime) {
    constexpr int k_rows = 20000;  // as make_fixtures.py writes them
    auto expected = [](int i) {
        char key[16], date[16];
        std::snprintf(key, sizeof key, "L%05d", i);
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1950 + i % 50, i % 12 + 1, i % 28 + 1);
        return std::vector<std::string>{key, "名字" + std::to_string(i * 7919 % 100003), date,
                                        std::to_string(i % 1000) + ".25"};
    };
    for (const char* name :
         {"large.xlsx", "large_stored.xlsx", "large_prefixed.xlsx", "large_lo.xlsx"}) {
        SCOPED_TRACE(name);
        importing::ImportOptions o;
        o.mode = importing::Mode::replace;
        const auto r = run(fixture(name), o);
        ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
        EXPECT_EQ(r.rows_read, static_cast<std::size_t>(k_rows));
        EXPECT_EQ(r.inserted, static_cast<std::size_t>(k_rows));
        std::size_t ncols = 0;
        const auto rows = all_rows(
            "SELECT 编号, 姓名, 出生日期, 核定面积 FROM t_05_baseinfo_old WHERE 编号 IN "
            "('L00000', 'L01234', 'L10007', 'L19999') ORDER BY 编号",
            &ncols);
        std::vector<std::vector<std::string>> found;
        for (std::size_t at = 0; at + ncols <= rows.size(); at += ncols) {
            found.emplace_back();
            for (std::size_t c = 0; c < ncols; ++c)
                found.back().push_back(app::value_text(rows[at + c]));
            found.back()[3] = host::Decimal::parse(found.back()[3])->to_general();
        }
        EXPECT_EQ(found, (std::vector<std::vector<std::string>>{expected(0), expected(1234),
                                                                expected(10007), expected(19999)}));
        const auto count = all_rows("SELECT count(*) FROM t_05_baseinfo_old");
        ASSERT_EQ(count.size(), 1u);
        EXPECT_EQ(app::value_text(count[0]), std::to_string(k_rows));
    }
}

// A sheet read a piece at a time may turn out broken after many rows were read and written: the
// import still leaves the table as it was and says the file is damaged.
TEST_P(Import, AWorkbookDamagedPartWayLeavesTheTableAsItWas) {
    ASSERT_EQ(run(write("a.csv", "编号,姓名\nK1,甲\nK2,乙\n")).outcome, Outcome::stored);
    const auto before = records();
    const auto file = fixture("large.xlsx");
    {
        // Garbage over the middle of the sheet's compressed bytes, which fill most of the file.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2));
        f << std::string(4096, '\xFF');
    }
    importing::ImportOptions o;
    o.mode = importing::Mode::replace;
    const auto r = run(file, o);
    EXPECT_EQ(r.outcome, Outcome::source_error);
    EXPECT_GT(r.rows_read, 1000u) << "the damage is found part way";
    EXPECT_NE(r.message.find("文件损坏"), std::string::npos) << r.message;
    // Near the row where it is found: past the rows handed out before.
    const auto near = r.message.find("坏处在第 ");
    ASSERT_NE(near, std::string::npos) << r.message;
    EXPECT_GT(std::stoul(r.message.substr(near + std::string{"坏处在第 "}.size())), r.rows_read)
        << r.message;
    EXPECT_EQ(r.inserted + r.deleted, 0u);
    EXPECT_EQ(records(), before);
}

// The 编号 met so far are kept on disk with a small cache: a repeat hundreds of thousands of
// rows after its first line is still found, and one the table holds is told apart from one the
// file repeats.
TEST_P(Import, RepeatedNumbersAreFoundFarApartAndApartFromTheTablesOwn) {
    ASSERT_EQ(run(write("a.csv", "编号,姓名\nK1,甲\nK2,乙\n")).outcome, Outcome::stored);
    constexpr int k_filler = 400000;
    std::string far = "编号,姓名\nK1,甲一\nK3,丙\nK1,甲二\n";
    for (int i = 0; i < k_filler; ++i)
        far.append("F").append(std::to_string(1000000 + i)).append(",某\n");
    far += "K3,丙二\nF1000007,某\n";
    const auto file = write("far.csv", far);
    const std::size_t last = 5 + k_filler;  // the line of "K3,丙二"

    struct Case {
        importing::Mode mode;
        std::vector<std::pair<std::size_t, std::string>> problems;  // line, words of the reason
    };
    const Case cases[] = {
        {importing::Mode::update,
         {{4, "与第 2 行重复"}, {last, "与第 3 行重复"}, {last + 1, "与第 12 行重复"}}},
        {importing::Mode::append,
         {{2, "已有编号为 K1"},
          {4, "与第 2 行重复"},
          {last, "与第 3 行重复"},
          {last + 1, "与第 12 行重复"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode == importing::Mode::update ? "update" : "append");
        importing::ImportOptions o;
        o.mode = c.mode;
        o.skip_bad = true;
        // An update writes row by row; checking is what this case is about.
        o.dry_run = c.mode == importing::Mode::update;
        const auto r = run(file, o);
        ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
        ASSERT_EQ(r.first_problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(r.first_problems[i].line, c.problems[i].first);
            EXPECT_EQ(r.first_problems[i].column, "编号");
            EXPECT_NE(r.first_problems[i].reason.find(c.problems[i].second), std::string::npos)
                << r.first_problems[i].reason;
        }
        EXPECT_EQ(r.rows_bad, c.problems.size());
        if (o.dry_run) continue;
        EXPECT_EQ(r.inserted, 1u + k_filler);
        std::size_t ncols = 0;
        const auto kept = all_rows(
            "SELECT 编号, 姓名 FROM t_05_baseinfo_old WHERE 编号 IN ('K1', 'K2', 'K3') ORDER BY "
            "编号",
            &ncols);
        std::vector<std::string> texts;
        for (const auto& v : kept) texts.push_back(app::value_text(v));
        EXPECT_EQ(texts, (std::vector<std::string>{"K1", "甲", "K2", "乙", "K3", "丙"}));
    }
}

TEST_P(Import, HeadingsAreMatchedByNameCaptionOrMapAndARequiredOneMissingStopsAtOnce) {
    const auto file = write("h.csv",
                            "职工号,姓名配偶,原审核金额,姓名\n"
                            "M1,配偶甲,12.30,甲\n"
                            "M2,配偶乙,bad,乙\n");
    const auto r = run(file);
    EXPECT_EQ(r.outcome, Outcome::bad_headings);
    EXPECT_EQ(r.rows_read, 0u) << "no row is read without 编号";
    EXPECT_NE(r.message.find("没有「编号」列"), std::string::npos) << r.message;
    EXPECT_FALSE(r.report.has_value());

    const auto map = write("map.txt", "# 旧系统的标题\n职工号 = 编号\n");
    importing::ImportOptions o;
    o.map_file = map;
    o.dry_run = true;
    const auto d = run(file, o);
    EXPECT_EQ(d.outcome, Outcome::bad_rows) << d.message;
    EXPECT_EQ(d.rows_good, 1u);
    EXPECT_EQ(d.rows_bad, 1u);
    EXPECT_FALSE(app::holds_baseinfo_table(db()) && !records().empty())
        << "a dry run writes nothing";
    std::map<std::string, std::string> matched;
    for (const auto& m : d.matches) matched[m.heading] = m.column + "/" + m.how;
    EXPECT_EQ(matched["职工号"], "编号/对照文件");
    EXPECT_EQ(matched["姓名配偶"], "姓名_配偶/列表标题");
    EXPECT_EQ(matched["原审核金额"], "曾发金额/列表标题");
    EXPECT_EQ(matched["姓名"], "姓名/列名");

    const auto wrong = write("wrong.txt", "职工号 = 工号\n");
    o.map_file = wrong;
    const auto w = run(file, o);
    EXPECT_EQ(w.outcome, Outcome::source_error);
    EXPECT_NE(w.message.find("「工号」不是表中的列"), std::string::npos) << w.message;
}

TEST_P(Import, CsvQuotingEncodingsAndDelimiters) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string body =
        "编号;姓名;备注\r\n\"Q1\";\"王;五\";\"第一行\r\n第二行 \"\"引\"\"\"\r\n";
    std::string gbk_tab;
    {
        // "编号\t姓名\t备注\nQ1\t王;五\t..." in GBK, made by iconv.
        const auto utf8 =
            write("tab_utf8.txt", "编号\t姓名\t备注\nQ1\t王;五\t\"第一行\n第二行 \"\"引\"\"\"\n");
        const std::string cmd = "iconv -f UTF-8 -t GBK '" + utf8.string() + "' > '" +
                                (m_dir / "tab_gbk.txt").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    const Case cases[] = {{"semi.csv", "\xEF\xBB\xBF" + body}, {"semi_nobom.csv", body}};
    for (const auto& c : cases) write(c.name, c.bytes);
    for (const char* name : {"semi.csv", "semi_nobom.csv", "tab_gbk.txt"}) {
        SCOPED_TRACE(name);
        importing::ImportOptions o;
        o.mode = importing::Mode::replace;
        const auto r = run(m_dir / name, o);
        ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
        const auto recs = records();
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs.at("Q1").at("姓名"), "王;五");
        EXPECT_EQ(recs.at("Q1").at("备注"), "第一行\n第二行 \"引\"");
    }
    // A file longer than the reader's pieces: quoted multi-byte values cross their borders.
    {
        std::string big = "编号,姓名,家庭住址\n";
        std::map<std::string, std::string> want;
        for (int i = 0; big.size() < 2'500'000; ++i) {
            // Appended, not `"literal" + string`, which GCC 12 at -O3 with _FORTIFY_SOURCE
            // misreads as an overlapping copy in char_traits.h.
            const std::string key = std::string{"L"}.append(std::to_string(i));
            const std::string address =
                std::string{"某市\"某区\"幸福小区"}.append(std::to_string(i)).append("栋");
            big += key + ",\"王小明\",\"" + address.substr(0, 6) + "\"\"某区\"\"幸福小区" +
                   std::to_string(i) + "栋\"\r\n";
            want[key] = address;
        }
        importing::ImportOptions o;
        o.mode = importing::Mode::replace;
        const auto r = run(write("long.csv", big), o);
        ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
        const auto recs = records();
        ASSERT_EQ(recs.size(), want.size());
        std::size_t wrong = 0;
        for (const auto& [key, address] : want)
            wrong += recs.at(key).at("家庭住址") != address || recs.at(key).at("姓名") != "王小明";
        EXPECT_EQ(wrong, 0u);
    }
    // A GBK file read as UTF-8 by the clerk's choice: every character is named, nothing stored.
    importing::ImportOptions o;
    o.source.encoding = importing::Encoding::utf8;
    o.mode = importing::Mode::replace;
    const auto r = run(m_dir / "tab_gbk.txt", o);
    EXPECT_NE(r.outcome, Outcome::stored);
    // A quote left open runs to the end of the file and is reported, not guessed at.
    const auto open_quote = write("open.csv", "编号,姓名\nO1,\"没有结束\nO2,乙\n");
    const auto q = run(open_quote);
    EXPECT_EQ(q.outcome, Outcome::bad_rows);
    ASSERT_FALSE(q.first_problems.empty());
    EXPECT_NE(q.first_problems[0].reason.find("第 2 行开始的引号没有配对"), std::string::npos);
}

TEST_P(Import, AnUpdateIsInTheEditHistoryAsAnImport) {
    ASSERT_EQ(run(write("a.csv", "编号,姓名,曾发金额\nE1,甲,1.10\nE2,乙,2.20\n")).outcome,
              Outcome::stored);
    importing::ImportOptions o;
    o.mode = importing::Mode::update;
    const auto r =
        run(write("b.csv", "编号,姓名,曾发金额\nE1,甲,1.10\nE2,乙二,2.20\nE3,丙,3\n"), o);
    ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
    EXPECT_EQ(r.updated, 2u);
    EXPECT_TRUE(app::history::for_record(db(), "E1").empty()) << "nothing of E1 changed";
    const auto e2 = app::history::for_record(db(), "E2");
    ASSERT_EQ(e2.size(), 1u) << "one entry for the one changed column, none from the server";
    EXPECT_EQ(e2[0].origin, "import");
    EXPECT_EQ(e2[0].column, "姓名");
    EXPECT_EQ(e2[0].old_value, "乙");
    EXPECT_EQ(e2[0].new_value, "乙二");
    EXPECT_TRUE(app::history::for_record(db(), "E3").empty()) << "an added record is no change";
    EXPECT_TRUE(app::history::verify(db()).intact);
}

TEST_P(Import, UpdatesAreHandedToTheHistoryInTheImportsTransaction) {
    ASSERT_EQ(run(write("a.csv", "编号,姓名,曾发金额\nH1,甲,1.10\nH2,乙,2.20\n")).outcome,
              Outcome::stored);
    std::vector<importing::HistoryEntry> seen;
    importing::set_import_history_writer(
        [&](host::db::Connection&, const importing::HistoryEntry& e) { seen.push_back(e); });
    importing::ImportOptions o;
    o.mode = importing::Mode::update;
    const auto file = write("b.csv", "编号,曾发金额,姓名\nH2,3.30,乙\nH3,4.40,丙\n");
    const auto r = run(file, o);
    EXPECT_EQ(r.outcome, Outcome::stored) << r.message;
    ASSERT_EQ(seen.size(), 1u) << "only the updated record; the added one has no history";
    EXPECT_EQ(seen[0].record, "H2");
    EXPECT_EQ(seen[0].columns, (std::vector<std::string>{"曾发金额", "姓名"}));
    ASSERT_EQ(seen[0].old_values.size(), 2u);
    ASSERT_EQ(seen[0].new_values.size(), 2u);
    EXPECT_EQ(host::Decimal::parse(app::value_text(seen[0].old_values[0]))->to_general(), "2.2");
    EXPECT_EQ(app::value_text(seen[0].new_values[0]), "3.30");
    EXPECT_EQ(app::value_text(seen[0].new_values[1]), "乙");

    // A history that cannot be written takes the import back with it.
    const auto before = records();
    importing::set_import_history_writer([](host::db::Connection&, const importing::HistoryEntry&) {
        throw host::db::DbError(host::db::DbError::Kind::statement, "the history is full");
    });
    const auto f = run(write("c.csv", "编号,曾发金额,姓名\nH1,9.99,甲\nH9,1,壬\n"), o);
    importing::set_import_history_writer({});
    EXPECT_EQ(f.outcome, Outcome::database_error);
    EXPECT_NE(f.message.find("the history is full"), std::string::npos) << f.message;
    EXPECT_EQ(records(), before);
}

// The employee result list, saved as a clerk saves it (编号 hidden, dates shown as 年 and 月),
// comes back as the same records, column for column: the workbook carries 编号 as a hidden
// column and whole dates in its date cells, the CSV for records every column and whole dates.
// Texts a spreadsheet would take for a formula come back as stored.
TEST_P(Import, AListTheProgramSavedComesBackAsTheSameRecords) {
    app::create_schema(db());
    app::DemoOptions demo;
    demo.records = 300;
    app::generate_demo(db(), demo);
    db().execute(
        "UPDATE t_05_baseinfo_old SET 家庭住址 = CASE (SELECT count(*) FROM t_05_baseinfo_old o "
        "WHERE o.编号 < t_05_baseinfo_old.编号) WHEN 0 THEN '=1+2' WHEN 1 THEN '-5号' WHEN 2 "
        "THEN '''引号' WHEN 3 THEN '''=A1' WHEN 4 THEN '@x' ELSE 家庭住址 END");
    const host::grid::ListDefinition def = listdefs::d_05_search_jbxx();
    std::vector<std::string> listed_columns;
    for (const auto& c : def.columns) listed_columns.push_back(c.name);
    auto listed = [&] {
        std::map<std::string, std::map<std::string, std::string>> out;
        for (const auto& [key, rec] : records()) {
            for (const auto& name : listed_columns)
                if (auto it = rec.find(name); it != rec.end()) out[key][name] = it->second;
            out[key];
        }
        return out;
    };
    const auto before = listed();
    ASSERT_EQ(before.size(), 300u);
    ASSERT_EQ(before.begin()->second.at("家庭住址"), "=1+2");

    for (const auto& [file, format] :
         {std::pair{"list.xlsx", host::grid::SaveFormat::xlsx},
          std::pair{"list.csv", host::grid::SaveFormat::csv_records}}) {
        SCOPED_TRACE(file);
        host::Transaction t;
        t.params = params();
        t.connect();
        ASSERT_EQ(t.sqlcode(), 0) << t.sqlerrtext();
        {
            host::grid::Grid grid{def};
            grid.settransobject(t);
            ASSERT_EQ(grid.retrieve(), 300);
            ASSERT_EQ(grid.saveas(m_dir / file, format), 1) << grid.last_error();
        }
        t.disconnect();
        importing::ImportOptions o;
        o.mode = importing::Mode::replace;
        const auto r = run(m_dir / file, o);
        ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
        EXPECT_EQ(r.deleted, 300u);
        EXPECT_EQ(r.inserted, 300u);
        for (const auto& m : r.matches) EXPECT_FALSE(m.column.empty()) << m.heading;
        EXPECT_EQ(listed(), before);
    }
    // What other programs read: 编号 is the workbook's last column, hidden; the CSV is headed
    // by the table's column names and holds whole dates.
    EXPECT_EQ(python_lines("import openpyxl,sys\n"
                           "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "c=ws.cell(1,ws.max_column)\n"
                           "print(c.value, ws.column_dimensions[c.column_letter].hidden)",
                           m_dir / "list.xlsx"),
              std::vector<std::string>{"编号 True"});
    const auto csv = python_csv(m_dir / "list.csv");
    ASSERT_EQ(csv.size(), 301u);
    EXPECT_EQ(
        csv[0],
        "分类编号|姓名|身份证号|参加工作时间|离退休时间|职务职称|房产证号|家庭住址|产权证面积|"
        "核定面积|未达标面积|一次性领取额|曾发金额|编号");
    // A spreadsheet opening it shows the formula-like texts as text.
    for (const char* guarded : {"|'=1+2|", "|'-5号|", "|''引号|"}) {
        EXPECT_TRUE(std::any_of(csv.begin(), csv.end(), [&](const std::string& l) {
            return l.find(guarded) != l.npos;
        })) << guarded;
    }
}

// --- a real trq05 process stopped by a signal -------------------------------------------

struct Child {
    pid_t pid = -1;
    int err = -1;  // the read end of its standard error
};

Child start_import(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        ::close(fds[0]);
        std::vector<char*> argv;
        std::string exe = TRQ05_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Reads the child's standard error until a progress line shows it is writing rows.
bool wait_for_progress(const Child& c) {
    std::string seen;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(c.err, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find("已读") != std::string::npos) return true;
    }
}

TEST_P(Import, AnImportStoppedBySignalLeavesTheTableAsItWas) {
    ASSERT_EQ(run(write("a.csv", "编号,姓名,曾发金额\nK1,甲,1.10\nK2,乙,2.20\n")).outcome,
              Outcome::stored);
    const auto before = records();
    // Enough rows that the import is still writing when the first progress line comes.
    const fs::path big = m_dir / "big.csv";
    {
        std::ofstream out(big, std::ios::binary);
        out << "编号,姓名,出生日期,核定面积,曾发金额,家庭住址\n";
        for (int i = 0; i < 400000; ++i)
            out << "N" << i << ",姓名" << i << ",1985/3/" << (i % 28 + 1) << "," << i % 1000
                << ".25,12.5,某地某街" << i << "号\n";
    }
    const std::vector<std::string> where =
        is_pg() ? std::vector<std::string>{"--pg", params().database}
                : std::vector<std::string>{"--db", params().database};
    for (const int sig : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(sig == SIGKILL ? "SIGKILL" : "SIGINT");
        std::vector<std::string> args{"import"};
        args.insert(args.end(), where.begin(), where.end());
        args.push_back(big.string());
        args.push_back("--replace");
        const Child c = start_import(args);
        ASSERT_GT(c.pid, 0);
        const bool writing = wait_for_progress(c);
        ::kill(c.pid, sig);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        ::close(c.err);
        ASSERT_TRUE(writing) << "the import ended before it could be stopped";
        if (sig == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 130) << "a person's Ctrl+C cancels the import";
        }
        // A new connection sees the table as it was: SQLite rolls the journal back, the
        // server drops the dead session's transaction.
        auto other = open_another();
        std::vector<host::db::Value> n;
        other->select("SELECT count(*) FROM t_05_baseinfo_old")->fetch(n, 1);
        EXPECT_EQ(std::get<std::int64_t>(n.at(0)), 2);
        EXPECT_EQ(records(), before);
    }
}

// The preview finds the problems the import finds, row for row, and shows as stored what the
// import stores.
TEST_P(Import, ThePreviewFindsWhatTheImportFinds) {
    for (const char* name : {"bad.csv", "office_gbk.csv", "office.xlsx"}) {
        SCOPED_TRACE(name);
        const auto file = fixture(name);
        importing::ImportOptions o;
        o.skip_bad = true;
        o.mode = importing::Mode::replace;
        const auto r = run(file, o);
        ASSERT_EQ(r.outcome, Outcome::stored) << r.message;
        std::set<std::string> reported;
        if (r.report) {
            for (const auto& line : python_csv(*r.report)) {
                const auto comma = line.find('|', line.find('|') + 1);
                const std::string level = line.substr(line.rfind('|') + 1);
                if (level != "级别") reported.insert(line.substr(0, comma) + "|" + level);
            }
        }
        const auto p = importing::preview_import(file, {});
        ASSERT_TRUE(p.ok()) << p.message;
        std::set<std::string> previewed;
        for (const auto& row : p.rows) {
            for (std::size_t c = 0; c < p.columns.size(); ++c) {
                const auto& cell = row.cells[c];
                if (!cell.problem.empty())
                    previewed.insert(std::to_string(row.line) + "|" + p.columns[c] + "|" +
                                     (cell.warning ? "警告" : "错误"));
            }
        }
        EXPECT_EQ(previewed, reported);
        // The good rows' values as the database now holds them.
        const auto stored = records();
        for (const auto& row : p.rows) {
            if (row.bad) continue;
            const auto key = row.cells.at(0).stored.value_or("");
            ASSERT_TRUE(stored.contains(key)) << key;
            for (std::size_t c = 1; c < p.columns.size(); ++c) {
                const auto it = stored.at(key).find(p.columns[c]);
                const auto& shown = row.cells[c].stored;
                EXPECT_EQ(shown.has_value(), it != stored.at(key).end()) << key << p.columns[c];
                if (!shown || it == stored.at(key).end()) continue;
                std::string text = *shown;
                if (auto d = host::Decimal::parse(text)) text = d->to_general();
                EXPECT_EQ(text, it->second) << key << " " << p.columns[c];
            }
        }
    }
}

// A cell that cannot be stored leaves no value behind: the row after a good one is not taken
// for a repeat of its 编号, in the report nor in the preview.
TEST_P(Import, ABadCellIsReportedOnceAndNotTakenForTheRowBefore) {
    const std::string too_long(21, 'X');
    std::string long_name;
    for (int i = 0; i < 21; ++i) long_name += "名";
    const auto file =
        write("l.csv", "编号,姓名\nL1,甲\n" + too_long + ",乙\nL3," + long_name + "\n");
    const auto r = run(file);
    EXPECT_EQ(r.outcome, Outcome::bad_rows);
    ASSERT_TRUE(r.report.has_value());
    const auto lines = python_csv(*r.report);
    ASSERT_EQ(lines.size(), 3u) << "one problem for each bad row";
    EXPECT_TRUE(lines[1].starts_with("3|编号|" + too_long + "|「编号」最多 20 个字")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("4|姓名|")) << lines[2];
    EXPECT_NE(lines[2].find("最多 20 个字"), std::string::npos) << lines[2];

    const auto p = importing::preview_import(file, {});
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[1].cells[0].problem.find("「编号」最多 20 个字"), 0u)
        << p.rows[1].cells[0].problem;
    EXPECT_EQ(p.rows[1].cells[0].problem.find("重复"), std::string::npos);
    EXPECT_EQ(p.rows[2].cells[1].problem.find("不能为空"), std::string::npos);
}

// Given the database, the preview looks the rows' 编号 up as the import does.
TEST_P(Import, ThePreviewLooksUpTheRecordsAlreadyStored) {
    const auto b = write("b.csv", "编号,姓名\nP2,乙二\nP3,丙\n");
    // No table yet: nothing is stored.
    auto none = importing::preview_import(b, {}, 20, &db());
    ASSERT_TRUE(none.ok()) << none.message;
    EXPECT_TRUE(none.database_checked);
    EXPECT_FALSE(none.rows.at(0).in_table);

    ASSERT_EQ(run(write("a.csv", "编号,姓名\nP1,甲\nP2,乙\n")).outcome, Outcome::stored);
    struct Case {
        importing::Mode mode;
        bool first_bad;
    };
    for (const Case c : {Case{importing::Mode::append, true}, Case{importing::Mode::update, false},
                         Case{importing::Mode::replace, false}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        importing::ImportOptions o;
        o.mode = c.mode;
        const auto p = importing::preview_import(b, o, 20, &db());
        ASSERT_TRUE(p.ok()) << p.message;
        EXPECT_TRUE(p.database_checked);
        EXPECT_EQ(p.database_problem, "");
        ASSERT_EQ(p.rows.size(), 2u);
        EXPECT_TRUE(p.rows[0].in_table);
        EXPECT_FALSE(p.rows[1].in_table);
        EXPECT_EQ(p.rows[0].bad, c.first_bad);
        EXPECT_FALSE(p.rows[1].bad);
        const auto& key = p.rows[0].cells.at(0);
        EXPECT_EQ(key.problem.find("数据库中已有编号为 P2 的记录") == 0, c.first_bad)
            << key.problem;

        // The import finds the same.
        o.dry_run = true;
        const auto r = run(b, o);
        EXPECT_EQ(r.rows_bad, c.first_bad ? 1u : 0u);
        if (c.first_bad) {
            ASSERT_FALSE(r.first_problems.empty());
            EXPECT_EQ(r.first_problems[0].reason, key.problem);
        }
    }
    // Without the database the file alone is read.
    const auto alone = importing::preview_import(b, {});
    EXPECT_FALSE(alone.database_checked);
    EXPECT_FALSE(alone.rows.at(0).in_table);
    EXPECT_FALSE(alone.rows.at(0).bad);
}

TRQ05_BOTH_BACKENDS(Import);

// The preview reads the file only: no database.
class Preview : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fixtures().parent_path() /
                ("trq05_preview_" + std::to_string(::getpid()) + "_" + std::to_string(++s_case));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The previewed cell of `column` in the row of that line.
    static const importing::PreviewCell& cell(const importing::ImportPreview& p, std::size_t line,
                                              const std::string& column) {
        const auto c = std::find(p.columns.begin(), p.columns.end(), column);
        EXPECT_NE(c, p.columns.end()) << column;
        for (const auto& row : p.rows) {
            if (row.line == line)
                return row.cells.at(static_cast<std::size_t>(c - p.columns.begin()));
        }
        ADD_FAILURE() << "no row of line " << line;
        static const importing::PreviewCell none;
        return none;
    }
    // The previewed cell of `column` in the n-th row shown.
    static const importing::PreviewCell& nth(const importing::ImportPreview& p, std::size_t n,
                                             const std::string& column) {
        const auto c = std::find(p.columns.begin(), p.columns.end(), column);
        EXPECT_NE(c, p.columns.end()) << column;
        return p.rows.at(n).cells.at(static_cast<std::size_t>(c - p.columns.begin()));
    }
    fs::path m_dir;
    static inline int s_case = 0;
};

TEST_F(Preview, EveryKindOfSourceShowsTheRecordsAsTheyWillBeStored) {
    for (const char* name : {"office_gbk.csv", "office.xlsx", "office.ods", "office.xls"}) {
        SCOPED_TRACE(name);
        const auto p = importing::preview_import(fixtures() / name, {});
        ASSERT_TRUE(p.ok()) << p.message;
        const std::string kind = fs::path(name).extension().string().substr(1);
        EXPECT_EQ(p.kind, kind == "csv"    ? "CSV"
                          : kind == "xlsx" ? "XLSX"
                          : kind == "ods"  ? "ODS"
                                           : "XLS");
        if (kind == "csv") {
            EXPECT_EQ(p.source_description, "CSV，GBK 编码，以逗号分隔");
        }
        std::map<std::string, std::string> how;
        for (const auto& m : p.matches)
            how[m.heading] = m.column.empty() ? "-" : m.how + ":" + m.column;
        EXPECT_EQ(how.at("编号"), "列名:编号");
        EXPECT_EQ(how.at("原审核金额"), "列表标题:曾发金额");
        EXPECT_EQ(how.at("不认识的列"), "-");
        EXPECT_EQ(p.columns.size(), 8u) << "the unmatched column is not shown";
        // Excel's empty trailing row is no record.
        ASSERT_EQ(p.rows.size(), 3u);
        EXPECT_FALSE(p.more_rows);
        EXPECT_EQ(nth(p, 0, "出生日期").stored, "1985-03-07");
        EXPECT_EQ(nth(p, 0, "曾发金额").stored, "1234.50") << "a number stored as text";
        EXPECT_EQ(nth(p, 2, "出生日期").stored, std::nullopt);
        EXPECT_EQ(nth(p, 2, "曾发金额").stored, "99999999.99");
        const auto& id = nth(p, 1, "身份证号");
        EXPECT_TRUE(id.warning);
        EXPECT_NE(id.problem.find("校验位"), std::string::npos) << id.problem;
        EXPECT_EQ(id.stored, "110105199012310018") << "a warning is stored all the same";
        for (const auto& row : p.rows) EXPECT_FALSE(row.bad) << row.line;
    }
}

TEST_F(Preview, BadCellsAreMarkedWithTheReason) {
    const auto p = importing::preview_import(fixtures() / "bad.csv", {});
    ASSERT_TRUE(p.ok()) << p.message;
    EXPECT_EQ(p.source_description, "CSV，UTF-8 编码，以逗号分隔");
    ASSERT_EQ(p.rows.size(), 6u);
    struct Case {
        std::size_t line;
        const char* column;
        const char* found;
        const char* reason;  // empty: the cell is good
        const char* stored;  // what is stored when good
    };
    const Case cases[] = {
        {2, "出生日期", "1985-02-30", "真实的日期", ""},
        {3, "出生日期", "1985-2-3", "", "1985-02-03"},
        {3, "核定面积", "70.12345", "4 位小数", ""},
        {4, "一次性领取额", "1e3", "", ""},
        {4, "性别", "男女男", "最多 2 个字", ""},
        {5, "编号", "B001", "与第 2 行重复", ""},
        {6, "姓名", "", "不能为空", ""},
        {7, "出生日期", "1986年7月8日", "", "1986-07-08"},
        {7, "一次性领取额", "100.25", "", "100.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.column);
        const auto& got = cell(p, c.line, c.column);
        EXPECT_EQ(got.found, c.found);
        if (std::string_view{c.column} == "一次性领取额" && c.line == 4) {
            EXPECT_FALSE(got.problem.empty());
            continue;
        }
        if (*c.reason == '\0') {
            EXPECT_EQ(got.problem, "");
            EXPECT_EQ(got.stored, c.stored);
        } else {
            EXPECT_NE(got.problem.find(c.reason), std::string::npos) << got.problem;
            EXPECT_FALSE(got.warning);
        }
    }
    std::vector<bool> bad;
    for (const auto& row : p.rows) bad.push_back(row.bad);
    EXPECT_EQ(bad, (std::vector<bool>{true, true, true, true, true, false}));
}

TEST_F(Preview, TheFirstRowsOnlyAndTheFaultsOfARow) {
    std::string text = "编号,姓名\n";
    for (int i = 0; i < 50; ++i) text.append("R").append(std::to_string(i)).append(",某人\n");
    const auto p = importing::preview_import(write("many.csv", text), {}, 20);
    EXPECT_EQ(p.rows.size(), 20u);
    EXPECT_TRUE(p.more_rows);
    EXPECT_EQ(p.rows.back().line, 21u);

    const auto extra =
        importing::preview_import(write("extra.csv", "编号,姓名\nX1,张,三\nX2,\"没有结束\n"), {});
    ASSERT_TRUE(extra.ok()) << extra.message;
    ASSERT_EQ(extra.rows.size(), 2u);
    ASSERT_EQ(extra.rows[0].problems.size(), 1u);
    EXPECT_NE(extra.rows[0].problems[0].find("多出内容"), std::string::npos);
    EXPECT_TRUE(extra.rows[0].bad);
    EXPECT_FALSE(extra.rows[1].problems.empty()) << "a quote left open";
    EXPECT_TRUE(extra.rows[1].bad);
}

TEST_F(Preview, WhatStopsAnImportIsSaidAndTheHeadingsStillShown) {
    const auto no_name = importing::preview_import(write("n.csv", "编号,名字\nA,甲\n"), {});
    EXPECT_EQ(no_name.outcome, Outcome::bad_headings);
    EXPECT_NE(no_name.message.find("没有「姓名」列"), std::string::npos) << no_name.message;
    ASSERT_EQ(no_name.matches.size(), 2u);
    EXPECT_EQ(no_name.matches[1].column, "");
    EXPECT_TRUE(no_name.rows.empty());

    const auto twice =
        importing::preview_import(write("t.csv", "编号,姓名,原审核金额,曾发金额\n"), {});
    EXPECT_EQ(twice.outcome, Outcome::bad_headings);
    EXPECT_NE(twice.message.find("两列都对应「曾发金额」"), std::string::npos) << twice.message;

    const auto empty = importing::preview_import(write("e.csv", ""), {});
    EXPECT_EQ(empty.outcome, Outcome::bad_headings);

    const auto missing = importing::preview_import(m_dir / "none.csv", {});
    EXPECT_EQ(missing.outcome, Outcome::source_error);
    EXPECT_NE(missing.message.find("无法打开文件"), std::string::npos) << missing.message;
    const auto broken = importing::preview_import(write("broken.xlsx", "not a workbook"), {});
    EXPECT_EQ(broken.outcome, Outcome::source_error);
    EXPECT_FALSE(broken.message.empty());

    importing::ImportOptions sheet;
    sheet.source.sheet = "没有这页";
    const auto no_sheet = importing::preview_import(fixtures() / "office.xlsx", sheet);
    EXPECT_EQ(no_sheet.outcome, Outcome::source_error);
    EXPECT_NE(no_sheet.message.find("「职工」"), std::string::npos) << no_sheet.message;

    // A GBK file read as UTF-8 when the clerk says so: its cells are not valid text then.
    importing::ImportOptions utf8;
    utf8.source.encoding = importing::Encoding::utf8;
    const auto forced = importing::preview_import(fixtures() / "office_gbk.csv", utf8);
    EXPECT_NE(forced.source_description.find("UTF-8"), std::string::npos);
}

}  // namespace
