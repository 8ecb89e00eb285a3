#pragma once

// The grid engine behind a `datagrid` control: the rows of one list definition, retrieved
// through a transaction or made in memory, their display and the services the scripts call.
// It knows no current row, focus or events (the control keeps those); it tells one observer
// which row ranges changed.
//
// Results follow the runtime: rows are numbered from 1; services answer 1 on success and -1
// on an error (the reason in last_error()).
//
// The row buffer is column-wise and compact: text in one byte arena per column (a cell is a
// 4-byte offset to a length-prefixed entry), dates as day numbers (4 bytes), decimals as
// 64-bit integers at the column's scale. A null is a reserved value of the cell (offset
// 0xFFFFFFFF, day INT32_MIN, units INT64_MIN), so no separate flags are kept.
//
// Declared lengths: a text longer than its column's declared length that the database
// delivers is kept whole, as the database gave it; `setitem` of a longer text is refused with
// -1 (the length counts characters, not bytes), unless the column declares its length a
// display width only (`Column::length_is_width`): then the text is kept whole.
//
// Values that do not fit their column when retrieved: a decimal arriving as a floating-point
// number is rounded half away from zero to the column's scale; a decimal with more places is
// rounded the same way; a text in a date column that is no date reads as null. A value of a
// decimal column that no exact decimal holds (1e30, a text that is no number) is kept as the
// database's text: shown and saved as that text (shown after k_unfit_mark), left out of
// expressions, and listed by unfit_values().

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/transaction.h"
#include "host/grid/expression.h"
#include "host/grid/list_definition.h"

namespace host::grid {

// Told of changes in row ranges (1-based first row, count), never of single properties.
class GridObserver {
  public:
    virtual ~GridObserver() = default;
    virtual void rows_inserted(long first, long count) = 0;
    virtual void rows_removed(long first, long count) = 0;
    virtual void rows_changed(long first, long count) = 0;
    virtual void rows_reset() = 0;  // every row gone (reset, the start of a retrieve, errors)
};

// csv, csv_gbk: data exchange (RFC 4180, values as stored); csv_excel: UTF-8 CSV for opening
// in a spreadsheet, text cells written so that it shows them as text (see grid_save.cpp).
// Marks a shown value that the database holds but no decimal of its column can.
inline constexpr std::string_view k_unfit_mark = "※";

// A retrieved value that no exact decimal of its column holds.
struct UnfitValue {
    long row;
    int column;        // column number
    std::string text;  // as the database gave it
};

// csv_records is the list as records this program imports again: every column of the list
// (the hidden ones too, after the shown), headed by the column's name, dates whole.
enum class SaveFormat { csv, csv_gbk, txt, html, xlsx, csv_excel, csv_records };

// "csv", "csv-gbk", "csv-excel", "csv-records", "txt", "html", "xlsx"; nullopt for anything
// else.
[[nodiscard]] std::optional<SaveFormat> parse_save_format(std::string_view name);

// The text of a column's arena entry at `offset`: a varint length, then the bytes.
[[nodiscard]] inline std::string_view arena_entry(const char* arena, std::uint32_t offset) {
    std::size_t p = offset;
    std::size_t len = 0;
    int shift = 0;
    while (true) {
        const auto b = static_cast<unsigned char>(arena[p++]);
        len |= static_cast<std::size_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
        shift += 7;
    }
    return {arena + p, len};
}

// The cells of one column as the grid holds them, read-only, rows counted from 0: for the
// writers that save the rows and for whatever else reads them in bulk. Valid until the grid's
// rows change. A null is the cell's reserved value.
class ColumnView {
  public:
    static constexpr std::uint32_t null_text = 0xFFFFFFFFu;
    static constexpr std::int32_t null_date = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int64_t null_decimal = std::numeric_limits<std::int64_t>::min();
    // A decimal cell whose value no exact decimal of the column holds keeps the database's
    // text in the arena: the cell holds unfit_decimal plus the text's offset.
    static constexpr std::int64_t unfit_decimal = null_decimal + 1;
    [[nodiscard]] static constexpr bool is_unfit(std::int64_t units) {
        return units >= unfit_decimal && units <= unfit_decimal + 0xFFFFFFFFLL;
    }

