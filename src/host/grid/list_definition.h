#pragma once

// A list definition: the description of a data-bound grid that the grid engine interprets at
// run time. It is plain data (the SELECT in structured form, the typed columns, the captions,
// the layout of the bands and the expressions evaluated per row), so the engine, the saved
// files and the desktop's drawing all read the same description.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::grid {

enum class ColumnType { string, date, decimal };

// A colour that is either fixed or given per row by an expression; when the expression is
// empty, or cannot be evaluated, `value` is used.
struct ColourSpec {
    long value = 0;
    std::string expression;
};

// A text drawn in a band: a column's caption in the header, or a text of the totals line.
struct TextObject {
    std::string name;        // 姓名_t, t_1
    std::string text;        // literal text; used when `expression` is empty
    std::string expression;  // computed text, e.g. "string ( rowcount() )"
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    long text_colour = 0;
    ColourSpec background;
    int weight = 400;
};

struct Column {
    std::string name;     // the column's name in the grid: 姓名, a
    std::string db_name;  // the column as selected: t_05_baseinfo_old.姓名, or "A"
    ColumnType type = ColumnType::string;
    int length = 0;  // string columns: the declared length in characters
    // The length is only how much the list shows: a longer text set into the column is kept
    // whole instead of being refused (a column held in memory that no database column takes).
    bool length_is_width = false;
    int scale = 0;      // decimal columns: places after the point
    TextObject header;  // the caption above the column (name `<col>_t`)
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    std::string visible_expression;    // when set, decides visibility per row (1 shown, 0 hidden)
    std::string format = "[general]";  // "[general]" or "yyyy年mm月"
    ColourSpec background;
    long text_colour = 0;
    int weight = 400;
};

struct Band {
    int height = 0;
    ColourSpec background;
};

struct Font {
    std::string face = "宋体";
    int points = 9;
    int charset = 134;
};

// The SELECT without condition: one table, qualified columns, no WHERE, ORDER or GROUP.
struct SelectSpec {
    std::string table;                 // empty: the list holds no query (rows made in memory)
    std::vector<std::string> columns;  // "t_05_baseinfo_old.编号", in the grid's column order
};

struct ListDefinition {
    std::string name;
    SelectSpec select;
    std::vector<Column> columns;  // column number = position + 1
    Band header;
    Band detail;
    Band summary;
    std::vector<TextObject> summary_texts;  // the totals line
    Font font;

    // The SELECT as SQL text that a condition starting with "where" can follow directly on
    // SQLite and PostgreSQL: "SELECT t.a, t.b FROM t " (ends with a blank). Empty when the
    // list holds no query.
    [[nodiscard]] std::string getsqlselect() const;
    // 0-based position of a column by name (ASCII letters in any case), or by its selected
    // name ("A"); nullopt when there is none.
    [[nodiscard]] std::optional<std::size_t> column_index(std::string_view wanted) const;
};

}  // namespace host::grid
