/*
 * Grid keeps a list's rows column by column in ColumnData stores, with one m_selected entry per
 * row, all indexed 0-based while the services take 1-based rows. retrieve fills the stores from a
 * Cursor on the transaction given to settransobject. insertrow, deleterow, setitem and sort then
 * change every store together so that rows stay aligned. The definition's expressions are parsed
 * once in the constructor, find and eval_colour parse theirs through a small cache, and all are
 * evaluated by RowContext for one row. Changes are reported to the observer as ranges of rows, and
 * failures leave their message in m_error through fail.
 */
#include "host/grid/grid.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <numeric>

#include "host/db/number_text.h"
#include "host/grid/column_data.h"
#include "host/grid/gbk.h"

namespace host::grid {

namespace {

// Counts every byte that is not a continuation byte (10xxxxxx). For example, 'a' followed by a
// three-byte character is 4 bytes, counted as 2.
std::size_t utf8_chars(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// A date format: yyyy, yy, mm, dd and literal text between them.
void append_date(std::string& out, std::int32_t days, std::string_view format) {
    // An empty format or "[general]" gives the ISO form. Otherwise yyyy is tried before yy, so
    // "yyyy" is never read as two "yy". "mm" is always the month, and any other byte is copied as
    // literal text.
    const Date d = Date::from_days(days);
    if (format == "[general]" || format.empty()) {
        out += to_iso(d);
        return;
    }
    std::size_t i = 0;
    while (i < format.size()) {
        if (format.compare(i, 4, "yyyy") == 0) {
            append_digits(out, static_cast<std::uint64_t>(d.year()), 4);
            i += 4;
        } else if (format.compare(i, 2, "yy") == 0) {
            append_digits(out, static_cast<std::uint64_t>(d.year() % 100), 2);
            i += 2;
        } else if (format.compare(i, 2, "mm") == 0) {
            append_digits(out, d.month(), 2);
            i += 2;
        } else if (format.compare(i, 2, "dd") == 0) {
            append_digits(out, d.day(), 2);
            i += 2;
        } else {
            out += format[i++];
        }
    }
}

}  // namespace

// Names are compared exactly, so case matters; an unknown name gives nullopt.
std::optional<SaveFormat> parse_save_format(std::string_view name) {
    if (name == "csv") return SaveFormat::csv;
    if (name == "csv-gbk") return SaveFormat::csv_gbk;
    if (name == "csv-excel") return SaveFormat::csv_excel;
    if (name == "csv-records") return SaveFormat::csv_records;
    if (name == "txt") return SaveFormat::txt;
    if (name == "html") return SaveFormat::html;
    if (name == "xlsx") return SaveFormat::xlsx;
    return std::nullopt;
}

// ---- expressions over the rows ----------------------------------------------------------

class Grid::RowContext final : public ExprContext {
  public:
    // Holds a reference to the grid and must not outlive it. For row 0 or a row past the end,
    // every column reads as null while getrow() still returns the given number; header_background
    // relies on this.
    RowContext(const Grid& g, long row) : m_grid{g}, m_row{row} {}
    [[nodiscard]] long row() const override { return m_row; }
    [[nodiscard]] long row_count() const override { return m_grid.m_rows; }
    [[nodiscard]] ExprValue column(std::size_t index) const override {
        if (m_row < 1 || m_row > m_grid.m_rows) return std::monostate{};
        return m_grid.cell_value(static_cast<std::size_t>(m_row - 1), index);
    }