    ColumnView() = default;
    // Over a column store: its rows' text offsets into the arena, day numbers and units (the
    // arrays of the other types may be empty).
    ColumnView(ColumnType type, int scale, std::size_t rows, const std::uint32_t* text,
               const char* arena, const std::int32_t* days, const std::int64_t* units)
        : m_type{type},
          m_scale{scale},
          m_rows{rows},
          m_text{text},
          m_arena{arena},
          m_days{days},
          m_units{units} {}

    [[nodiscard]] ColumnType type() const { return m_type; }
    [[nodiscard]] int scale() const { return m_scale; }  // a decimal column's places
    [[nodiscard]] std::size_t size() const { return m_rows; }
    [[nodiscard]] bool is_null(std::size_t row) const {
        switch (m_type) {
            case ColumnType::string:
                return m_text[row] == null_text;
            case ColumnType::date:
                return m_days[row] == null_date;
            case ColumnType::decimal:
                return m_units[row] == null_decimal;
        }
        return true;
    }
    // A text column's cell; "" for a null.
    [[nodiscard]] std::string_view text(std::size_t row) const {
        const std::uint32_t off = m_text[row];
        return off == null_text ? std::string_view{} : arena_entry(m_arena, off);
    }
    // A date column's day number (as Date::days()), or null_date.
    [[nodiscard]] std::int32_t days(std::size_t row) const { return m_days[row]; }
    // A decimal column's units at scale(), or null_decimal, or an unfit cell.
    [[nodiscard]] std::int64_t units(std::size_t row) const { return m_units[row]; }
    [[nodiscard]] bool is_unfit_at(std::size_t row) const {
        return m_type == ColumnType::decimal && is_unfit(m_units[row]);
    }
    // The database's text of an unfit decimal cell.
    [[nodiscard]] std::string_view unfit_text(std::size_t row) const {
        return arena_entry(m_arena, static_cast<std::uint32_t>(m_units[row] - unfit_decimal));
    }

  private:
    ColumnType m_type = ColumnType::string;
    int m_scale = 0;
    std::size_t m_rows = 0;
    const std::uint32_t* m_text = nullptr;
    const char* m_arena = nullptr;
    const std::int32_t* m_days = nullptr;
    const std::int64_t* m_units = nullptr;
};

class Grid {
  public:
    // The definition must outlive the grid. Its expressions are parsed here; one that does not
    // parse is a programming error and throws ExpressionError.
    explicit Grid(const ListDefinition& definition);
    ~Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    [[nodiscard]] const ListDefinition& definition() const { return m_def; }
    [[nodiscard]] int column_count() const { return static_cast<int>(m_def.columns.size()); }

    // ---- observers and retrieval settings ----
    void set_observer(GridObserver* observer) { m_observer = observer; }
    // Called after every batch of a retrieve with the rows held so far; false cancels.
    using Progress = std::function<bool(long rows_so_far)>;
    void set_progress(Progress progress) { m_progress = std::move(progress); }
    void set_batch_size(std::size_t rows) { m_batch = rows == 0 ? 1 : rows; }
    // The most data rows an XLSX sheet takes before the rows go on in a further sheet.
    void set_sheet_row_limit(long rows) { m_sheet_rows = rows < 1 ? 1 : rows; }

