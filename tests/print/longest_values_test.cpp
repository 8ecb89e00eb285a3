// Printing never cuts a value: a search whose rows hold the longest values the columns allow
// (18-digit identity numbers, the longest address the database keeps, the widest amounts, a
// name of 20 characters), printed through the runner on every paper and in both arrangements,
// and each PDF read back with poppler's pdftotext. Every word must stand inside the cell of its
// column; the words of each cell, joined, must be its whole value; every caption whole on every
// sheet; the conditions in the heading, the page label at the foot.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_windows.h"
#include "app/schema.h"
#include "cli/session.h"
#include "host/grid/grid.h"
#include "print/print_document.h"
#include "print/render.h"
#include "support/command_output.h"
#include "support/sqlca_backend.h"

namespace {

using trq05_test::command_output;

std::string without_blanks(std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
    return s;
}

// The first `n` characters of a text of three-byte characters, the text repeated as needed.
std::string chars(std::string_view cjk, std::size_t n) {
    std::string out;
    while (out.size() < 3 * n) out += cjk;
    return out.substr(0, 3 * n);
}

struct Word {
    double x0, y0, x1, y1;
    std::string text;
};

// Every page's words with their boxes, in points from the top left corner.
// pdftotext writes the words as HTML text.
std::string unescaped(std::string s) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                   {"&gt;", ">"},
                                   {"&quot;", "\""},
                                   {"&apos;", "'"},
                                   {"&amp;", "&"}}) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    return s;
}

std::vector<std::vector<Word>> read_words(const std::filesystem::path& pdf) {
    const std::string html = command_output("pdftotext -bbox '" + pdf.string() + "' -");
    std::vector<std::vector<Word>> pages;
    std::istringstream in{html};
    const std::regex word{
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*)</word>)re"};
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("<page ") != std::string::npos) pages.emplace_back();
        std::smatch m;
        if (!pages.empty() && std::regex_search(line, m, word))
            pages.back().push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                                    std::stod(m[4]), unescaped(m[5])});
    }
    return pages;
}

constexpr double pt = 72.0 / 25.4;  // points a millimetre
constexpr double slack = 0.3;       // points: pdftotext's rounding of the boxes

// The words whose middle lies in the box, in reading order (top to bottom, left to right).
std::string joined(const std::vector<Word>& words, double left, double top, double right,
                   double bottom) {
    std::vector<const Word*> in;
    for (const auto& w : words) {
        const double x = (w.x0 + w.x1) / 2;
        const double y = (w.y0 + w.y1) / 2;
        if (x >= left && x < right && y >= top && y < bottom) in.push_back(&w);
    }
    std::stable_sort(in.begin(), in.end(), [](const Word* a, const Word* b) {
        if (std::abs(a->y0 - b->y0) > 1.0) return a->y0 < b->y0;
        return a->x0 < b->x0;
    });
    std::string s;
    for (const auto* w : in) s += w->text;
    return s;
}

class LongestValues : public trq05_test::SqlcaBackendTest {
  protected:
    void SetUp() override {
        SqlcaBackendTest::SetUp();
        if (IsSkipped()) return;
        print::ensure_gui_application();
        app::create_schema(db());
        // PostgreSQL keeps the address to its declared 60 characters; SQLite keeps what it is
        // given, as a database filled by other programs may hold.
        const std::size_t address = GetParam() == trq05_test::Backend::sqlite ? 100 : 60;
        for (int i = 1; i <= rows; ++i) {
            const std::string n = std::to_string(1000 + i);
            const std::string sql =
                "INSERT INTO t_05_baseinfo_old (编号, 分类编号, 姓名, 职务职称, 身份证号, "
                "房产证号, "
                "家庭住址, 参加工作时间, 离退休时间, 产权证面积, 核定面积, 未达标面积, "
                "一次性领取额, "
                "曾发金额) VALUES ('P" +
                n + "', '" + chars("类别甲乙丙丁戊己庚辛", 10) + "', '张" +
                chars("欧阳慕容司马上官诸葛东方皇甫尉迟", 19) + "', '" +
                chars("高级工程师兼副总经济师及办公室主任", 20) + "', '11010119350623" + n +
                "', '房权证开字第" + n + "00000000000000000000', '" +
                chars("北京市朝阳区建国门外大街甲十八号院东楼", address) + "', '1958-12-01', " +
                (i % 2 == 0 ? "'2018-12-01'" : "NULL") +
                ", 99999999.9999, -99999999.9999, -99999999.9999, -9999999999.99, "
                "-9999999999.99)";
            db().execute(sql);
        }
        connect_sqlca();
        m_pdf = std::filesystem::temp_directory_path() /
                ("trq05_longest_" + std::to_string(::getpid()) + ".pdf");
    }
    void TearDown() override {
        m_session.reset();
        std::filesystem::remove(m_pdf);
        SqlcaBackendTest::TearDown();
    }
    // Builds the session lazily: its output goes to the stream of each act().
    std::string script(const std::string& lines, bool succeeds = true) {
        if (!m_session) m_session = std::make_unique<cli::Session>(m_out);
        std::istringstream in{lines};
        const bool ok = m_session->run(in);
        const std::string said = m_out.str();
        m_out.str({});
        EXPECT_EQ(ok, succeeds) << said;
        return said;
    }