  private:
    const Grid& m_grid;
    long m_row;
};

// Parse errors (a bad text or an unknown column) throw ExpressionError out of the constructor. An
// empty expression text gives nullopt, meaning no expression.
Grid::Grid(const ListDefinition& definition) : m_def{definition}, m_sql{definition.getsqlselect()} {
    const ColumnResolver resolve = [this](std::string_view n) { return m_def.column_index(n); };
    auto parse = [&](const std::string& text) -> std::optional<Expression> {
        if (text.empty()) return std::nullopt;
        return Expression::parse(text, resolve);
    };
    m_cols.resize(m_def.columns.size());
    // The per-column expression vectors are filled in column order, so m_visible_expr[i] and
    // m_background_expr[i] belong to column i.
    for (std::size_t i = 0; i < m_def.columns.size(); ++i) {
        const Column& c = m_def.columns[i];
        m_cols[i].type = c.type;
        // The scale is clamped to 0..Decimal::max_scale before the store uses it to read its
        // units.
        m_cols[i].scale = std::clamp(c.scale, 0, Decimal::max_scale);
        m_cols[i].length = c.length;
        m_cols[i].length_is_width = c.length_is_width;
        m_cols[i].clear();
        m_visible_expr.push_back(parse(c.visible_expression));
        m_background_expr.push_back(parse(c.background.expression));
    }
    m_detail_expr = parse(m_def.detail.background.expression);
    m_header_expr = parse(m_def.header.background.expression);
    for (const TextObject& t : m_def.summary_texts) m_summary_expr.push_back(parse(t.expression));
}

Grid::~Grid() = default;

// Const so that const queries can record their error, which needs m_error to be mutable. The -1 it
// returns is the failure result of the int and long services.
int Grid::fail(std::string message) const {
    m_error = std::move(message);
    return -1;
}

// Row and col are 0-based and not checked here; callers check ranges, and RowContext does so for
// rows.
ExprValue Grid::cell_value(std::size_t row, std::size_t col) const {
    const ColumnData& c = m_cols[col];
    if (c.is_null(row)) return std::monostate{};
    switch (c.type) {
        case ColumnType::string:
            return std::string(c.str(row));
        case ColumnType::date:
            return Date::from_days(c.days[row]);
        case ColumnType::decimal:
            // A value no decimal holds takes no part in the expressions (totals, finds).
            if (is_unfit(c.units[row])) return std::monostate{};
            return Decimal{c.units[row], c.scale};
    }
    return std::monostate{};
}

// Entries are keyed by expression text. Once 64 entries are held, the whole cache is dropped
// before the next one is added, which also ends every reference handed out earlier. A parse error
// throws to the caller and adds nothing.
const Expression& Grid::cached(std::string_view text) const {
    if (const auto it = m_cache.find(text); it != m_cache.end()) return it->second;
    if (m_cache.size() >= 64) m_cache.clear();
    Expression e =
        Expression::parse(text, [this](std::string_view n) { return m_def.column_index(n); });
    return m_cache.emplace(std::string(text), std::move(e)).first->second;
}

// ---- services ---------------------------------------------------------------------------

int Grid::setsqlselect(std::string sql) {
    // Only a text of nothing but whitespace is refused; the statement itself is checked only when
    // retrieve opens it.
    if (sql.find_first_not_of(" \t\r\n") == std::string::npos)
        return fail("The SELECT statement is empty.");
    m_sql = std::move(sql);
    return 1;
}

int Grid::settransobject(Transaction& trans) {
    m_trans = &trans;
    return 1;
}

void Grid::clear_rows() {
    for (ColumnData& c : m_cols) {
        c.clear();
        // shrink releases the storage as well, so an emptied grid holds no row memory.
        c.shrink();
    }
    m_selected.clear();
    m_selected.shrink_to_fit();
    m_rows = 0;
}

int Grid::reset() {
    clear_rows();
    m_cancelled = false;
    if (m_observer) m_observer->rows_reset();
    return 1;
}

long Grid::retrieve() {
    m_cancelled = false;
    // Rows are cleared before the bindings are checked, so every failing retrieve leaves an empty
    // grid. rows_reset is sent here only if there were rows.
    const bool had_rows = m_rows > 0;
    clear_rows();
    if (had_rows && m_observer) m_observer->rows_reset();
    if (m_trans == nullptr) return fail("The grid is not bound to a transaction.");
    if (m_sql.empty()) return fail("The grid has no SELECT statement.");

    // Discards the rows fetched so far, so a failure part-way never leaves a partial result.
    auto failed = [&](std::string text) -> long {
        clear_rows();
        if (m_observer) m_observer->rows_reset();
        return fail(std::move(text));
    };

    Cursor cursor(*m_trans, m_sql);
    cursor.open();
    if (m_trans->sqlcode() != 0) return failed(m_trans->sqlerrtext());
    const std::size_t ncols = cursor.columns().size();
    // The stores are filled by position, so the query must have exactly as many columns as the
    // definition.
    if (ncols != m_cols.size()) {
        const std::string text = "The query returns " + std::to_string(ncols) +
                                 " columns; the list has " + std::to_string(m_cols.size()) + ".";
        m_trans->set_error(0, text);
        return failed(text);
    }

    // Each row goes straight from the database's buffer into the column store.
    struct Store final : db::RowVisitor {
        explicit Store(std::vector<ColumnData>& c) : cols{c} {}
        void row(std::span<const db::ValueView> values) override {
            for (std::size_t c = 0; c < values.size(); ++c) {
                // A column that runs out of room marks the whole batch as full; the check after
                // visit_batch then discards all rows.
                if (!cols[c].append(values[c])) full = true;
            }
        }
        std::vector<ColumnData>& cols;
        bool full = false;
    } store{m_cols};
    while (true) {
        // Fetches up to m_batch rows at a time; rows are counted, selection entries added and the
        // observer told batch by batch.
        const std::size_t n = cursor.visit_batch(store, m_batch);
        if (store.full) {
            const std::string text = "The rows do not fit into the grid's memory.";
            m_trans->set_error(0, text);
            return failed(text);
        }
        if (m_trans->sqlcode() == -1) return failed(m_trans->sqlerrtext());
        if (n == 0) break;
        const long first = m_rows + 1;
        m_rows += static_cast<long>(n);
        m_selected.resize(static_cast<std::size_t>(m_rows), 0);
        if (m_observer) m_observer->rows_inserted(first, static_cast<long>(n));
        // A progress callback that returns false stops the fetch and keeps the rows read so far.
        // It sets m_cancelled, yet the call still ends as a success and returns the count.
        if (m_progress && !m_progress(m_rows)) {
            m_cancelled = true;
            break;
        }
    }
    cursor.close();
    // Trims each store's spare capacity left over from batch growth.
    for (ColumnData& c : m_cols) c.shrink();
    m_selected.shrink_to_fit();
    m_trans->set_success();
    return m_rows;
}

long Grid::insertrow(long before) {
    if (before < 0) return fail("Row " + std::to_string(before) + " does not exist.");
    // With 5 rows, before = 0 or 9 appends row 6. before = 3 puts a new all-null row at 3 and
    // moves the old row 3 to 4. The new row's number is returned.
    const long at = (before == 0 || before > m_rows) ? m_rows + 1 : before;
    const auto idx = static_cast<std::size_t>(at - 1);
    for (ColumnData& c : m_cols) c.insert_null(idx);
    m_selected.insert(m_selected.begin() + static_cast<std::ptrdiff_t>(idx), 0);
    ++m_rows;
    if (m_observer) m_observer->rows_inserted(at, 1);
    return at;
}

int Grid::deleterow(long row) {
    if (!valid_row(row)) return fail("Row " + std::to_string(row) + " does not exist.");
    const auto idx = static_cast<std::size_t>(row - 1);
    for (ColumnData& c : m_cols) c.erase(idx);
    m_selected.erase(m_selected.begin() + static_cast<std::ptrdiff_t>(idx));
    --m_rows;
    if (m_observer) m_observer->rows_removed(row, 1);
    return 1;
}

// The text is parsed by the column's type, and an empty text sets null in date and decimal
// columns. When the cell already holds the value, 1 is returned without telling the observer.
int Grid::setitem(long row, int column, std::string_view text) {
    if (!valid_row(row)) return fail("Row " + std::to_string(row) + " does not exist.");
    if (column < 1 || column > column_count())
        return fail("Column " + std::to_string(column) + " does not exist.");
    const auto r = static_cast<std::size_t>(row - 1);
    ColumnData& c = m_cols[static_cast<std::size_t>(column - 1)];
    const std::string& name = m_def.columns[static_cast<std::size_t>(column - 1)].name;
    switch (c.type) {
        case ColumnType::string: {
            // For a length that counts characters, the UTF-8 characters are counted, not the
            // bytes. A length given as a width is not checked here.
            if (c.length > 0 && !c.length_is_width &&
                utf8_chars(text) > static_cast<std::size_t>(c.length))
                return fail("The value is longer than the " + std::to_string(c.length) +
                            " characters column " + name + " holds.");
            // The cell counts as unchanged only when it is not null and holds the same text.
            if (c.str(r) == text && !c.is_null(r)) return 1;
            std::uint32_t off = 0;
            // store places the text in the column's text storage and yields its offset, which
            // becomes the cell's value.
            if (!c.store(text, off)) return fail("The grid's memory is full.");
            c.text[r] = off;
            break;
        }
        case ColumnType::date: {
            std::int32_t d = k_null_date;
            if (!text.empty()) {
                const auto p = parse_iso_date(text);
                // parse_iso_date alone is not enough: the text must also be exactly 10 characters
                // long, so only the full YYYY-MM-DD form is taken.
                if (!p || text.size() != 10)
                    return fail("\"" + std::string(text) + "\" is no date (YYYY-MM-DD) for " +
                                name + ".");
                d = static_cast<std::int32_t>(p->days());
            }
            if (c.days[r] == d) return 1;
            c.days[r] = d;
            break;
        }
        case ColumnType::decimal: {
            std::int64_t u = k_null_decimal;
            if (!text.empty()) {
                const auto p = Decimal::parse(text);
                // Rescaling to the column's scale fails for a value that scale cannot hold,
                // reported as too many places. For example, '1.234' is refused for scale 2.
                const auto s = p ? p->rescaled(c.scale) : std::nullopt;
                if (!s)
                    return fail("\"" + std::string(text) + "\" is no number with at most " +
                                std::to_string(c.scale) + " places for " + name + ".");
                u = s->units();
            }
            if (c.units[r] == u) return 1;
            c.units[r] = u;
            break;
        }
    }
    if (m_observer) m_observer->rows_changed(row, 1);
    return 1;
}

// nullopt covers both an error (set through fail) and a null cell. An unfit decimal returns the
// text it was read as.
std::optional<std::string> Grid::getitemstring(long row, std::string_view column) const {
    const auto col = m_def.column_index(column);
    if (!col) {
        fail("There is no column " + std::string(column) + ".");
        return std::nullopt;
    }
    if (!valid_row(row)) {
        fail("Row " + std::to_string(row) + " does not exist.");
        return std::nullopt;
    }
    const auto r = static_cast<std::size_t>(row - 1);
    const ColumnData& c = m_cols[*col];
    if (c.is_null(r)) return std::nullopt;
    switch (c.type) {
        case ColumnType::string:
            return std::string(c.str(r));
        case ColumnType::date:
            return to_iso(Date::from_days(c.days[r]));
        case ColumnType::decimal:
            if (is_unfit(c.units[r])) return std::string(c.unfit_text(r));
            return Decimal{c.units[r], c.scale}.to_string();
    }
    return std::nullopt;
}

long Grid::find(std::string_view expression, long start, long end) const {
    try {
        // Parsing comes first, so a bad expression is reported even on an empty grid. Returns the
        // first matching row, 0 for none, or -1 on an error.
        const Expression& e = cached(expression);
        if (m_rows == 0) return 0;
        // Both ends are clamped into 1..rowcount, and the scan runs backward when end comes before
        // start. With 10 rows, find(e, 20, 3) checks rows 10 down to 3, both included.
        const long from = std::clamp(start, 1L, m_rows);
        const long to = std::clamp(end, 1L, m_rows);
        const long step = to >= from ? 1 : -1;
        for (long r = from;; r += step) {
            if (as_condition(e.evaluate(RowContext{*this, r}))) return r;
            if (r == to) break;
        }
        return 0;
    } catch (const ExpressionError& e) {
        return fail(e.what());
    }
}

int Grid::selectrow(long row, bool select) {
    // Row 0 selects or clears all rows and tells the observer once for the whole range; a negative
    // row fails.
    if (row == 0) {
        std::fill(m_selected.begin(), m_selected.end(), select ? 1 : 0);
        if (m_observer && m_rows > 0) m_observer->rows_changed(1, m_rows);
        return 1;
    }
    if (!valid_row(row)) return fail("Row " + std::to_string(row) + " does not exist.");
    auto& s = m_selected[static_cast<std::size_t>(row - 1)];
    // Nothing is changed or announced when the row already has the requested state.
    if ((s != 0) == select) return 1;
    s = select ? 1 : 0;
    if (m_observer) m_observer->rows_changed(row, 1);
    return 1;
}

bool Grid::isselected(long row) const {
    return valid_row(row) && m_selected[static_cast<std::size_t>(row - 1)] != 0;
}

// Builds perm, the old row indexes in their new order, and applies it to every column and to
// m_selected. Nulls keep their previous order and go first when ascending, last when descending.
// stable_sort keeps equal values in their previous order.
int Grid::sort(int column, bool ascending) {
    if (column < 1 || column > column_count())
        return fail("Column " + std::to_string(column) + " does not exist.");
    const ColumnData& c = m_cols[static_cast<std::size_t>(column - 1)];
    const auto n = static_cast<std::size_t>(m_rows);
    if (n > std::numeric_limits<std::uint32_t>::max()) return fail("Too many rows to sort.");

    // Rows with a value, each with a key whose unsigned order is the value order (for text
    // the first 8 bytes of its GBK key, the rest compared only on a tie).
    struct Item {
        std::uint64_t key;
        std::uint32_t row;
    };
    std::vector<std::uint32_t> nulls;
    std::vector<Item> items;
    items.reserve(n);
    std::string keys;
    std::vector<std::uint32_t> key_off;
    std::vector<std::uint32_t> key_len;
    const bool text = c.type == ColumnType::string;
    if (text) {
        key_off.resize(n);
        key_len.resize(n);
    }
    for (std::size_t r = 0; r < n; ++r) {
        const auto row = static_cast<std::uint32_t>(r);
        if (c.is_null(r)) {
            nulls.push_back(row);
            continue;
        }
        std::uint64_t key = 0;
        switch (c.type) {
            case ColumnType::string: {
                const std::size_t off = keys.size();
                append_gbk_sort_key(keys, c.str(r));
                const std::size_t len = keys.size() - off;
                // Offsets and lengths are stored as 32 bits, so the combined keys must stay below
                // that limit.
                if (keys.size() >= std::numeric_limits<std::uint32_t>::max())
                    return fail("Too much text to sort.");
                key_off[r] = static_cast<std::uint32_t>(off);
                key_len[r] = static_cast<std::uint32_t>(len);
                // Packs the first 8 key bytes big-endian and pads with zeros. Bytes 0x41 0x42 give
                // 0x4142000000000000, so unsigned order on key follows byte order on the text's
                // GBK key.
                for (std::size_t k = 0; k < 8; ++k) {
                    key <<= 8;
                    if (k < len) key |= static_cast<unsigned char>(keys[off + k]);
                }
                break;
            }
            case ColumnType::date:
                // Flipping the sign bit makes unsigned order match signed order: -1 becomes
                // 0x7FFFFFFFFFFFFFFF, which sorts below 0, now 0x8000000000000000.
                key = static_cast<std::uint64_t>(static_cast<std::int64_t>(c.days[r])) ^
                      (std::uint64_t{1} << 63);
                break;
            case ColumnType::decimal:
                // All units of a column share one scale, so their integer order is their numeric
                // order; the sign bit is flipped as for dates.
                key = static_cast<std::uint64_t>(c.units[r]) ^ (std::uint64_t{1} << 63);
                break;
        }
        items.push_back({key, row});
    }
    // Only text reaches this comparison, on equal first 8 bytes. It compares the full keys, so a
    // shorter key sorts before a longer one that starts with it.
    auto tail_less = [&](std::uint32_t a, std::uint32_t b) {
        const std::string_view ka{keys.data() + key_off[a], key_len[a]};
        const std::string_view kb{keys.data() + key_off[b], key_len[b]};
        return ka.compare(kb) < 0;
    };
    if (ascending) {
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            if (a.key != b.key) return a.key < b.key;
            return text && tail_less(a.row, b.row);
        });
    } else {
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            if (a.key != b.key) return a.key > b.key;
            // The arguments are swapped so that ties on the first 8 bytes also order descending.
            return text && tail_less(b.row, a.row);
        });
    }
    std::vector<std::uint32_t> perm;
    perm.reserve(n);
    if (ascending) perm = nulls;
    for (const Item& it : items) perm.push_back(it.row);
    if (!ascending) perm.insert(perm.end(), nulls.begin(), nulls.end());
    for (ColumnData& col : m_cols) col.apply(perm);
    ColumnData::permute(m_selected, perm);
    if (m_observer && m_rows > 0) m_observer->rows_changed(1, m_rows);
    return 1;
}

