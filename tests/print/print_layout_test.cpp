// The print layout without a paint device: a grid of the employee list, metrics of a simple
// font (a letter or digit half an em, any other character one), and the rule fit, shrink,
// wrap, split.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/grid/grid.h"
#include "listdefs/listdefs.h"
#include "print/print_document.h"

namespace {

// Half an em or a whole one; `em` is the em at 1 point (a real one is 25.4 / 72 mm).
class HalfAndWhole final : public print::FontMetrics {
  public:
    explicit HalfAndWhole(double em) : m_em{em} {}
    double advance(char32_t c, bool bold) const override {
        return (c < 128 ? 0.5 : 1.0) * m_em * (bold ? 1.1 : 1.0);
    }

  private:
    double m_em;
};

const HalfAndWhole unit{1.0};  // a millimetre for easy sums
const HalfAndWhole metrics{25.4 / 72};

TEST(BreakLines, BreaksAfterWhatFitsAndKeepsRunsOfDigitsTogether) {
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abc", 10, {"abc"}},
        {"", 10, {""}},
        {"一二三四五", 2.5, {"一二", "三四", "五"}},
        {"一二三四", 4, {"一二三四"}},  // exactly as wide as the line
        // The number would be cut after 12: it moves to the next line whole.
        {"地址12345号", 4, {"地址", "12345号"}},
        // A run wider than a line is broken where it must be.
        {"1234567890", 2, {"1234", "5678", "90"}},
        {"甲\n乙", 10, {"甲", "乙"}},
        // A character wider than the line still takes one.
        {"甲乙", 0.5, {"甲", "乙"}},
    };
    for (const auto& c : cases) {
        const auto got = print::break_lines(unit, c.text, c.width, 1.0);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines) << c.text;
    }
}

TEST(TextWidth, CountsCharactersNotBytesAndSurvivesBrokenUtf8) {
    EXPECT_DOUBLE_EQ(print::text_width(unit, "张三12", 9), (1 + 1 + 0.5 + 0.5) * 9);
    // Each byte of a cut-off sequence reads as a replacement character, never past the end.
    EXPECT_DOUBLE_EQ(print::text_width(unit, "a\xE5\xBC", 1), 0.5 + 1 + 1);
}

class Layout : public testing::Test {
  protected:
    void SetUp() override {
        m_grid = std::make_unique<host::grid::Grid>(listdefs::d_05_search_jbxx());
    }
    int column(const char* name) const {
        return static_cast<int>(*m_grid->definition().column_index(name)) + 1;
    }
    // Rows with these values in every row (columns by name).
    void add_rows(long n, const std::vector<std::pair<const char*, std::string>>& values) {
        for (long i = 0; i < n; ++i) {
            const long r = m_grid->insertrow(0);
            for (const auto& [name, value] : values)
                ASSERT_EQ(m_grid->setitem(r, column(name), value), 1) << name << "=" << value;
        }
    }
    print::PrintDocument layout(print::Paper paper, print::Orientation o,
                                print::Arrangement a = print::Arrangement::fit) const {
        print::PrintOptions options;
        options.setup = {paper, o};
        options.arrangement = a;
        return print::PrintDocument{*m_grid, "职工基本信息查询", host::Date{2024, 5, 6}, options,
                                    metrics};
    }
    // No column is narrower than its caption, none that may not wrap narrower than its widest
    // value; on every sheet the columns stand side by side within the printable width.
    void expect_nothing_cut(const print::PrintDocument& doc) const {
        const auto& def = m_grid->definition();
        const double pt = doc.points();
        for (int p = 1; p <= doc.part_count(); ++p) {
            double x = doc.content_left();
            for (const auto& c : doc.columns_on(p)) {
                const auto& col = def.columns[static_cast<std::size_t>(c.column - 1)];
                const double inner = c.width - 2 * print::PrintDocument::pad + 1e-9;
                EXPECT_GE(c.x, x - 1e-9) << col.name;
                EXPECT_GE(inner, print::text_width(metrics, col.header.text, pt)) << col.name;
                for (long r = 1; r <= m_grid->rowcount(); ++r) {
                    const auto text = m_grid->display_text(r, c.column);
                    if (!c.wraps) {
                        EXPECT_GE(inner, print::text_width(metrics, text, pt)) << col.name;
                        continue;
                    }
                    for (const auto line : doc.cell_lines(text, c))
                        EXPECT_GE(inner, print::text_width(metrics, line, pt)) << col.name;
                }
                x = c.x + c.width;
            }
            EXPECT_LE(x, doc.content_left() + doc.content_width() + 1e-9);
        }
    }
    std::unique_ptr<host::grid::Grid> m_grid;
};

const std::vector<std::pair<const char*, std::string>> short_values{
    {"分类编号", "01"},
    {"姓名", "张三"},
    {"身份证号", "110101193506234123"},
    {"家庭住址", "东城区"},
    {"产权证面积", "75.3"}};

std::string cjk(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "北";
    return s;
}

TEST_F(Layout, ShortValuesFitAt9PointsAndShareTheSpareRoom) {
    add_rows(3, short_values);
    const auto doc = layout(print::Paper::a4, print::Orientation::landscape);
    EXPECT_EQ(doc.points(), 9.0);
    ASSERT_EQ(doc.part_count(), 1);
    const auto& cols = doc.columns_on(1);
    ASSERT_EQ(cols.size(), m_grid->screen_columns().size());
    EXPECT_NEAR(cols.back().x + cols.back().width, doc.content_left() + doc.content_width(), 1e-6);
    expect_nothing_cut(doc);
    EXPECT_EQ(doc.page_label(1), "第 1 页 / 共 1 页");
    EXPECT_EQ(doc.condition_lines(), std::vector<std::string>{"查询条件：全部记录"});
}