    static constexpr int rows = 45;
    std::ostringstream m_out;
    std::unique_ptr<cli::Session> m_session;
    std::filesystem::path m_pdf;
};

TEST_P(LongestValues, EveryValueAndCaptionStandsWholeInItsCellOnEveryPaper) {
    script(
        "open w_05_search_jbxx\n"
        "click cbx_like\n"
        "type sle_value 张\n"
        "select 产权证面积\n"
        "pick ddlb_1 >=\n"
        "type em_1 80\n"
        "click cb_find\n"
        "click cb_print\n");
    const auto* setup = app::global::w_05_print_setup.get();
    ASSERT_NE(setup, nullptr);
    const host::grid::Grid& grid = setup->print_grid()->engine();
    ASSERT_EQ(grid.rowcount(), rows);
    EXPECT_EQ(setup->print_conditions(), "姓名 包含张；产权证面积 >=80.00");

    struct Case {
        const char* paper;
        const char* arrangement;
    };
    const Case cases[] = {
        {"A4 landscape", "fit"},  {"A4 landscape", "split"}, {"A4 portrait", "fit"},
        {"A4 portrait", "split"}, {"A3 landscape", "fit"},   {"A3 landscape", "split"},
        {"A3 portrait", "fit"},   {"A3 portrait", "split"},  {"B5 portrait", "fit"},
        {"B5 portrait", "split"},
    };
    std::set<double> sizes;
    std::set<int> parts;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string{k.paper} + " " + k.arrangement);
        const std::string said = script(std::string{"print-paper "} + k.paper + "\nprint-setup " +
                                        k.arrangement + "\nprint-pdf " + m_pdf.string() + "\n");
        // The PDF's layout, as the print set-up window makes it for the preview and the PDF.
        const auto doc = setup->document(print::print_metrics());
        sizes.insert(doc.points());
        parts.insert(doc.part_count());
        EXPECT_NE(
            said.find("pdf: " + m_pdf.string() + " " + std::to_string(doc.page_count()) + " pages"),
            std::string::npos)
            << said;
        if (std::string{k.arrangement} == "split") {
            EXPECT_EQ(doc.points(), print::PrintDocument::body_points);
        }
        EXPECT_GE(doc.points(), print::PrintDocument::floor_points);
        const auto pages = read_words(m_pdf);
        ASSERT_EQ(static_cast<int>(pages.size()), doc.page_count());

        // Each row's cells, found on the sheets: every printed column of every row once.
        std::map<long, std::set<int>> seen;
        const auto printed = print::printed_columns(grid, {});
        for (int p = 1; p <= doc.page_count(); ++p) {
            SCOPED_TRACE("sheet " + std::to_string(p));
            const auto& words = pages[static_cast<std::size_t>(p - 1)];
            const double width = doc.paper().width * pt;
            for (const auto& w : words) {
                EXPECT_GE(w.x0, doc.content_left() * pt - slack) << w.text;
                EXPECT_LE(w.x1, width - doc.content_left() * pt + slack) << w.text;
            }
            EXPECT_NE(without_blanks(joined(words, 0, 0, width, doc.caption_top() * pt))
                          .find(without_blanks("查询条件：姓名 包含张；产权证面积 >=80.00")),
                      std::string::npos);
            EXPECT_EQ(without_blanks(joined(words, 0, doc.body_bottom() * pt, width, 1e9)),
                      without_blanks(doc.page_label(p)));

            const auto& columns = doc.columns_on(p);
            if (doc.part_count() > 1) {
                // The key columns head every sheet.
                ASSERT_GE(columns.size(), 2u);
                EXPECT_EQ(
                    grid.definition().columns[static_cast<std::size_t>(columns[0].column - 1)].name,
                    "分类编号");
                EXPECT_EQ(
                    grid.definition().columns[static_cast<std::size_t>(columns[1].column - 1)].name,
                    "姓名");
            }
            const auto cell_check = [&](const print::PrintDocument::Place& place, double top,
                                        double bottom, const std::string& want) {
                const double left = place.x * pt;
                const double right = (place.x + place.width) * pt;
                for (const auto& w : words) {
                    const double x = (w.x0 + w.x1) / 2;
                    const double y = (w.y0 + w.y1) / 2;
                    if (x < left || x >= right || y < top || y >= bottom) continue;
                    EXPECT_GE(w.x0, left - slack) << w.text << " sticks out of its cell";
                    EXPECT_LE(w.x1, right + slack) << w.text << " sticks out of its cell";
                }
                EXPECT_EQ(without_blanks(joined(words, left, top, right, bottom)),
                          without_blanks(want));
            };
            for (const auto& c : columns) {
                cell_check(
                    c, doc.caption_top() * pt, doc.body_top() * pt,
                    grid.definition().columns[static_cast<std::size_t>(c.column - 1)].header.text);
            }
            const auto r = doc.rows_on(p);
            double top = doc.body_top();
            for (long row = r.first; row < r.first + r.count; ++row) {
                const double bottom = top + doc.row_lines(row) * doc.line_height();
                for (const auto& c : columns) {
                    cell_check(c, top * pt, bottom * pt, grid.display_text(row, c.column));
                    seen[row].insert(c.column);
                }
                top = bottom;
            }
            if (r.totals) {
                EXPECT_EQ(without_blanks(
                              joined(words, 0, top * pt, width, (top + doc.line_height()) * pt)),
                          "合计：" + std::to_string(rows));
            }
        }
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(rows));
        for (const auto& [row, columns] : seen)
            EXPECT_EQ(columns.size(), printed.size()) << "row " << row;
    }
    // The cases reach every rule: shrunk or wrapped at the floor, and continued on more sheets.
    EXPECT_GT(parts.size(), 1u);
    EXPECT_TRUE(sizes.contains(print::PrintDocument::floor_points));
}

