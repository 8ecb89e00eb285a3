// Saved files are read back by readers this program did not write: Python's csv module,
// html.parser and openpyxl, iconv for GBK, and LibreOffice opening a CSV as a spreadsheet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/grid/grid.h"
#include "host/grid/grid_fixture.h"

namespace {

namespace fs = std::filesystem;
using grid_test::add_row;
using grid_test::small_list;
using host::grid::Grid;
using host::grid::SaveFormat;
using Table = std::vector<std::vector<std::string>>;

// Reads a saved file with Python and returns its cells; cells are printed separated by 0x1F,
// rows by newlines, a line break inside a cell as "\n".
const char* const k_reader = R"PY(
import csv, sys, html.parser, subprocess, os
kind, path, out = sys.argv[1], sys.argv[2], sys.argv[3]
rows = []
if kind == 'spreadsheet':
    # LibreOffice opens the UTF-8 CSV with its default import settings and keeps it as XLSX;
    # the cells are then read as the spreadsheet computed them.
    folder = os.path.dirname(out)
    subprocess.run(['soffice', '-env:UserInstallation=file://' + folder + '/lo-profile',
                    '--headless', '--infilter=CSV:44,34,76,1', '--convert-to', 'xlsx',
                    '--outdir', folder + '/lo', path], check=True, capture_output=True)
    kind = 'xlsx-values'
    path = folder + '/lo/' + os.path.splitext(os.path.basename(path))[0] + '.xlsx'

if kind == 'csv':
    with open(path, encoding='utf-8-sig', newline='') as f:
        rows = list(csv.reader(f))
elif kind == 'csv-gbk':
    text = subprocess.run(['iconv', '-f', 'GBK', '-t', 'UTF-8', path], check=True,
                          capture_output=True).stdout.decode('utf-8')
    rows = list(csv.reader(text.splitlines(keepends=True)))
elif kind == 'txt':
    with open(path, encoding='utf-8', newline='') as f:
        rows = [line.split('\t') for line in f.read().split('\r\n') if line != '']
elif kind == 'html':
    class P(html.parser.HTMLParser):
        def __init__(self):
            super().__init__(); self.cell = None
        def handle_starttag(self, tag, attrs):
            if tag == 'tr': rows.append([])
            if tag in ('td', 'th'): self.cell = ''
        def handle_endtag(self, tag):
            if tag in ('td', 'th'): rows[-1].append(self.cell); self.cell = None
        def handle_data(self, data):
            if self.cell is not None: self.cell += data
    with open(path, encoding='utf-8') as f:
        P().feed(f.read())
elif kind in ('xlsx', 'xlsx-values'):
    import openpyxl, datetime
    wb = openpyxl.load_workbook(path, data_only=(kind == 'xlsx-values'))
    for ws in wb.worksheets:
        if kind == 'xlsx': rows.append(['#' + ws.title])
        for row in ws.iter_rows():
            cells = []
            for c in row:
                v = c.value
                if v is None: cells.append('')
                elif isinstance(v, datetime.datetime): cells.append('date:' + v.date().isoformat() + ':' + c.number_format)
                elif isinstance(v, bool): cells.append('bool:' + repr(v))
                elif isinstance(v, (int, float)): cells.append('number:' + repr(v))
                else: cells.append('text:' + v)
            rows.append(cells)
with open(out, 'w', encoding='utf-8') as f:
    for r in rows:
        f.write('\x1f'.join(c.replace('\n', '\\n') for c in r) + '\n')
)PY";