// ---- display ----------------------------------------------------------------------------

void Grid::append_display(std::string& out, std::size_t row, std::size_t col) const {
    // A null cell appends nothing. An unfit decimal shows k_unfit_mark followed by the text it was
    // read as.
    const ColumnData& c = m_cols[col];
    if (c.is_null(row)) return;
    switch (c.type) {
        case ColumnType::string:
            out += c.str(row);
            return;
        case ColumnType::date:
            append_date(out, c.days[row], m_def.columns[col].format);
            return;
        case ColumnType::decimal:
            if (is_unfit(c.units[row])) {
                out += k_unfit_mark;
                out += c.unfit_text(row);
                return;
            }
            append_general(out, c.units[row], c.scale);
            return;
    }
}

// Scans rows in order, and within a row the decimal columns holding unfit values in column order.
// It stops once limit entries are found, so limit 0 returns none. Rows and columns in the result
// are 1-based.
std::vector<UnfitValue> Grid::unfit_values(std::size_t limit) const {
    std::vector<UnfitValue> out;
    std::vector<std::size_t> cols;
    for (std::size_t i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].type == ColumnType::decimal && m_cols[i].unfit > 0) cols.push_back(i);
    if (cols.empty()) return out;
    const auto rows = static_cast<std::size_t>(m_rows);
    for (std::size_t r = 0; r < rows && out.size() < limit; ++r) {
        for (const std::size_t i : cols) {
            if (!is_unfit(m_cols[i].units[r])) continue;
            out.push_back({static_cast<long>(r) + 1, static_cast<int>(i) + 1,
                           std::string(m_cols[i].unfit_text(r))});
            if (out.size() >= limit) break;
        }
    }
    return out;
}

