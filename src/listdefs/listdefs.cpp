/*
 * Builds three fixed list definitions, each once on first call and kept in a function-local
 * static, so every later call returns the same object. The two search result lists go through
 * result_list, which turns each ResultColumn row into a column over app::baseinfo_table. It also
 * adds that column to the select list in the same order, so column i and select column i always
 * match. Summary texts are added afterwards. The conditions list is built column by column with no
 * select table and no summary band.
 */
#include "listdefs/listdefs.h"

#include <string>

#include "app/schema.h"
#include "host/grid/colour_codes.h"

namespace listdefs {

namespace {

using host::grid::Band;
using host::grid::Column;
using host::grid::ColumnType;
using host::grid::ListDefinition;
using host::grid::TextObject;

using host::colour_code::button_face;
using host::colour_code::transparent;
using host::colour_code::white;
using host::colour_code::window_text;
// Shared by each result column's header and the result lists' header band, so captions and band
// share one colour.
const std::string k_header_colour = "rgb( 32 , 156 , 255)";
// An expression the grid evaluates for each row, choosing between two colours by the parity of
// getrow(). It colours the detail band of both result lists and the fields of the employee list.
const std::string k_alternating =
    "if ( mod( getrow() , 2) =0 , rgb (216 , 233 , 250 )  , 16777215 )";
const std::string k_light_blue = "RGB(228,240,253)";
// Date columns get this format, which shows only the year and month of a date.
const std::string k_month = "yyyy年mm月";

// What one column of a result list differs in.
struct ResultColumn {
    // Both the column's name and its database column under app::baseinfo_table, and the base of
    // the default header name.
    const char* name;
    ColumnType type;
    int size;  // length of a text column, places of a decimal column
    const char* caption;
    const char* header_name;  // nullptr: the column's name + "_t"
    // The header takes the same x and width, so each caption stands directly above its field.
    int x;
    int width;
    bool visible;
    // Evaluated by the grid when not null; null becomes an empty string in the column.
    const char* visible_expression;
};

// Fills one result column: y, height and field background are shared by the whole list, and the
// rest comes from rc. For the name 姓名 the database name becomes the table name, a dot, then 姓名.
Column result_column(const ResultColumn& rc, int y, int height, const std::string& background) {
    Column c;
    c.name = rc.name;
    c.db_name = std::string(app::baseinfo_table) + "." + rc.name;
    c.type = rc.type;
    // size lands in only one place: length for a string, scale for a decimal. Date rows pass 0 and
    // it goes nowhere.
    if (rc.type == ColumnType::string) c.length = rc.size;
    if (rc.type == ColumnType::decimal) c.scale = rc.size;
    c.x = rc.x;
    c.width = rc.width;
    c.y = y;
    c.height = height;
    c.visible = rc.visible;
    c.visible_expression = rc.visible_expression ? rc.visible_expression : "";
    c.format = rc.type == ColumnType::date ? k_month : "[general]";
    c.background = {transparent, background};
    c.text_colour = window_text;
    c.weight = 400;
    // The default gives 姓名_t for 姓名; the one explicit header_name in the employee list keeps the
    // header of 曾发金额 as 原审核金额_t.
    c.header.name = rc.header_name ? rc.header_name : std::string(rc.name) + "_t";
    c.header.text = rc.caption;
    c.header.x = rc.x;
    // Header y 8 and height 56 are fixed for every result column and sit inside the 72-high header
    // band that result_list sets.
    c.header.y = 8;
    c.header.width = rc.width;
    c.header.height = 56;
    c.header.visible = rc.visible;
    c.header.text_colour = white;
    c.header.background = {transparent, k_header_colour};
    c.header.weight = 400;
    return c;
}

// A bold (weight 700) summary text at a fixed y of 16 and height 56: either literal text or an
// expression the grid evaluates, the other left empty.
TextObject total_text(const char* name, const char* text, const char* expression, int x,
                      int width) {
    TextObject t;
    t.name = name;
    t.text = text;
    t.expression = expression;
    t.x = x;
    t.y = 16;
    t.width = width;
    t.height = 56;
    t.text_colour = 0;
    t.background = {white, ""};
    t.weight = 700;
    return t;
}

// Only field placement, field background and summary band height differ between the two result
// lists; the header band (72) and detail band (84) are the same for both.
ListDefinition result_list(const char* name, std::initializer_list<ResultColumn> cols, int field_y,
                           int field_height, const std::string& field_background,
                           int summary_height) {
    ListDefinition d;
    d.name = name;
    d.select.table = app::baseinfo_table;
    for (const ResultColumn& rc : cols) {
        d.select.columns.push_back(std::string(app::baseinfo_table) + "." + rc.name);
        d.columns.push_back(result_column(rc, field_y, field_height, field_background));
    }
    d.header = Band{72, {transparent, k_header_colour}};
    d.detail = Band{84, {white, k_alternating}};
    d.summary = Band{summary_height, {white, ""}};
    return d;
}

}  // namespace

// The employee result list. Columns are given in select order; on screen their x orders them, so
// 分类编号 at x 9 comes first. 编号 is fetched but hidden. 离退休时间 shows only where its expression gives
// 1, that is, where the value is not null.
const ListDefinition& d_05_search_jbxx() {
    static const ListDefinition d = [] {
        using T = ColumnType;
        ListDefinition def = result_list(
            "d_05_search_jbxx",
            {
                {"编号", T::string, 20, "编号", nullptr, 6043, 338, false, nullptr},
                {"姓名", T::string, 30, "姓名", nullptr, 302, 466, true, nullptr},
                {"职务职称", T::string, 20, "职务职称", nullptr, 2112, 507, true, nullptr},
                {"身份证号", T::string, 20, "身份证号", nullptr, 777, 576, true, nullptr},
                {"房产证号", T::string, 20, "房产证号", nullptr, 2629, 576, true, nullptr},
                {"家庭住址", T::string, 60, "家庭住址", nullptr, 3214, 850, true, nullptr},
                {"参加工作时间", T::date, 0, "参加工作时间", nullptr, 1362, 375, true, nullptr},
                {"离退休时间", T::date, 0, "离退休时间", nullptr, 1746, 357, true,
                 "if ( isnull( 离退休时间 ) , 0 ,  1)"},
                {"产权证面积", T::decimal, 4, "产权证面积", nullptr, 4073, 384, true, nullptr},
                {"核定面积", T::decimal, 4, "核定面积", nullptr, 4466, 338, true, nullptr},
                {"未达标面积", T::decimal, 4, "未达标面积", nullptr, 4814, 370, true, nullptr},
                {"一次性领取额", T::decimal, 2, "一次性领取额", nullptr, 5193, 370, true, nullptr},
                {"曾发金额", T::decimal, 2, "原审核金额", "原审核金额_t", 5573, 462, true, nullptr},
                {"分类编号", T::string, 20, "分类编号", nullptr, 9, 283, true, nullptr},
            },
            12, 60, k_alternating, 84);
        // Each text copies the x and width of a column (姓名 at 302/466, 身份证号 at 777/576), so it
        // sits under that column on screen. print::PrintDocument::place_totals also uses that x to
        // put it under the same column on paper.
        def.summary_texts.push_back(total_text("t_1", "合 计：", "", 302, 466));
        def.summary_texts.push_back(total_text("t_3", "", "string ( rowcount() )", 777, 576));
        return def;
    }();
    return d;
}

// The spouse result list: fields at y 8 with height 68, no field background expression, and a
// 100-high summary band. 编号 is again hidden, at the far right.
const ListDefinition& d_05_search_pojbxx() {
    static const ListDefinition d = [] {
        using T = ColumnType;
        ListDefinition def = result_list(
            "d_05_search_pojbxx",
            {
                {"姓名_配偶", T::string, 30, "姓名配偶", nullptr, 9, 530, true, nullptr},
                {"身份证号_配偶", T::string, 20, "身份证号", nullptr, 549, 576, true, nullptr},
                {"参加工作时间_配偶", T::date, 0, "参加工作时间", nullptr, 1134, 576, true,
                 nullptr},
                {"离退休时间_配偶", T::date, 0, "离退休时间", nullptr, 1719, 439, true, nullptr},
                {"工作单位_配偶", T::string, 60, "工作单位", nullptr, 2167, 754, true, nullptr},
                {"职称_配偶", T::string, 20, "职称", nullptr, 2930, 576, true, nullptr},
                {"房产证号_配偶", T::string, 20, "房产证号", nullptr, 3515, 576, true, nullptr},
                {"家庭住址_配偶", T::string, 60, "家庭住址", nullptr, 4101, 983, true, nullptr},
                {"编号", T::string, 20, "编号", nullptr, 5093, 242, false, nullptr},
            },
            8, 68, "", 100);
        def.summary_texts.push_back(total_text("t_1", "合计", "", 9, 530));
        // The row count text, with a fixed word appended after the number.
        def.summary_texts.push_back(
            total_text("t_2", "", "string(rowcount() ) + ' 个 '  ", 549, 576));
        return def;
    }();
    return d;
}

// The conditions list: four string columns and bands only, with no select table. Its rows are
// filled in memory, not by a query.
const ListDefinition& d_public_forfind_list() {
    static const ListDefinition d = [] {
        ListDefinition def;
        def.name = "d_public_forfind_list";
        // Every column here is a string, so a spec needs only a length and no type or size field.
        struct Spec {
            const char* name;
            const char* db_name;
            int length;
            const char* caption;
            int x;
            int width;
            bool visible;
        };
        const Spec specs[] = {
            {"a", "A", 60, "  条件名", 9, 384, true},
            {"b", "B", 200, "  条件值", 402, 1001, true},
            {"c", "C", 30000, "C", 1413, 507, false},
            {"d", "D", 8000, "D", 1929, 507, false},
        };
        // Unlike the result lists, headers sit at y 0 on a plain white band with text colour 0.
        // Fields use the light-blue expression on a transparent base.
        for (const Spec& s : specs) {
            Column c;
            c.name = s.name;
            c.db_name = s.db_name;
            c.type = ColumnType::string;
            c.length = s.length;
            // The rows live only in memory: for the display value and the fragment the lengths
            // are how much the list shows, and a condition longer than that is kept whole, so
            // that Find runs the condition the panel shows and not an older one left in the row.
            c.length_is_width = c.name == "b" || c.name == "c";
            c.x = s.x;
            c.width = s.width;
            c.y = 8;
            c.height = 56;
            c.visible = s.visible;
            c.format = "[general]";
            c.background = {transparent, k_light_blue};
            c.text_colour = window_text;
            c.weight = 400;
            c.header.name = std::string(s.name) + "_t";
            c.header.text = s.caption;
            c.header.x = s.x;
            c.header.y = 0;
            c.header.width = s.width;
            c.header.height = 56;
            c.header.visible = s.visible;
            c.header.text_colour = 0;
            c.header.background = {white, ""};
            c.header.weight = 400;
            def.columns.push_back(std::move(c));
        }
        def.header = Band{64, {white, ""}};
        def.detail = Band{72, {button_face, k_light_blue}};
        // A zero-height summary band, so this list has no totals area.
        def.summary = Band{0, {white, ""}};
        return def;
    }();
    return d;
}

}  // namespace listdefs