TEST_F(Layout, WiderValuesShrinkTheFontButNotBelowTheFloor) {
    auto values = short_values;
    values.push_back({"姓名", cjk(20)});
    values.push_back({"职务职称", cjk(20)});
    add_rows(3, values);
    const auto doc = layout(print::Paper::a4, print::Orientation::landscape);
    EXPECT_LT(doc.points(), 9.0);
    EXPECT_GE(doc.points(), print::PrintDocument::floor_points);
    EXPECT_EQ(doc.part_count(), 1);
    expect_nothing_cut(doc);
}

TEST_F(Layout, AnAddressTooLongForTheFloorWrapsAndNumbersDoNot) {
    auto values = short_values;
    values.push_back({"家庭住址", cjk(60)});
    values.push_back({"姓名", cjk(10)});
    add_rows(60, values);
    const auto doc = layout(print::Paper::a4, print::Orientation::landscape);
    EXPECT_EQ(doc.points(), print::PrintDocument::floor_points);
    ASSERT_EQ(doc.part_count(), 1);
    for (const auto& c : doc.columns_on(1)) {
        const auto& name =
            m_grid->definition().columns[static_cast<std::size_t>(c.column - 1)].name;
        EXPECT_EQ(c.wraps, name == "家庭住址") << name;
    }
    EXPECT_EQ(doc.row_lines(1), 2);
    expect_nothing_cut(doc);
    // Rows of two lines: every row once, on pages whose rows fill no more than the page.
    long next = 1;
    for (int p = 1; p <= doc.page_count(); ++p) {
        const auto r = doc.rows_on(p);
        EXPECT_EQ(r.first, next);
        double used = 0;
        for (long row = r.first; row < r.first + r.count; ++row)
            used += doc.row_lines(row) * doc.line_height();
        if (r.totals) used += doc.line_height();
        EXPECT_LE(doc.body_top() + used, doc.body_bottom() + 1e-9);
        next = r.first + r.count;
        EXPECT_EQ(r.totals, p == doc.page_count());
    }
    EXPECT_EQ(next, 61);
}

TEST_F(Layout, SplitRepeatsTheKeyColumnsAndLabelsTheContinuations) {
    auto values = short_values;
    values.push_back({"家庭住址", cjk(60)});
    values.push_back({"职务职称", cjk(20)});
    add_rows(5, values);
    const auto doc =
        layout(print::Paper::b5, print::Orientation::portrait, print::Arrangement::split);
    EXPECT_EQ(doc.points(), 9.0);
    ASSERT_GT(doc.part_count(), 1);
    std::vector<int> seen;
    for (int p = 1; p <= doc.part_count(); ++p) {
        const auto& cols = doc.columns_on(p);
        ASSERT_GE(cols.size(), 3u);
        EXPECT_EQ(cols[0].column, column("分类编号"));
        EXPECT_EQ(cols[1].column, column("姓名"));
        for (std::size_t i = 2; i < cols.size(); ++i) seen.push_back(cols[i].column);
    }
    // Every other column once, in screen order.
    std::vector<int> others = m_grid->screen_columns();
    std::erase(others, column("分类编号"));
    std::erase(others, column("姓名"));
    EXPECT_EQ(seen, others);
    expect_nothing_cut(doc);
    EXPECT_EQ(doc.page_label(1), "第 1 页 / 共 1 页");
    EXPECT_EQ(doc.page_label(2), "第 1 页 / 共 1 页, 续 1");
    // The totals line closes the first sheet of the last page only.
    EXPECT_TRUE(doc.rows_on(1).totals);
    EXPECT_FALSE(doc.rows_on(2).totals);
}

TEST_F(Layout, ChosenColumnsOnlyAndTheTotalsNeverOverlap) {
    add_rows(1234, short_values);
    print::PrintOptions options;
    options.columns = {column("身份证号"), column("姓名")};
    options.conditions = "姓名 包含张";
    const print::PrintDocument doc{*m_grid, "t", host::Date{2024, 1, 1}, options, metrics};
    ASSERT_EQ(doc.columns_on(1).size(), 2u);
    // In screen order, whatever order they were chosen in.
    EXPECT_EQ(doc.columns_on(1)[0].column, column("姓名"));
    EXPECT_EQ(doc.condition_lines(), std::vector<std::string>{"查询条件：姓名 包含张"});
    double end = 0;
    for (const auto& t : doc.totals()) {
        EXPECT_GE(t.x, end - 1e-9);
        end = t.x + t.width;
    }
}

TEST_F(Layout, LongConditionsWrapInTheHeadingAndPushTheRowsDown) {
    add_rows(1, short_values);
    print::PrintOptions options;
    options.conditions = "家庭住址 包含" + cjk(300);
    const print::PrintDocument doc{*m_grid, "t", host::Date{2024, 1, 1}, options, metrics};
    ASSERT_GT(doc.condition_lines().size(), 1u);
    std::string all;
    for (const auto& l : doc.condition_lines()) {
        EXPECT_LE(print::text_width(metrics, l, print::PrintDocument::heading_points),
                  doc.content_width() + 1e-9);
        all += l;
    }
    EXPECT_EQ(all, "查询条件：" + options.conditions);
    const print::PrintDocument plain{*m_grid, "t", host::Date{2024, 1, 1}, {}, metrics};
    EXPECT_GT(doc.caption_top(), plain.caption_top());
}

}  // namespace