    // ---- services ----
    // The current SELECT: the definition's until setsqlselect replaces it.
    [[nodiscard]] std::string getsqlselect() const { return m_sql; }
    int setsqlselect(std::string sql);
    int settransobject(Transaction& trans);
    // Runs the SELECT and holds its rows: the row count, or -1 when the database fails (the
    // grid is then empty, the database's text in last_error() as in the transaction). When
    // the progress callback cancels, the rows read so far stay and retrieve_cancelled() is
    // true.
    long retrieve();
    [[nodiscard]] bool retrieve_cancelled() const { return m_cancelled; }
    int reset();
    [[nodiscard]] long rowcount() const { return m_rows; }
    // Inserts an empty row (every cell null) before `before`; 0 or past the last row appends.
    // Returns the new row's number, or -1 for a negative row.
    long insertrow(long before);
    int deleterow(long row);
    // Sets the cell of column number `column` from text. Text columns take it as is (refused
    // when longer than the declared length); date columns "YYYY-MM-DD"; decimal columns a
    // number with at most the column's places; "" sets a date or decimal cell to null.
    int setitem(long row, int column, std::string_view text);
    // The cell as text (a decimal with all its places, a date as "YYYY-MM-DD"); nullopt for a
    // null, and for a row or column that does not exist (then with last_error()).
    [[nodiscard]] std::optional<std::string> getitemstring(long row, std::string_view column) const;
    // The first row from `start` to `end` (backwards when end < start; both are limited to
    // the rows present) for which the expression is true; 0 when none, -1 when the expression
    // is wrong (the reason in last_error()).
    [[nodiscard]] long find(std::string_view expression, long start, long end) const;
    // Row 0 selects or deselects every row.
    int selectrow(long row, bool select);
    [[nodiscard]] bool isselected(long row) const;
    // Stable sort by column number: nulls count lowest (first ascending, last descending),
    // text in GBK byte order (common characters by pinyin), dates and decimals by value. Rows
    // of equal value keep their order in both directions.
    int sort(int column, bool ascending);
    // Saves every visible column under its caption, in screen order (by x). Written to a
    // temporary file in the target folder, then renamed: a failed save leaves no file and
    // last_error() says why.
    int saveas(const std::filesystem::path& path, SaveFormat format);

    [[nodiscard]] const std::string& last_error() const { return m_error; }

    // ---- display ----
    // The cell as shown: text as stored; a decimal under "[general]" without trailing zeros
    // ("75.3", "12"); a date under "yyyy年mm月" as "2003年05月"; a null as "".
    [[nodiscard]] std::string display_text(long row, int column) const;
    // The cells holding a value no exact decimal of their column holds, by row (at most
    // `limit`).
    [[nodiscard]] std::vector<UnfitValue> unfit_values(std::size_t limit) const;
    // The column's visibility in that row: its visible flag, then its expression if any.
    [[nodiscard]] bool column_visible(long row, int column) const;
    // Colours of one row: the detail band's and one field's background.
    [[nodiscard]] long detail_background(long row) const;
    [[nodiscard]] long column_background(long row, int column) const;
    [[nodiscard]] long header_background() const;
    // Any colour expression for one row; nullopt when it cannot be evaluated to a number.
    [[nodiscard]] std::optional<long> eval_colour(std::string_view expression, long row) const;
    // Text of the totals line's object (index into definition().summary_texts).
    [[nodiscard]] std::string summary_text(std::size_t index) const;
    // 1-based numbers of the visible columns, left to right on screen.
    [[nodiscard]] std::vector<int> screen_columns() const;

    // The cells of column number `column` (1-based), read-only.
    [[nodiscard]] ColumnView column_view(int column) const;
    // The most data rows an XLSX sheet takes.
    [[nodiscard]] long sheet_row_limit() const { return m_sheet_rows; }

    // Bytes held by the row buffer (capacity of every vector and arena).
    [[nodiscard]] std::size_t memory_bytes() const;

  private:
    struct ColumnData;
    class RowContext;
    friend class RowContext;

    [[nodiscard]] bool valid_row(long row) const { return row >= 1 && row <= m_rows; }
    [[nodiscard]] ExprValue cell_value(std::size_t row, std::size_t col) const;
    void append_display(std::string& out, std::size_t row, std::size_t col) const;
    [[nodiscard]] bool visible_at(std::size_t row, std::size_t col) const;
    const Expression& cached(std::string_view text) const;
    void clear_rows();
    int fail(std::string message) const;

    const ListDefinition& m_def;
    std::vector<ColumnData> m_cols;
    std::vector<std::uint8_t> m_selected;
    long m_rows = 0;
    std::string m_sql;
    Transaction* m_trans = nullptr;
    GridObserver* m_observer = nullptr;
    Progress m_progress;
    std::size_t m_batch = 2000;
    long m_sheet_rows = 1048575;
    bool m_cancelled = false;
    mutable std::string m_error;

    // Parsed expressions of the definition, and those handed to find/eval_colour.
    std::vector<std::optional<Expression>> m_visible_expr;
    std::vector<std::optional<Expression>> m_background_expr;
    std::optional<Expression> m_detail_expr;
    std::optional<Expression> m_header_expr;
    std::vector<std::optional<Expression>> m_summary_expr;
    mutable std::map<std::string, Expression, std::less<>> m_cache;
};

}  // namespace host::grid
