// The PDF of a search window's rows, read back with poppler's tools (pdfinfo, pdftotext).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/grid/grid.h"
#include "listdefs/listdefs.h"
#include "print/pdf_export.h"
#include "print/print_document.h"
#include "print/render.h"
#include "support/command_output.h"

namespace {

using trq05_test::command_output;

// Each test gets a fresh employee-list grid and a PDF path in the temp directory. The process id
// in the file name keeps concurrent runs apart, and TearDown removes the file whether or not a
// test wrote it.
class PdfExport : public testing::Test {
  protected:
    void SetUp() override {
        // Layout and rendering need the GUI application to exist before any PrintDocument is
        // built.
        print::ensure_gui_application();
        m_grid = std::make_unique<host::grid::Grid>(listdefs::d_05_search_jbxx());
        m_path = std::filesystem::temp_directory_path() /
                 ("trq05_pdf_test_" + std::to_string(::getpid()) + ".pdf");
    }
    void TearDown() override { std::filesystem::remove(m_path); }
    // column_index is 0-based while setitem takes 1-based numbers, hence the + 1. insertrow(0)
    // appends, so the rows stay in order 职工1 … 职工n; every row gets the area 75.3.
    void add_rows(long n) {
        const int name = static_cast<int>(*m_grid->definition().column_index("姓名")) + 1;
        const int area = static_cast<int>(*m_grid->definition().column_index("核定面积")) + 1;
        for (long i = 1; i <= n; ++i) {
            const long r = m_grid->insertrow(0);
            ASSERT_EQ(m_grid->setitem(r, name, "职工" + std::to_string(i)), 1);
            ASSERT_EQ(m_grid->setitem(r, area, "75.3"), 1);
        }
    }
    std::unique_ptr<host::grid::Grid> m_grid;
    std::filesystem::path m_path;
};

TEST_F(PdfExport, PagesCarryTitleCaptionsRowsPageNumbersAndTheTotals) {
    add_rows(100);
    const print::PrintDocument doc{
        *m_grid, "职工基本信息查询", host::Date{2024, 5, 6}, {}, print::print_metrics()};
    const int pages = doc.page_count();
    ASSERT_GE(pages, 3);
    const long per_page = doc.rows_on(1).count;
    // The totals line takes a row's place, so 100 rows need 101 slots: with 40 rows a page, (101 +
    // 39) / 40 = 3 pages.
    EXPECT_EQ(doc.page_count(), static_cast<int>((100 + 1 + per_page - 1) / per_page));
    // The result converts to bool for success and carries an error text and the number of pages
    // written.
    const auto r = print::export_pdf_headless(doc, m_path);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.pages, pages);

    const auto info = command_output("pdfinfo '" + m_path.string() + "'");
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages)), std::string::npos) << info;
    // A4 landscape is 842 by 595 points in pdfinfo's report.
    EXPECT_NE(info.find("842 x 595"), std::string::npos) << "A4 landscape: " << info;

    const auto first = command_output("pdftotext -f 1 -l 1 '" + m_path.string() + "' -");
    for (const std::string& want : std::vector<std::string>{
             "职工基本信息查询", "打印日期：2024-05-06", "姓名", "原审核金额", "职工1\n", "75.3",
             "第 1 页 / 共 " + std::to_string(pages) + " 页"}) {
        EXPECT_NE(first.find(want), std::string::npos) << want << "\n" << first;
    }
    // The totals close only the last page, so page 1 must not contain them.
    EXPECT_EQ(first.find("合 计："), std::string::npos) << "the totals close the last page only";
    const auto last = command_output("pdftotext -f " + std::to_string(pages) + " -l " +
                                     std::to_string(pages) + " '" + m_path.string() + "' -");
    EXPECT_NE(last.find("姓名"), std::string::npos) << "captions on every page";
    EXPECT_NE(last.find("合 计："), std::string::npos) << last;
    EXPECT_NE(last.find("职工100"), std::string::npos) << last;
}

// With no rows the document still has one page, carrying the heading and the page label.
TEST_F(PdfExport, PaperAndOrientationCanBeChangedAndAnEmptyGridPrintsOnePage) {
    print::PrintOptions options;
    options.setup = {print::Paper::a3, print::Orientation::portrait};
    const print::PrintDocument doc{*m_grid, "t", host::Date{2024, 1, 1}, options,
                                   print::print_metrics()};
    EXPECT_EQ(doc.page_count(), 1);
    ASSERT_TRUE(print::export_pdf_headless(doc, m_path));
    const auto info = command_output("pdfinfo '" + m_path.string() + "'");
    // A3 portrait is 842 by 1191 points.
    EXPECT_NE(info.find("842 x 1191"), std::string::npos) << info;
    const auto text = command_output("pdftotext '" + m_path.string() + "' -");
    EXPECT_NE(text.find("第 1 页 / 共 1 页"), std::string::npos) << text;
}

TEST_F(PdfExport, CancelStopsAndLeavesNoFile) {
    add_rows(200);
    const print::PrintDocument doc{
        *m_grid, "t", host::Date{2024, 1, 1}, {}, print::print_metrics()};
    int seen = 0;
    // The callback gets the pages finished and the total, and export continues only while it
    // returns true. Here it returns false after page 2, so seen stops at 2.
    const auto r = print::export_pdf_headless(doc, m_path, [&](int done, int pages) {
        EXPECT_EQ(pages, doc.page_count());
        seen = done;
        return done < 2;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(seen, 2);
    // After a cancel, neither the PDF nor its .part file is left behind.
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_FALSE(std::filesystem::exists(m_path.string() + ".part"));
}

}  // namespace