std::string Grid::display_text(long row, int column) const {
    std::string out;
    if (valid_row(row) && column >= 1 && column <= column_count())
        append_display(out, static_cast<std::size_t>(row - 1),
                       static_cast<std::size_t>(column - 1));
    return out;
}

bool Grid::visible_at(std::size_t row, std::size_t col) const {
    // A column hidden in the definition stays hidden. Otherwise only a result that as_long reads
    // as 0 hides it; null, text or an evaluation error leave the column shown.
    if (!m_def.columns[col].visible) return false;
    const auto& e = m_visible_expr[col];
    if (!e) return true;
    try {
        const auto v = as_long(e->evaluate(RowContext{*this, static_cast<long>(row) + 1}));
        return !v || *v != 0;
    } catch (const ExpressionError&) {
        return true;
    }
}

bool Grid::column_visible(long row, int column) const {
    if (!valid_row(row) || column < 1 || column > column_count()) return false;
    return visible_at(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(column - 1));
}

namespace {

// The fallback, the definition's fixed colour, is used when there is no expression, the result is
// null or text, or evaluation throws. Errors are not recorded.
long colour_of(const std::optional<Expression>& e, const ExprContext& ctx, long fallback) {
    if (!e) return fallback;
    try {
        return as_long(e->evaluate(ctx)).value_or(fallback);
    } catch (const ExpressionError&) {
        return fallback;
    }
}

}  // namespace

