/*
 * Tests that Grid::retrieve, bound to a connected host::Transaction, loads the base-info table on
 * each backend that TRQ05_BOTH_BACKENDS instantiates the suite for. SetUp fills 57 generated
 * records plus one hand-written record X1, so a full retrieve gives 58 rows. expected_rows reads
 * the same columns with a separate SELECT and turns each value into the text getitemstring
 * returns. grid_rows reads the grid the same way, so the two maps compare cell for cell whatever
 * order the rows arrive in. The tests also cover batched progress and cancelling, a statement the
 * database rejects, and conditions appended to the grid's SELECT.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/demo_data.h"
#include "app/schema.h"
#include "host/grid/grid.h"
#include "listdefs/listdefs.h"
#include "support/backends.h"

namespace {

using host::grid::Grid;
using trq05_test::BackendTest;

class GridRetrieve : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skipped test stops here, because the filling and connecting below need a live
        // database.
        if (IsSkipped()) return;
        app::DemoOptions opt;
        // Together with the X1 insert below, this makes the 58 rows that each full retrieve in
        // these tests expects.
        opt.records = 57;
        app::generate_demo(db(), opt);
        // A record with an exact area that a binary float would not hold, and no dates.
        db().execute(
            "INSERT INTO t_05_baseinfo_old (编号, 姓名, 产权证面积, 曾发金额) "
            "VALUES ('X1', '钱七', 75.3, 1234567.89)");
        trans.params = params();
        trans.connect();
        // ASSERT stops the test if the connection fails, so later failures are not blamed on
        // retrieve.
        ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    }
    void TearDown() override {
        trans.disconnect();
        BackendTest::TearDown();
    }

    // Every column of the employee list per record number, read by an independent query
    // and written the way getitemstring gives them.
    std::map<std::string, std::vector<std::string>> expected_rows() {
        const auto& def = listdefs::d_05_search_jbxx();
        // The column list is built from the list definition, so the query always asks for the same
        // columns, in the same order, as the grid.
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            if (i) sql += ", ";
            sql += def.columns[i].name;
        }
        sql += " FROM t_05_baseinfo_old";
        std::size_t ncols = 0;
        const auto values = all_rows(sql, &ncols);
        std::map<std::string, std::vector<std::string>> rows;
        // all_rows returns the cells flat and row by row, so row r starts at index r * ncols. For
        // example, with 20 columns row 2 starts at cell 40.
        for (std::size_t r = 0; r * ncols < values.size(); ++r) {
            std::vector<std::string> row;
            for (std::size_t c = 0; c < ncols; ++c) {
                const auto& v = values[r * ncols + c];
                // A null, or any variant type not handled below, becomes "<null>". This is the
                // same marker grid_rows uses for an empty optional.
                std::string text = "<null>";
                if (const auto* s = std::get_if<std::string>(&v)) {
                    text = *s;
                } else if (const auto* n = std::get_if<host::Decimal>(&v)) {
                    text = n->to_string();
                } else if (const auto* d = std::get_if<host::Date>(&v)) {
                    text = host::to_iso(*d);
                }
                row.push_back(text);
            }
            // Rows are keyed by the first column's text, so the comparison does not depend on the
            // order rows come back in.
            rows[row[0]] = row;
        }
        return rows;
    }

    static std::map<std::string, std::vector<std::string>> grid_rows(const Grid& g) {
        std::map<std::string, std::vector<std::string>> rows;
        for (long r = 1; r <= g.rowcount(); ++r) {
            std::vector<std::string> row;
            for (const auto& c : g.definition().columns)
                row.push_back(g.getitemstring(r, c.name).value_or("<null>"));
            rows[row[0]] = row;
        }
        return rows;
    }

    host::Transaction trans;
};

TEST_P(GridRetrieve, HoldsTheRowsOfAnIndependentQuery) {
    Grid g{listdefs::d_05_search_jbxx()};
    // With a batch size of 10 and 58 rows, progress is reported after 10, 20, 30, 40 and 50 rows
    // and once more at the end with 58.
    g.set_batch_size(10);
    std::vector<long> progress;
    g.set_progress([&](long n) {
        progress.push_back(n);
        // Returning true lets the retrieve go on to the next batch.
        return true;
    });
    EXPECT_EQ(g.settransobject(trans), 1);
    ASSERT_EQ(g.retrieve(), 58) << g.last_error();
    EXPECT_FALSE(g.retrieve_cancelled());
    EXPECT_EQ(progress, (std::vector<long>{10, 20, 30, 40, 50, 58}));
    EXPECT_EQ(grid_rows(g), expected_rows());
    const long x1 = g.find("编号='X1'", 1, g.rowcount());
    ASSERT_GT(x1, 0);
    // getitemstring gives the decimal with every place the column has, while display_text below
    // shows it through the column's format.
    EXPECT_EQ(g.getitemstring(x1, "产权证面积"), "75.3000");
    EXPECT_EQ(g.display_text(x1, 9), "75.3");
    EXPECT_EQ(g.display_text(x1, 13), "1234567.89");
    EXPECT_FALSE(g.column_visible(x1, 8));  // no retirement month
    EXPECT_EQ(g.summary_text(1), "58");
    // A condition follows the SELECT directly.
    ASSERT_EQ(g.setsqlselect(g.definition().getsqlselect() + "where ('1'='1') and (编号 = 'X1')"),
              1);
    // Only the X1 record matches the appended condition.
    EXPECT_EQ(g.retrieve(), 1);
    EXPECT_EQ(g.getitemstring(1, "姓名"), "钱七");
}

TEST_P(GridRetrieve, ACancelledRetrieveKeepsTheFirstBatchAndTheNextOneWorks) {
    Grid g{listdefs::d_05_search_pojbxx()};
    g.settransobject(trans);
    g.set_batch_size(5);
    // The callback refuses after the first batch, so retrieve stops with 5 rows and reports that
    // it was cancelled.
    g.set_progress([](long) { return false; });
    EXPECT_EQ(g.retrieve(), 5);
    EXPECT_TRUE(g.retrieve_cancelled());
    EXPECT_EQ(g.rowcount(), 5);
    // Another statement on the same transaction runs at once.
    host::Cursor bank(trans, "Select distinct 货币补贴开户行 from t_05_baseinfo_old ");
    bank.open();
    // sqlcode 0 here shows that the cancelled retrieve left the transaction free for a new
    // statement.
    EXPECT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    bank.close();
    // An empty callback removes progress reporting, so this retrieve runs to the full 58 rows.
    g.set_progress({});
    EXPECT_EQ(g.retrieve(), 58);
    EXPECT_FALSE(g.retrieve_cancelled());
}

TEST_P(GridRetrieve, ARejectedStatementLeavesTheGridEmptyWithTheDatabasesText) {
    Grid g{listdefs::d_05_search_jbxx()};
    g.settransobject(trans);
    ASSERT_EQ(g.retrieve(), 58);
    // The unknown column makes the database reject the statement. The grid then drops the 58 rows
    // it held and takes the transaction's error text.
    g.setsqlselect(g.definition().getsqlselect() + "where (no_such_column = 1)");
    EXPECT_EQ(g.retrieve(), -1);
    EXPECT_EQ(g.rowcount(), 0);
    EXPECT_EQ(trans.sqlcode(), -1);
    EXPECT_FALSE(g.last_error().empty());
    EXPECT_EQ(g.last_error(), trans.sqlerrtext());
    EXPECT_NE(g.last_error().find("no_such_column"), std::string::npos) << g.last_error();
    // Without a transaction there is nothing to read.
    Grid unbound{listdefs::d_05_search_jbxx()};
    EXPECT_EQ(unbound.retrieve(), -1);
}

TEST_P(GridRetrieve, TheSpouseFilterFollowsTheSelect) {
    Grid g{listdefs::d_05_search_pojbxx()};
    g.settransobject(trans);
    g.setsqlselect(g.getsqlselect() + " where (姓名_配偶 <> '' ) AND ( 姓名_配偶  is not null ) ");
    const long n = g.retrieve();
    ASSERT_GE(n, 0) << g.last_error();
    // The row count is checked against a count(*) run directly with the same condition.
    EXPECT_EQ(n, std::get<std::int64_t>(all_rows("SELECT count(*) FROM t_05_baseinfo_old WHERE "
                                                 "姓名_配偶 <> '' AND 姓名_配偶 IS NOT NULL")
                                            .at(0)));
    // find returns 0 when no row in 1..rowcount matches, so no blank or null spouse name got past
    // the filter.
    EXPECT_EQ(g.find("isnull(姓名_配偶) or 姓名_配偶 = ''", 1, g.rowcount()), 0);
}

TRQ05_BOTH_BACKENDS(GridRetrieve);

}  // namespace