// Each test works in its own temporary folder, named from the process id and the test name. SetUp
// writes the Python reader there and TearDown removes the whole folder.
class GridSave : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("trq05_grid_save_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers from an earlier run with the same name are cleared first, so files() sees only
        // what this test writes.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        std::ofstream(m_dir / "reader.py") << k_reader;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the reader on a saved file and splits its output back into rows and cells. For example,
    // the output line "a\x1fb" gives the cells {"a", "b"}, and an empty line gives one empty cell.
    Table read_back(const char* kind, const fs::path& file) {
        const fs::path out = m_dir / "out.txt";
        const std::string cmd = "/usr/bin/python3 '" + (m_dir / "reader.py").string() + "' " +
                                kind + " '" + file.string() + "' '" + out.string() + "'";
        // EXPECT is used here, not ASSERT, because gtest's ASSERT macros only work in functions
        // that return void.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        Table t;
        std::ifstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> cells;
            std::size_t start = 0;
            while (true) {
                const auto p = line.find('\x1f', start);
                // When no separator is left, p is npos and substr takes the rest of the line as
                // the last cell.
                cells.push_back(line.substr(start, p - start));
                if (p == std::string::npos) break;
                start = p + 1;
            }
            t.push_back(cells);
        }
        // The reader's output file is deleted so that files() never counts it.
        fs::remove(out);
        return t;
    }

    // The files in the folder apart from the reader.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        // Only the reader script is skipped, so any temporary or partly written file a save leaves
        // behind shows up in the list.
        for (const auto& e : fs::directory_iterator(m_dir))
            if (e.path().filename() != "reader.py") names.push_back(e.path().filename().string());
        return names;
    }

    fs::path m_dir;
};

// Four rows, each testing one kind of special text: an ordinary row with a hidden note, commas and
// quotes with null date and area, an embedded line break with a negative decimal, and the
// characters that HTML must escape.
void fill(Grid& g) {
    add_row(g, "张三", "2003-05-17", "75.3", "hidden");
    add_row(g, "a,\"b\"", "", "");
    add_row(g, "x\ny", "1999-12-01", "-0.5");
    add_row(g, "<&>'", "", "12");
}

TEST_F(GridSave, EveryTextFormatHoldsTheValuesAsDisplayed) {
    Grid g{small_list()};
    fill(g);
    // Screen order: 面积 (x 100), 姓名 (300), 出生 (600); 备注 is hidden.
    const Table expected = {{"面积", "姓名", "出生"},
                            {"75.3", "张三", "2003年05月"},
                            {"", "a,\"b\"", ""},
                            {"-0.5", "x\\ny", "1999年12月"},
                            {"12", "<&>'", ""}};
    // The three formats must read back to the same table: the hidden note is dropped, columns are
    // in screen order, dates use the column format and decimals are shown as the grid shows them.
    // The reader prints a line break inside a cell as "\n", hence "x\\ny".
    for (const char* kind : {"csv", "csv-gbk", "html"}) {
        const fs::path file = m_dir / (std::string("out.") + kind);
        // Each reader kind name here must also parse as a SaveFormat, because the result is
        // dereferenced.
        ASSERT_EQ(g.saveas(file, *host::grid::parse_save_format(kind)), 1) << g.last_error();
        EXPECT_EQ(read_back(kind, file), expected) << kind;
    }
    // Text: a line break inside a value is written as a blank.
    Table txt = expected;
    // Index 3 is the third data row, and index 1 is 姓名 in screen order.
    txt[3][1] = "x y";
    ASSERT_EQ(g.saveas(m_dir / "out.txt", SaveFormat::txt), 1) << g.last_error();
    EXPECT_EQ(read_back("txt", m_dir / "out.txt"), txt);
    // The UTF-8 CSV starts with a byte-order mark and quotes per RFC 4180.
    std::ifstream in(m_dir / "out.csv", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str().substr(0, 3), "\xEF\xBB\xBF");
    // The value a,"b" must appear as "a,""b""": the comma forces quotes around it and each inner
    // quote is doubled.
    EXPECT_NE(ss.str().find("\"a,\"\"b\"\"\""), std::string::npos);
}