long Grid::detail_background(long row) const {
    return colour_of(m_detail_expr, RowContext{*this, row}, m_def.detail.background.value);
}

long Grid::column_background(long row, int column) const {
    if (column < 1 || column > column_count()) return 0;
    const auto c = static_cast<std::size_t>(column - 1);
    return colour_of(m_background_expr[c], RowContext{*this, row},
                     m_def.columns[c].background.value);
}

long Grid::header_background() const {
    // Row 0 makes every column read as null, while getrow() gives 0.
    return colour_of(m_header_expr, RowContext{*this, 0}, m_def.header.background.value);
}

// Unlike the definition's colours, an error here is recorded through fail and yields nullopt.
std::optional<long> Grid::eval_colour(std::string_view expression, long row) const {
    try {
        return as_long(cached(expression).evaluate(RowContext{*this, row}));
    } catch (const ExpressionError& e) {
        fail(e.what());
        return std::nullopt;
    }
}

std::string Grid::summary_text(std::size_t index) const {
    if (index >= m_def.summary_texts.size()) return {};
    const auto& e = m_summary_expr[index];
    if (!e) return m_def.summary_texts[index].text;
    try {
        // Evaluated at the last row, so columns read that row; on an empty grid, row 0 makes them
        // null. An error gives an empty text.
        return as_text(e->evaluate(RowContext{*this, m_rows}));
    } catch (const ExpressionError&) {
        return {};
    }
}

// Only columns visible in the definition are taken, ordered by their x position with ties kept in
// definition order. Column numbers are 1-based, and per-row visible expressions are not applied.
std::vector<int> Grid::screen_columns() const {
    std::vector<int> cols;
    for (std::size_t i = 0; i < m_def.columns.size(); ++i) {
        if (m_def.columns[i].visible) cols.push_back(static_cast<int>(i) + 1);
    }
    std::stable_sort(cols.begin(), cols.end(), [&](int a, int b) {
        return m_def.columns[static_cast<std::size_t>(a - 1)].x <
               m_def.columns[static_cast<std::size_t>(b - 1)].x;
    });
    return cols;
}

ColumnView Grid::column_view(int column) const {
    if (column < 1 || column > column_count()) return {};
    // An out-of-range column gives an empty view; otherwise the view covers exactly m_rows rows.
    return m_cols[static_cast<std::size_t>(column - 1)].view(static_cast<std::size_t>(m_rows));
}

std::size_t Grid::memory_bytes() const {
    // Adds m_selected's reserved capacity to what each column store reports.
    std::size_t total = m_selected.capacity();
    for (const ColumnData& c : m_cols) total += c.bytes();
    return total;
}

}  // namespace host::grid