TEST_P(LongestValues, TheColumnsChosenAndTheConditionsOfTheLastFindArePrinted) {
    script("open w_05_search_jbxx\nclick cb_print\n");
    auto* setup = app::global::w_05_print_setup.get();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->print_conditions(), "");

    auto said = script("print-columns 姓名 身份证号\n");
    EXPECT_NE(said.find("A4 landscape fit, 2 sheets, 9 pt, columns 姓名 身份证号\n"),
              std::string::npos)
        << said;
    // The last printed column stays printed; a column the list does not show is refused.
    EXPECT_TRUE(setup->set_printed("身份证号", false));
    EXPECT_FALSE(setup->set_printed("姓名", false));
    EXPECT_TRUE(setup->set_printed("身份证号", true));
    said = script("print-columns 家庭住址 不存在\n", false);
    EXPECT_NE(said.find("the list has no visible column \"不存在\""), std::string::npos) << said;
    said = script("print-pdf " + m_pdf.string() + "\n");
    auto text = without_blanks(command_output("pdftotext '" + m_pdf.string() + "' -"));
    EXPECT_NE(text.find("查询条件：全部记录"), std::string::npos) << text;
    EXPECT_NE(text.find("身份证号"), std::string::npos);
    EXPECT_EQ(text.find("家庭住址"), std::string::npos) << "left out";

    // A condition typed but not yet found is not what the rows were selected by.
    script("click cbx_like\ntype sle_value 张\n");
    EXPECT_EQ(setup->print_conditions(), "");
    script("click cb_find\n");
    EXPECT_EQ(setup->print_conditions(), "姓名 包含张");
    script("click cb_refresh\nprint-columns all\nprint-pdf " + m_pdf.string() + "\n");
    EXPECT_EQ(setup->print_conditions(), "");
    text = without_blanks(command_output("pdftotext '" + m_pdf.string() + "' -"));
    EXPECT_NE(text.find("查询条件：全部记录"), std::string::npos) << text;
    EXPECT_NE(text.find("家庭住址"), std::string::npos);
}

TRQ05_BOTH_BACKENDS(LongestValues);

}  // namespace