TEST_F(GridSave, SortedAndEditedRowsAreSavedInTheirNewOrder) {
    Grid g{small_list()};
    fill(g);
    add_row(g, "李四", "2003-05-02", "75.30");  // the same month as row 1: written alike
    ASSERT_EQ(g.sort(1, false), 1);             // GBK order, descending: 张三 李四 x.. a.. <..
    ASSERT_EQ(g.setitem(2, 1, "王五"), 1);      // a text stored after the sort, over 李四
    ASSERT_EQ(g.saveas(m_dir / "out.csv", SaveFormat::csv), 1) << g.last_error();
    // The edited text stays in row 2 after the sort, because setitem does not sort the rows again.
    const Table expected = {{"面积", "姓名", "出生"},
                            {"75.3", "张三", "2003年05月"},
                            {"75.3", "王五", "2003年05月"},
                            {"-0.5", "x\\ny", "1999年12月"},
                            {"", "a,\"b\"", ""},
                            {"12", "<&>'", ""}};
    EXPECT_EQ(read_back("csv", m_dir / "out.csv"), expected);
}

TEST_F(GridSave, DecimalsAreWrittenAsTheGridShowsThem) {
    Grid g{small_list()};
    for (const char* area : {"0.0001", "100.05", "-1234567.8", "10", "0", "-0.01", "99999999.99"})
        add_row(g, "", "", area);
    ASSERT_EQ(g.saveas(m_dir / "out.txt", SaveFormat::txt), 1) << g.last_error();
    const Table got = read_back("txt", m_dir / "out.txt");
    // One header line plus the seven rows.
    ASSERT_EQ(got.size(), 8u);
    for (long r = 1; r <= 7; ++r) {
        // The area column has the smallest x (100), so it comes first on screen and first in each
        // saved line.
        const int area_column = g.screen_columns().front();
        EXPECT_EQ(got[static_cast<std::size_t>(r)].front(), g.display_text(r, area_column));
    }
    // 100.05 is written without padding to the column's 4 places, and -1234567.8 without any
    // grouping separators.
    EXPECT_EQ(got[2].front(), "100.05");
    EXPECT_EQ(got[3].front(), "-1234567.8");
}

// The hidden column (备注 here, 编号 in the result lists) follows the shown ones, hidden, so
// that the workbook can be imported again.
TEST_F(GridSave, XlsxHoldsNumbersAndDatesAndGoesOnInAFurtherSheet) {
    Grid g{small_list()};
    fill(g);
    // The limit counts data rows, not the header. Four rows therefore give Sheet1 with a header
    // and 3 rows, and Sheet2 with a header and the fourth row.
    g.set_sheet_row_limit(3);
    ASSERT_EQ(g.saveas(m_dir / "out.xlsx", SaveFormat::xlsx), 1) << g.last_error();
    // The column format yyyy年mm月 becomes a spreadsheet number format with the literal characters
    // quoted, and the cell holds a real date.
    const std::string date_format = "yyyy\"年\"mm\"月\"";
    const Table expected = {
        {"#Sheet1"},
        {"text:面积", "text:姓名", "text:出生", "text:备注"},
        {"number:75.3", "text:张三", "date:2003-05-17:" + date_format, "text:hidden"},
        {"", "text:a,\"b\"", "", ""},
        {"number:-0.5", "text:x\\ny", "date:1999-12-01:" + date_format, ""},
        {"#Sheet2"},
        {"text:面积", "text:姓名", "text:出生", "text:备注"},
        {"number:12", "text:<&>'", "", ""},
    };
    EXPECT_EQ(read_back("xlsx", m_dir / "out.xlsx"), expected);
    // Only the workbook remains, so the save left no temporary file.
    EXPECT_EQ(files(), (std::vector<std::string>{"out.xlsx"}));
}

TEST_F(GridSave, AFailedSaveLeavesNothing) {
    Grid g{small_list()};
    fill(g);
    // The parent folder is missing, so the save fails and the error says so.
    EXPECT_EQ(g.saveas(m_dir / "missing" / "out.csv", SaveFormat::csv), -1);
    EXPECT_NE(g.last_error().find("does not exist"), std::string::npos) << g.last_error();
    // A folder with the target's name makes the path impossible to write as a file.
    fs::create_directory(m_dir / "taken.csv");
    EXPECT_EQ(g.saveas(m_dir / "taken.csv", SaveFormat::csv), -1);
    fs::remove(m_dir / "taken.csv");
    // Neither failed save left anything in the test folder.
    EXPECT_TRUE(files().empty());
    // A read-only folder: nothing can be written there (root may write anyway).
    if (::geteuid() != 0) {
        fs::create_directory(m_dir / "ro");
        fs::permissions(m_dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(g.saveas(m_dir / "ro" / "out.xlsx", SaveFormat::xlsx), -1);
        EXPECT_FALSE(g.last_error().empty());
        // Write permission is restored before checking and removing the folder; otherwise removal
        // would fail.
        fs::permissions(m_dir / "ro", fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(m_dir / "ro"));
        fs::remove(m_dir / "ro");
    }
}

TEST_F(GridSave, AValueGbkCannotWriteIsNamedAndNoFileIsWritten) {
    Grid g{small_list()};
    fill(g);
    // This is the fifth row, and the emoji has no GBK encoding.
    add_row(g, "😀", "", "");
    EXPECT_EQ(g.saveas(m_dir / "out.csv", SaveFormat::csv_gbk), -1);
    // The error names the row number, the column and the value itself, so the user can find the
    // cell.
    EXPECT_NE(g.last_error().find("row 5, column name"), std::string::npos) << g.last_error();
    EXPECT_NE(g.last_error().find("😀"), std::string::npos) << g.last_error();
    EXPECT_TRUE(files().empty());
    // The same rows save as UTF-8.
    EXPECT_EQ(g.saveas(m_dir / "out.csv", SaveFormat::csv), 1);
}

TEST_F(GridSave, ASaveReplacesAnExistingFile) {
    Grid g{small_list()};
    std::ofstream(m_dir / "out.html") << "old";
    add_row(g, "新", "", "");
    ASSERT_EQ(g.saveas(m_dir / "out.html", SaveFormat::html), 1);
    // The old content is gone, and the hidden note does not appear.
    EXPECT_EQ(read_back("html", m_dir / "out.html"),
              (Table{{"面积", "姓名", "出生"}, {"", "新", ""}}));
    EXPECT_EQ(files(), (std::vector<std::string>{"out.html"}));
}

// Texts a spreadsheet would misread or run, beside numbers: identity numbers, codes with
// leading zeros, formulas, a date-like text, a quote, a text longer than one formula constant.
const host::grid::ListDefinition& text_list() {
    // Defines two columns, a text column and a decimal column with 2 places, with no format set. x
    // grows by 100 per column, so the text column sits at 100, the area at 200, and screen order
    // matches definition order.
    static const host::grid::ListDefinition d = [] {
        using host::grid::Column;
        using host::grid::ColumnType;
        host::grid::ListDefinition def;
        def.name = "d_texts";
        int x = 0;
        auto add = [&](const char* name, ColumnType type) {
            Column c;
            c.name = name;
            c.db_name = name;
            c.type = type;
            if (type == ColumnType::decimal) c.scale = 2;
            c.x = x += 100;
            c.header.text = name;
            def.columns.push_back(c);
        };
        add("text", ColumnType::string);
        add("area", ColumnType::decimal);
        return def;
    }();
    return d;
}

// An empty area text leaves that cell null.
struct TextCase {
    std::string text;
    const char* area;
};

// Rows are filled in this order, and the tests rebuild their expected tables in the same order, so
// data row r always holds case r.
std::vector<TextCase> text_cases() {
    return {
        {"220102194211240811", "75.3"},
        {"0114", "-5"},
        {"=HYPERLINK(\"http://x\",\"y\")", "0"},
        {"+cmd|' /C calc'!A0", "-0.01"},
        {"-2+3", ""},
        {"@SUM(1,2)", ""},
        {"\t=1+2", ""},
        {"2003-05-01", ""},
        {"O\"Brien", ""},
        {"=" + std::string(300, 'a') + "\"" + std::string(300, 'b'), ""},
        {"张三", ""},
    };
}

void fill_with_text_cases(Grid& g) {
    for (const TextCase& c : text_cases()) {
        // insertrow(0) appends, so each case lands after the ones before it.
        const long r = g.insertrow(0);
        g.setitem(r, 1, c.text);
        g.setitem(r, 2, c.area);
    }
}

TEST_F(GridSave, ASpreadsheetOpeningTheExcelCsvShowsEveryTextAsItselfAndNumbersAsNumbers) {
    // Without LibreOffice the test is skipped, except when the CI environment variable is set,
    // where a missing tool is made a failure instead.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        if (std::getenv("CI") != nullptr) FAIL() << "LibreOffice (soffice) is not installed";
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/setup installs it";
    }
    Grid g{text_list()};
    fill_with_text_cases(g);
    // The Excel-oriented CSV must open with every text cell read back exactly as written, formulas
    // and leading zeros included, and every area read as a number.
    ASSERT_EQ(g.saveas(m_dir / "out.csv", SaveFormat::csv_excel), 1) << g.last_error();
    Table expected = {{"text:text", "text:area"}};
    for (const TextCase& c : text_cases()) {
        std::string area = c.area;
        if (!area.empty()) {
            // openpyxl gives a whole number as an int
            const double v = std::stod(area);
            std::ostringstream os;
            // For example, "-5" reads as -5.0, which equals (long)-5, so the expected cell is
            // "number:-5". "75.3" is not whole and stays "number:75.3", matching Python's repr.
            if (v == static_cast<double>(static_cast<long>(v))) {
                os << static_cast<long>(v);
            } else {
                os << area;
            }
            area = "number:" + os.str();
        }
        // An empty area gives an empty cell, because the reader prints a cell that holds no value
        // as "".
        expected.push_back({"text:" + c.text, area});
    }
    EXPECT_EQ(read_back("spreadsheet", m_dir / "out.csv"), expected);
}

// In plain CSV, GBK CSV and text output, a text starting with =, +, -, @, a tab or a carriage
// return is written with a leading apostrophe.
TEST_F(GridSave, DataExchangeAndTextFilesMarkATextThatOpensAFormula) {
    Grid g{text_list()};
    fill_with_text_cases(g);
    ASSERT_EQ(g.saveas(m_dir / "out.csv", SaveFormat::csv), 1) << g.last_error();
    ASSERT_EQ(g.saveas(m_dir / "gbk.csv", SaveFormat::csv_gbk), 1) << g.last_error();
    ASSERT_EQ(g.saveas(m_dir / "data.txt", SaveFormat::txt), 1) << g.last_error();
    Table csv = {{"text", "area"}};
    Table txt = csv;
    for (const TextCase& c : text_cases()) {
        // Every case text is non-empty, so front() is valid. For example, "-2+3" gets the
        // apostrophe and "0114" does not.
        const bool formula = std::string_view{"=+-@\t\r"}.find(c.text.front()) != std::string::npos;
        const std::string text = formula ? "'" + c.text : c.text;
        csv.push_back({text, c.area});
        std::string flat = text;
        // The text format uses tabs between cells and CRLF between lines, so these characters
        // become blanks there. For example, "\t=1+2" is written as "' =1+2".
        for (char& ch : flat)
            if (ch == '\t' || ch == '\r') ch = ' ';
        txt.push_back({flat, c.area});
    }
    // The decimals as the grid shows them.
    for (std::size_t r = 1; r < csv.size(); ++r) {
        // Row r of the table is grid row r, because index 0 holds the header.
        csv[r][1] = g.display_text(static_cast<long>(r), 2);
        txt[r][1] = csv[r][1];
    }
    EXPECT_EQ(read_back("csv", m_dir / "out.csv"), csv);
    EXPECT_EQ(read_back("csv-gbk", m_dir / "gbk.csv"), csv);
    EXPECT_EQ(read_back("txt", m_dir / "data.txt"), txt);
}

}  // namespace
