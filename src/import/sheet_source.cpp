// Workbooks: XLSX and ODS read by liborcus, legacy XLS read by FreeXL. An XLSX sheet is
// inflated and parsed a run of rows at a time as the import asks for rows; liborcus's ODS
// reader hands the cells of every sheet to a factory of ours, which keeps only the chosen
// sheet's cells in a compact table; FreeXL is asked cell by cell.

#include <fcntl.h>
#include <freexl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <orcus/exception.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/sax_parser.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <tuple>

#include "import/row_source.h"

namespace importing {

namespace ss = orcus::spreadsheet;

std::optional<host::Date> serial_date(double serial, bool from_1904) {
    if (!std::isfinite(serial) || serial < 1 || serial > 2958465) return std::nullopt;
    const long whole = static_cast<long>(std::floor(serial));
    // Day 0 is 1899-12-30 in the 1900 system (which keeps Lotus's 1900-02-29 among its serials
    // before 61; days from 1900-03-01 on count right from this base).
    const long base = from_1904 ? host::Date{1904, 1, 1}.days() : host::Date{1899, 12, 30}.days();
    return host::Date::from_days(base + whole);
}

std::string number_text(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s{buf, r.ptr};
    return s;
}

namespace {

// The cells of one sheet, row after row, in little room: a cell is its column, its kind and
// a number, a string's index or a date's day number.
struct StoredCell {
    std::int32_t row;
    std::int32_t col;
    Cell::Kind kind;
    double value;  // number; string index; day number
};

// Hands out the rows of stored cells; a sheet read a piece at a time refills them.
class StoredRows : public RowSource {
  public:
    bool next(SourceRow& row) override {
        for (;;) {
            while (m_at < m_cells.size()) {
                if (build(row)) return true;
            }
            m_cells.clear();
            m_at = 0;
            if (!refill()) return false;
        }
    }

  protected:
    // The text of a text cell's value.
    [[nodiscard]] virtual std::string_view text_of(double value) const = 0;
    // Stores the next rows' cells in m_cells; false when the sheet has no more.
    virtual bool refill() { return false; }

    std::vector<StoredCell> m_cells;
    std::size_t m_at = 0;

  private:
    // The row starting at m_at; false when all its cells are empty.
    bool build(SourceRow& row) {
        const std::int32_t r = m_cells[m_at].row;
        row.line = static_cast<std::size_t>(r) + 1;
        row.problem.clear();
        std::size_t width = 0;
        std::size_t end = m_at;
        while (end < m_cells.size() && m_cells[end].row == r) {
            width = std::max(width, static_cast<std::size_t>(m_cells[end].col) + 1);
            ++end;
        }
        row.cells.resize(width);
        for (auto& c : row.cells) {
            c.kind = Cell::Kind::empty;
            c.text.clear();
        }
        bool blank = true;
        for (; m_at < end; ++m_at) {
            const StoredCell& s = m_cells[m_at];
            Cell& c = row.cells[static_cast<std::size_t>(s.col)];
            c.kind = s.kind;
            switch (s.kind) {
                case Cell::Kind::text:
                    c.text = text_of(s.value);
                    if (c.text.empty()) c.kind = Cell::Kind::empty;
                    break;
                case Cell::Kind::number:
                    c.number = s.value;
                    c.text = number_text(s.value);
                    break;
                case Cell::Kind::date:
                    c.date = host::Date::from_days(static_cast<long>(s.value));
                    c.text = host::to_iso(c.date);
                    break;
                case Cell::Kind::empty:
                    break;
            }
            if (c.kind != Cell::Kind::empty) blank = false;
        }
        return !blank;
    }
};

bool cell_before(const StoredCell& a, const StoredCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
}

// A sheet whose cells were all collected first (ODS).
class CollectedSheet final : public StoredRows {
  public:
    CollectedSheet(std::vector<StoredCell> cells, std::vector<std::string> strings, bool from_1904,
                   std::string kind)
        : m_strings{std::move(strings)}, m_1904{from_1904}, m_kind{std::move(kind)} {
        m_cells = std::move(cells);
        m_total = m_cells.size();
        if (!std::is_sorted(m_cells.begin(), m_cells.end(), cell_before))
            std::stable_sort(m_cells.begin(), m_cells.end(), cell_before);
    }

    [[nodiscard]] std::optional<double> fraction_read() const override {
        if (m_total == 0 || m_cells.empty()) return 1.0;
        return static_cast<double>(m_at) / static_cast<double>(m_total);
    }
    [[nodiscard]] std::string kind() const override { return m_kind; }
    [[nodiscard]] std::string description() const override { return m_kind; }
    [[nodiscard]] bool dates_from_1904() const override { return m_1904; }

  private:
    [[nodiscard]] std::string_view text_of(double value) const override {
        const auto i = static_cast<std::size_t>(value);
        return i < m_strings.size() ? std::string_view{m_strings[i]} : std::string_view{};
    }
    std::vector<std::string> m_strings;
    bool m_1904;
    std::string m_kind;
    std::size_t m_total = 0;
};

// --- liborcus ---------------------------------------------------------------------------

class Strings final : public ss::iface::import_shared_strings {
  public:
    std::vector<std::string> table;
    std::size_t append(std::string_view s) override {
        table.emplace_back(s);
        return table.size() - 1;
    }
    std::size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(std::size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                                ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { m_segments += s; }
    // liborcus commits each paragraph of a multi-line ODS cell as a string of its own and
    // gives the cell the last: the paragraphs of one cell are joined here, a line each.
    std::size_t commit_segments() override {
        if (m_open) {
            table[*m_open] += '\n';
            table[*m_open] += m_segments;
        } else {
            table.push_back(std::move(m_segments));
            m_open = table.size() - 1;
        }
        m_segments.clear();
        return *m_open;
    }
    // A cell took the string committed last.
    void taken() { m_open.reset(); }

  private:
    std::string m_segments;
    std::optional<std::size_t> m_open;
};

class Settings final : public ss::iface::import_global_settings {
  public:
    bool from_1904 = false;
    void set_origin_date(int year, int, int) override { from_1904 = year == 1904; }
    void set_default_formula_grammar(ss::formula_grammar_t g) override { m_grammar = g; }
    [[nodiscard]] ss::formula_grammar_t get_default_formula_grammar() const override {
        return m_grammar;
    }
    void set_character_set(orcus::character_set_t) override {}

  private:
    ss::formula_grammar_t m_grammar = ss::formula_grammar_t::unknown;
};

// Takes the cells of one sheet; every other sheet's cells are dropped as they come.
class SheetCells final : public ss::iface::import_sheet {
  public:
    SheetCells(Strings& strings, std::vector<StoredCell>* keep)
        : m_strings{strings}, m_keep{keep} {}
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
        m_strings.taken();
        if (m_keep) put(row, col, Cell::Kind::text, static_cast<double>(m_strings.append(s)));
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override {
        m_strings.taken();
        put(row, col, Cell::Kind::text, sindex);
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override {
        m_strings.taken();
        put(row, col, Cell::Kind::number, value);
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override {
        m_strings.taken();
        if (m_keep)
            put(row, col, Cell::Kind::text,
                static_cast<double>(m_strings.append(value ? "TRUE" : "FALSE")));
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int, int,
                       double) override {
        m_strings.taken();
        const host::Date d{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
        if (d.ok()) {
            put(row, col, Cell::Kind::date, static_cast<double>(d.days()));
        } else if (m_keep) {
            put(row, col, Cell::Kind::text,
                static_cast<double>(m_strings.append(std::to_string(year) + "-" +
                                                     std::to_string(month) + "-" +
                                                     std::to_string(day))));
        }
    }
    void set_format(ss::row_t, ss::col_t, std::size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, std::size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    [[nodiscard]] ss::range_size_t get_sheet_size() const override { return {1048576, 1024}; }

  private:
    void put(ss::row_t row, ss::col_t col, Cell::Kind kind, double value) {
        if (!m_keep || row < 0 || col < 0) return;
        m_keep->push_back({row, col, kind, value});
    }
    Strings& m_strings;
    std::vector<StoredCell>* m_keep;
};

// The workbook's styles are not needed (a date column reads a number cell as a date), but
// liborcus's ODS reader needs someone to take them.
class NoStyles final : public ss::iface::import_styles {
  public:
    void set_font_count(std::size_t) override {}
    void set_font_bold(bool) override {}
    void set_font_italic(bool) override {}
    void set_font_name(std::string_view) override {}
    void set_font_size(double) override {}
    void set_font_underline(ss::underline_t) override {}
    void set_font_underline_width(ss::underline_width_t) override {}
    void set_font_underline_mode(ss::underline_mode_t) override {}
    void set_font_underline_type(ss::underline_type_t) override {}
    void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                                  ss::color_elem_t) override {}
    void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                        ss::color_elem_t) override {}
    void set_strikethrough_style(ss::strikethrough_style_t) override {}
    void set_strikethrough_type(ss::strikethrough_type_t) override {}
    void set_strikethrough_width(ss::strikethrough_width_t) override {}
    void set_strikethrough_text(ss::strikethrough_text_t) override {}
    std::size_t commit_font() override { return 0; }
    void set_fill_count(std::size_t) override {}
    void set_fill_pattern_type(ss::fill_pattern_t) override {}
    void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                           ss::color_elem_t) override {}
    void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                           ss::color_elem_t) override {}
    std::size_t commit_fill() override { return 0; }
    void set_border_count(std::size_t) override {}
    void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
    void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t,
                          ss::color_elem_t, ss::color_elem_t) override {}
    void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
    std::size_t commit_border() override { return 0; }
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    std::size_t commit_cell_protection() override { return 0; }
    void set_number_format_count(std::size_t) override {}
    void set_number_format_identifier(std::size_t) override {}
    void set_number_format_code(std::string_view) override {}
    std::size_t commit_number_format() override { return 0; }
    void set_cell_xf_count(std::size_t) override {}
    void set_cell_style_xf_count(std::size_t) override {}
    void set_dxf_count(std::size_t) override {}
    void set_xf_font(std::size_t) override {}
    void set_xf_fill(std::size_t) override {}
    void set_xf_border(std::size_t) override {}
    void set_xf_protection(std::size_t) override {}
    void set_xf_number_format(std::size_t) override {}
    void set_xf_style_xf(std::size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
    void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
    std::size_t commit_cell_xf() override { return 0; }
    std::size_t commit_cell_style_xf() override { return 0; }
    std::size_t commit_dxf() override { return 0; }
    void set_cell_style_count(std::size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(std::size_t) override {}
    void set_cell_style_builtin(std::size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    std::size_t commit_cell_style() override { return 0; }
};

// Cell addresses as XLSX writes them: "B7", "$B$7", "Sheet1!B7" (0-based row and column).
class A1Resolver final : public ss::iface::import_reference_resolver {
  public:
    ss::src_address_t resolve_address(std::string_view a) override {
        if (const auto bang = a.rfind('!'); bang != std::string_view::npos)
            a.remove_prefix(bang + 1);
        if (!a.empty() && a.front() == '.') a.remove_prefix(1);  // ODS: ".B7"
        ss::src_address_t r{0, 0, 0};
        std::size_t i = 0;
        if (i < a.size() && a[i] == '$') ++i;
        ss::col_t col = 0;
        const std::size_t letters = i;
        while (i < a.size() && std::isalpha(static_cast<unsigned char>(a[i]))) {
            col = col * 26 + (std::toupper(static_cast<unsigned char>(a[i])) - 'A' + 1);
            ++i;
        }
        if (i < a.size() && a[i] == '$') ++i;
        ss::row_t row = 0;
        const std::size_t digits = i;
        while (i < a.size() && a[i] >= '0' && a[i] <= '9') {
            row = row * 10 + (a[i] - '0');
            ++i;
        }
        if (i == letters || i == digits || i != a.size() || col == 0 || row == 0)
            throw orcus::general_error("bad cell address");
        r.row = row - 1;
        r.column = col - 1;
        return r;
    }
    ss::src_range_t resolve_range(std::string_view range) override {
        const auto colon = range.find(':');
        if (colon == std::string_view::npos) {
            const auto a = resolve_address(range);
            return {a, a};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

class Factory final : public ss::iface::import_factory {
  public:
    explicit Factory(const std::optional<std::string>& wanted) : m_wanted{wanted} {}
    ss::iface::import_reference_resolver* get_reference_resolver(
        ss::formula_ref_context_t) override {
        return &m_resolver;
    }
    ss::iface::import_global_settings* get_global_settings() override { return &settings; }
    ss::iface::import_styles* get_styles() override { return &m_styles; }
    ss::iface::import_shared_strings* get_shared_strings() override { return &strings; }
    ss::iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override {
        names.emplace_back(name);
        const bool take = !found && (m_wanted ? name == *m_wanted : index == 0);
        if (take) found = true;
        m_sheets.push_back(std::make_unique<SheetCells>(strings, take ? &cells : nullptr));
        return m_sheets.back().get();
    }
    ss::iface::import_sheet* get_sheet(std::string_view name) override {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return m_sheets[i].get();
        return nullptr;
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= m_sheets.size()) return nullptr;
        return m_sheets[static_cast<std::size_t>(index)].get();
    }
    void finalize() override {}

    Strings strings;
    Settings settings;
    std::vector<StoredCell> cells;
    std::vector<std::string> names;
    bool found = false;

  private:
    std::optional<std::string> m_wanted;
    std::vector<std::unique_ptr<SheetCells>> m_sheets;
    A1Resolver m_resolver;
    NoStyles m_styles;
};

std::string sheet_list(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) {
        if (!s.empty()) s += "、";
        s += "「" + n + "」";
    }
    return s.empty() ? "（没有工作表）" : s;
}

template <class Filter>
std::unique_ptr<RowSource> read_orcus(const std::filesystem::path& path,
                                      const std::optional<std::string>& sheet,
                                      const std::string& kind) {
    if (!std::filesystem::exists(path)) throw SourceError("没有文件 " + path.string());
    Factory factory{sheet};
    try {
        Filter filter{&factory};
        filter.read_file(path.string());
    } catch (const std::exception& e) {
        throw SourceError("无法读取 " + kind + " 文件 " + path.string() + "（文件损坏或不是 " +
                          kind + " 文件）：" + e.what());
    }
    if (!factory.found) {
        if (sheet)
            throw SourceError("文件中没有名为「" + *sheet + "」的工作表；有：" +
                              sheet_list(factory.names));
        throw SourceError("文件中没有工作表");
    }
    return std::make_unique<CollectedSheet>(std::move(factory.cells),
                                            std::move(factory.strings.table),
                                            factory.settings.from_1904, kind);
}

// --- XLSX: the package read by liborcus's zip archive and XML parser --------------------
//
// liborcus 0.17's XLSX filter finds no sheet in a package that names its parts by absolute
// names (Target="/xl/worksheets/sheet1.xml", as openpyxl and pandas write them) and drops
// inline strings (<c t="inlineStr">, which they write too). Those files are common, so the
// package is walked here: its relationships, the workbook's sheet list, the shared strings and
// the chosen sheet's cells, each part parsed by liborcus's SAX parser.

// The package file under liborcus's zip reader. Asked for a part a piece at a time, it lets the
// reader find the part and stops it on its way to the part's compressed bytes, whose place it
// keeps: they are inflated here a piece at a time instead of all at once, so that a sheet of
// any length takes the same room.
//
// liborcus 0.17 reads a part by reading the two lengths at the end of its local header (the
// name's and the extra field's, 2 bytes each), seeking past the name and extra field to the
// compressed bytes, making a zero-filled buffer of their size and reading them into it in one
// go. The reader is stopped at that seek, before the buffer is made; should it ever go another
// way, at the first large read, and failing that it reads the part whole.
class PackageFile final : public orcus::zip_archive_stream {
  public:
    explicit PackageFile(const std::filesystem::path& path)
        : m_fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)} {
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
            if (m_fd >= 0) ::close(m_fd);
            throw orcus::zip_error("cannot open the file");
        }
        m_size = static_cast<std::size_t>(st.st_size);
    }
    ~PackageFile() override { ::close(m_fd); }
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    [[nodiscard]] std::size_t size() const override { return m_size; }
    [[nodiscard]] std::size_t tell() const override { return m_pos; }
    void seek(std::size_t pos) override {
        if (m_locating && m_field_count >= 2 && m_fields[1].at == m_fields[0].at + 2 &&
            pos == m_fields[1].at + 2 + m_fields[0].value + m_fields[1].value) {
            m_located = pos;
            throw Located{};
        }
        m_pos = pos;
    }
    void read(unsigned char* buffer, std::size_t length) const override {
        if (m_locating && length >= k_many_bytes) {
            m_located = m_pos;
            throw Located{};
        }
        read_at(m_pos, buffer, length);
        if (m_locating) {
            if (length == 2) {
                m_fields[0] = m_fields[1];
                m_fields[1] = {m_pos, static_cast<std::size_t>(buffer[0] | buffer[1] << 8)};
                ++m_field_count;
            } else {
                m_field_count = 0;
            }
        }
    }
    void read_at(std::size_t pos, unsigned char* buffer, std::size_t length) const {
        while (length > 0) {
            const ssize_t n = ::pread(m_fd, buffer, length, static_cast<off_t>(pos));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw orcus::zip_error("the package ends too early");
            const auto got = static_cast<std::size_t>(n);
            buffer += got;
            pos += got;
            length -= got;
        }
    }
    // Runs `read_part` (a read of one part by the zip reader) and tells where the part's
    // compressed bytes start when they are many; nullopt when it read the part itself.
    template <class F>
    std::optional<std::size_t> locate(F&& read_part) {
        m_locating = true;
        m_located.reset();
        m_field_count = 0;
        try {
            read_part();
        } catch (const Located&) {
        } catch (...) {
            // The reader may wrap what stopped it; the place is known all the same.
            m_locating = false;
            if (!m_located) throw;
        }
        m_locating = false;
        return m_located;
    }

  private:
    struct Located {};
    struct Field {
        std::size_t at = 0;
        std::size_t value = 0;
    };
    static constexpr std::size_t k_many_bytes = 64 * 1024;
    int m_fd;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    bool m_locating = false;
    mutable std::optional<std::size_t> m_located;
    mutable Field m_fields[2];  // the last two 2-byte reads while locating
    mutable std::size_t m_field_count = 0;
};

// One part of the package, handed out a piece at a time: inflated from the file as it is read,
// or (a small part, or one stored without compression) read whole by the zip reader.
class PartReader {
  public:
    // The compressed bytes starting at `at`; the deflate stream ends itself, and its end is
    // looked for no further than the end of the file.
    PartReader(const PackageFile& file, std::size_t at)
        : m_file{&file}, m_begin{at}, m_at{at}, m_end{file.size()}, m_in(64 * 1024) {
        if (inflateInit2(&m_z, -MAX_WBITS) != Z_OK) throw std::bad_alloc{};
    }
    explicit PartReader(std::vector<unsigned char> whole) : m_whole{std::move(whole)} {}
    ~PartReader() {
        if (m_file) inflateEnd(&m_z);
    }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // Appends up to `want` more bytes of the part to `out`; false when the part has no more.
    bool read(std::string& out, std::size_t want) {
        if (!m_head.empty()) {
            out += m_head;
            m_head.clear();
            m_head.shrink_to_fit();
            return true;
        }
        if (!m_file) {
            const std::size_t n = std::min(want, m_whole.size() - m_whole_at);
            out.append(reinterpret_cast<const char*>(m_whole.data()) + m_whole_at, n);
            m_whole_at += n;
            return n > 0;
        }
        const std::size_t start = out.size();
        out.resize(start + want);
        m_z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        m_z.avail_out = static_cast<uInt>(want);
        while (m_z.avail_out > 0 && !m_ended) {
            if (m_z.avail_in == 0) {
                if (m_at >= m_end) throw orcus::zip_error("the part's compressed bytes end early");
                const std::size_t n = std::min(m_in.size(), m_end - m_at);
                m_file->read_at(m_at, m_in.data(), n);
                m_at += n;
                m_z.next_in = m_in.data();
                m_z.avail_in = static_cast<uInt>(n);
            }
            const int rc = ::inflate(&m_z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                m_ended = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                throw orcus::zip_error(std::string{"the part's compressed bytes are damaged: "} +
                                       (m_z.msg ? m_z.msg : "inflate"));
            }
        }
        out.resize(start + want - m_z.avail_out);
        return out.size() > start;
    }
    // Whether the part's first bytes, inflated, are XML: a part stored without compression
    // (or anything else) is not, and is read whole instead.
    bool inflates_to_xml() {
        try {
            read(m_head, 4096);
        } catch (const orcus::zip_error&) {
            return false;
        }
        std::string_view h = m_head;
        if (h.starts_with("\xEF\xBB\xBF")) h.remove_prefix(3);
        while (!h.empty() &&
               (h.front() == ' ' || h.front() == '\t' || h.front() == '\r' || h.front() == '\n'))
            h.remove_prefix(1);
        return h.starts_with('<');
    }
    // How far through the part the reading is: of the file from the part's start on, as the
    // part's compressed length is not known before its end (parts after it make the figure
    // somewhat low until then).
    [[nodiscard]] double fraction() const {
        if (!m_file)
            return m_whole.empty()
                       ? 1.0
                       : static_cast<double>(m_whole_at) / static_cast<double>(m_whole.size());
        return m_ended || m_end == m_begin
                   ? 1.0
                   : static_cast<double>(m_at - m_begin) / static_cast<double>(m_end - m_begin);
    }

  private:
    const PackageFile* m_file = nullptr;
    std::size_t m_begin = 0, m_at = 0, m_end = 0;
    z_stream m_z{};
    std::vector<unsigned char> m_in;
    bool m_ended = false;
    std::string m_head;  // inflated to tell what the part holds, handed out first
    std::vector<unsigned char> m_whole;
    std::size_t m_whole_at = 0;
};

class Package {
  public:
    explicit Package(const std::filesystem::path& path) : m_file{path}, m_zip{&m_file} {
        m_zip.load();
    }
    // The part's bytes; false when the package has no such part.
    bool read(const std::string& name, std::vector<unsigned char>& out) const {
        out.clear();
        try {
            return m_zip.read_file_entry(name, out);
        } catch (const orcus::zip_error&) {
            return false;
        }
    }
    // The part to be read a piece at a time; nullptr when the package has no such part.
    std::unique_ptr<PartReader> open(const std::string& name) {
        std::vector<unsigned char> whole;
        bool found = false;
        std::optional<std::size_t> at;
        try {
            at = m_file.locate([&] { found = m_zip.read_file_entry(name, whole); });
        } catch (const orcus::zip_error&) {
            return nullptr;
        }
        if (at) {
            auto inflated = std::make_unique<PartReader>(m_file, *at);
            if (inflated->inflates_to_xml()) return inflated;
            found = read(name, whole);
        }
        if (!found) return nullptr;
        return std::make_unique<PartReader>(std::move(whole));
    }

  private:
    PackageFile m_file;
    orcus::zip_archive m_zip;
};

// The part a relationship's target names, from the folder of the part that holds it.
std::string part_name(const std::string& folder, std::string_view target) {
    if (target.starts_with('/')) return std::string{target.substr(1)};
    std::string base = folder;
    while (target.starts_with("../")) {
        target.remove_prefix(3);
        const auto slash = base.find_last_of('/', base.size() >= 2 ? base.size() - 2 : 0);
        base = slash == std::string::npos ? std::string{} : base.substr(0, slash + 1);
    }
    return base + std::string{target};
}

// Collects elements' attributes as they come (before their start_element) and text.
template <class Derived>
class SaxHandler {
  public:
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
    void attribute(const orcus::sax::parser_attribute& a) {
        m_attrs.emplace_back(std::string{a.name}, std::string{a.value});
    }
    void start_element(const orcus::sax::parser_element& e) {
        static_cast<Derived*>(this)->open(e.name);
        m_attrs.clear();
    }
    void end_element(const orcus::sax::parser_element& e) {
        static_cast<Derived*>(this)->close(e.name);
    }
    void characters(std::string_view text, bool) { static_cast<Derived*>(this)->text(text); }

  protected:
    [[nodiscard]] std::string attr(std::string_view name) const {
        for (const auto& [n, v] : m_attrs)
            if (n == name) return v;
        return {};
    }

  private:
    std::vector<std::pair<std::string, std::string>> m_attrs;
};

template <class Handler>
void parse_part(const std::vector<unsigned char>& bytes, Handler& h) {
    orcus::sax_parser<Handler> parser{reinterpret_cast<const char*>(bytes.data()), bytes.size(), h};
    parser.parse();
}

// Parses a part a run of whole elements at a time: the text read so far is cut after its last
// end tag of `element` ("</row>", or "</x:row>" with a prefix), and every run after the first
// (which holds the XML declaration and opens the root) is wrapped in an element of its own, as
// liborcus's parser reads one buffer with one root. What follows the last such end tag is the
// close of the document and carries nothing read here.
template <class Handler>
class PiecewiseParser {
  public:
    PiecewiseParser(std::unique_ptr<PartReader> part, Handler& handler, std::string element)
        : m_part{std::move(part)}, m_handler{handler}, m_end_tag{std::move(element) + ">"} {}

    // Parses the next run; false when the part has no more.
    bool parse_more() {
        while (!m_done) {
            const bool more = m_part->read(m_text, k_piece);
            std::size_t cut = after_last_end_tag();
            if (!more) {
                m_done = true;
                if (m_first) cut = m_text.size();  // the whole document came in one piece
            }
            if (cut == std::string::npos || cut == 0) continue;
            parse(std::string_view{m_text}.substr(0, cut));
            m_text.erase(0, cut);
            return true;
        }
        m_text.clear();
        m_text.shrink_to_fit();
        return false;
    }
    [[nodiscard]] double fraction() const { return m_part->fraction(); }

  private:
    static constexpr std::size_t k_piece = 256 * 1024;

    std::size_t after_last_end_tag() const {
        std::size_t from = std::string::npos;
        for (;;) {
            const std::size_t at = m_text.rfind(m_end_tag, from);
            if (at == std::string::npos || at == 0) return std::string::npos;
            std::size_t i = at;
            if (m_text[i - 1] == ':') {
                --i;
                while (i > 0 &&
                       (std::isalnum(static_cast<unsigned char>(m_text[i - 1])) ||
                        m_text[i - 1] == '_' || m_text[i - 1] == '-' || m_text[i - 1] == '.'))
                    --i;
            }
            if (i >= 2 && m_text[i - 1] == '/' && m_text[i - 2] == '<')
                return at + m_end_tag.size();
            from = at - 1;
        }
    }
    void parse(std::string_view run) {
        if (m_first) {
            m_first = false;
            orcus::sax_parser<Handler> parser{run.data(), run.size(), m_handler};
            parser.parse();
            return;
        }
        m_wrapped.assign("<_>");
        m_wrapped.append(run);
        m_wrapped.append("</_>");
        orcus::sax_parser<Handler> parser{m_wrapped.data(), m_wrapped.size(), m_handler};
        parser.parse();
    }

    std::unique_ptr<PartReader> m_part;
    Handler& m_handler;
    std::string m_end_tag;
    std::string m_text, m_wrapped;
    bool m_first = true;
    bool m_done = false;
};

// The shared strings of a workbook, one after another in one block.
class StringTable {
  public:
    void start() { m_starts.push_back(m_text.size()); }
    void append(std::string_view s) { m_text += s; }
    [[nodiscard]] bool empty() const { return m_starts.empty(); }
    [[nodiscard]] std::size_t size() const { return m_starts.size(); }
    [[nodiscard]] std::string_view at(std::size_t i) const {
        if (i >= m_starts.size()) return {};
        const std::size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_text.size();
        return std::string_view{m_text}.substr(m_starts[i], end - m_starts[i]);
    }
    void shrink() {
        m_text.shrink_to_fit();
        m_starts.shrink_to_fit();
    }

  private:
    std::string m_text;
    std::vector<std::size_t> m_starts;
};

struct Relationships : SaxHandler<Relationships> {
    std::vector<std::tuple<std::string, std::string, std::string>> list;  // id, type, target
    void open(std::string_view name) {
        if (name == "Relationship") list.emplace_back(attr("Id"), attr("Type"), attr("Target"));
    }
    void close(std::string_view) {}
    void text(std::string_view) {}
};

struct WorkbookPart : SaxHandler<WorkbookPart> {
    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    bool from_1904 = false;
    void open(std::string_view name) {
        if (name == "sheet") sheets.emplace_back(attr("name"), attr("id"));
        if (name == "workbookPr") {
            const std::string d = attr("date1904");
            from_1904 = d == "1" || d == "true";
        }
    }
    void close(std::string_view) {}
    void text(std::string_view) {}
};

// <si><t>text</t></si> or <si><r><t>run</t></r>...</si>; phonetic guides (<rPh>) left out.
struct SharedStringsPart : SaxHandler<SharedStringsPart> {
    StringTable& table;
    explicit SharedStringsPart(StringTable& t) : table{t} {}
    bool in_t = false;
    int phonetic = 0;
    void open(std::string_view name) {
        if (name == "si") table.start();
        if (name == "rPh") ++phonetic;
        if (name == "t") in_t = true;
    }
    void close(std::string_view name) {
        if (name == "rPh") --phonetic;
        if (name == "t") in_t = false;
    }
    void text(std::string_view s) {
        if (in_t && phonetic == 0 && !table.empty()) table.append(s);
    }
};

// The cells of the sheet's rows; a text the cell holds itself (not a shared string) is kept in
// `own` and stored as the negative of its place from 1.
struct SheetPart : SaxHandler<SheetPart> {
    std::vector<StoredCell>& cells;
    std::vector<std::string>& own;
    SheetPart(std::vector<StoredCell>& c, std::vector<std::string>& o) : cells{c}, own{o} {}

    std::int32_t row = -1, col = -1, next_col = 0;
    std::string type, value;
    bool in_value = false, in_cell = false;
    int phonetic = 0;

    void open(std::string_view name) {
        if (name == "row") {
            const std::string r = attr("r");
            row = r.empty() ? row + 1 : std::atoi(r.c_str()) - 1;
            next_col = 0;
        } else if (name == "c") {
            in_cell = true;
            type = attr("t");
            value.clear();
            col = next_col;
            const std::string r = attr("r");
            if (!r.empty()) {
                std::int32_t c = 0;
                for (const char ch : r) {
                    if (ch < 'A' || ch > 'Z') break;
                    c = c * 26 + (ch - 'A' + 1);
                }
                if (c > 0) col = c - 1;
            }
            next_col = col + 1;
        } else if (name == "v" || (name == "t" && in_cell)) {
            in_value = true;
        } else if (name == "rPh") {
            ++phonetic;
        }
    }
    void close(std::string_view name) {
        if (name == "v" || name == "t") {
            in_value = false;
        } else if (name == "rPh") {
            --phonetic;
        } else if (name == "c") {
            in_cell = false;
            store();
        }
    }
    void text(std::string_view s) {
        if (in_value && phonetic == 0) value += s;
    }

    void store() {
        if (row < 0 || col < 0) return;
        auto text_cell = [&](std::string t) {
            own.push_back(std::move(t));
            cells.push_back({row, col, Cell::Kind::text, -static_cast<double>(own.size())});
        };
        if (type == "s") {
            const double index = std::strtod(value.c_str(), nullptr);
            if (index >= 0) cells.push_back({row, col, Cell::Kind::text, index});
        } else if (type == "inlineStr" || type == "str" || type == "e") {
            if (!value.empty()) text_cell(value);
        } else if (type == "b") {
            text_cell(value == "1" ? "TRUE" : "FALSE");
        } else if (type == "d") {
            if (const auto d = host::parse_iso_date(value.substr(0, 10))) {
                cells.push_back({row, col, Cell::Kind::date, static_cast<double>(d->days())});
            } else if (!value.empty()) {
                text_cell(value);
            }
        } else if (!value.empty()) {
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            if (end != nullptr && *end == '\0') {
                cells.push_back({row, col, Cell::Kind::number, v});
            } else {
                text_cell(value);
            }
        }
    }
};

// The chosen sheet, parsed a run of rows at a time as its part is inflated.
class XlsxSheet final : public StoredRows {
  public:
    XlsxSheet(std::filesystem::path path, std::unique_ptr<Package> package,
              std::unique_ptr<PartReader> part, StringTable shared, bool from_1904)
        : m_path{std::move(path)},
          m_package{std::move(package)},
          m_shared{std::move(shared)},
          m_1904{from_1904},
          m_handler{m_cells, m_own},
          m_parser{std::move(part), m_handler, "row"} {}

    [[nodiscard]] std::optional<double> fraction_read() const override {
        return m_parser.fraction();
    }
    [[nodiscard]] std::string kind() const override { return "XLSX"; }
    [[nodiscard]] std::string description() const override { return "XLSX"; }
    [[nodiscard]] bool dates_from_1904() const override { return m_1904; }

  private:
    [[nodiscard]] std::string_view text_of(double value) const override {
        if (value >= 0) return m_shared.at(static_cast<std::size_t>(value));
        const auto i = static_cast<std::size_t>(-value) - 1;
        return i < m_own.size() ? std::string_view{m_own[i]} : std::string_view{};
    }
    bool refill() override {
        m_own.clear();
        try {
            while (m_cells.empty()) {
                if (!m_parser.parse_more()) return false;
            }
        } catch (const std::exception& e) {
            const std::string where =
                m_handler.row >= 0 ? "，坏处在第 " + std::to_string(m_handler.row + 1) + " 行附近"
                                   : "";
            throw SourceError("无法读取 XLSX 文件 " + m_path.string() +
                              "（文件损坏或不是 XLSX 文件" + where + "）：" + e.what());
        }
        // Rows are read in the order the sheet holds them; cells in a row by column.
        if (!std::is_sorted(m_cells.begin(), m_cells.end(), cell_before))
            std::stable_sort(m_cells.begin(), m_cells.end(), cell_before);
        return true;
    }

    std::filesystem::path m_path;
    std::unique_ptr<Package> m_package;
    StringTable m_shared;
    bool m_1904;
    std::vector<std::string> m_own;
    SheetPart m_handler;
    PiecewiseParser<SheetPart> m_parser;
};

std::unique_ptr<RowSource> read_xlsx(const std::filesystem::path& path,
                                     const std::optional<std::string>& sheet) {
    if (!std::filesystem::exists(path)) throw SourceError("没有文件 " + path.string());
    auto broken = [&](const std::string& why) {
        return SourceError("无法读取 XLSX 文件 " + path.string() + "（文件损坏或不是 XLSX 文件）" +
                           (why.empty() ? "" : "：" + why));
    };
    try {
        auto package = std::make_unique<Package>(path);
        std::vector<unsigned char> bytes;
        Relationships root;
        if (!package->read("_rels/.rels", bytes)) throw broken("");
        parse_part(bytes, root);
        std::string workbook_name;
        for (const auto& [id, type, target] : root.list)
            if (type.ends_with("/officeDocument")) workbook_name = part_name("", target);
        if (workbook_name.empty() || !package->read(workbook_name, bytes)) throw broken("");
        WorkbookPart workbook;
        parse_part(bytes, workbook);
        const std::string folder = workbook_name.substr(0, workbook_name.find_last_of('/') + 1);
        const std::string rels_name =
            folder + "_rels/" + workbook_name.substr(workbook_name.find_last_of('/') + 1) + ".rels";
        Relationships rels;
        if (package->read(rels_name, bytes)) parse_part(bytes, rels);
        bytes.clear();
        bytes.shrink_to_fit();

        std::vector<std::string> names;
        std::string sheet_part;
        for (const auto& [name, id] : workbook.sheets) {
            names.push_back(name);
            if (!sheet_part.empty() || (sheet ? name != *sheet : names.size() != 1)) continue;
            for (const auto& [rid, type, target] : rels.list)
                if (rid == id) sheet_part = part_name(folder, target);
            if (sheet_part.empty()) throw broken("找不到工作表「" + name + "」");
        }
        if (sheet_part.empty()) {
            if (sheet)
                throw SourceError("文件中没有名为「" + *sheet + "」的工作表；有：" +
                                  sheet_list(names));
            throw SourceError("文件中没有工作表");
        }
        StringTable shared;
        for (const auto& [rid, type, target] : rels.list) {
            if (!type.ends_with("/sharedStrings")) continue;
            if (auto part = package->open(part_name(folder, target))) {
                SharedStringsPart handler{shared};
                PiecewiseParser<SharedStringsPart> parser{std::move(part), handler, "si"};
                while (parser.parse_more()) {
                }
            }
        }
        shared.shrink();
        auto part = package->open(sheet_part);
        if (!part) throw broken("找不到工作表的内容");
        return std::make_unique<XlsxSheet>(path, std::move(package), std::move(part),
                                           std::move(shared), workbook.from_1904);
    } catch (const SourceError&) {
        throw;
    } catch (const std::exception& e) {
        throw broken(e.what());
    }
}

// --- FreeXL -----------------------------------------------------------------------------

class XlsSource final : public RowSource {
  public:
    XlsSource(const std::filesystem::path& path, const std::optional<std::string>& sheet) {
        if (!std::filesystem::exists(path)) throw SourceError("没有文件 " + path.string());
        const int rc = freexl_open(path.c_str(), &m_handle);
        if (rc != FREEXL_OK) {
            close();
            throw SourceError("无法读取 XLS 文件 " + path.string() +
                              "（文件损坏、加密或不是 XLS 文件，错误 " + std::to_string(rc) + "）");
        }
        unsigned int count = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        unsigned int mode = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK)
            m_1904 = mode == FREEXL_BIFF_DATEMODE_1904;
        std::vector<std::string> names;
        int chosen = -1;
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name);
            names.emplace_back(name ? name : "");
            if (chosen < 0 && (sheet ? names.back() == *sheet : i == 0))
                chosen = static_cast<int>(i);
        }
        if (chosen < 0) {
            close();
            if (sheet)
                throw SourceError("文件中没有名为「" + *sheet + "」的工作表；有：" +
                                  sheet_list(names));
            throw SourceError("文件中没有工作表");
        }
        freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(chosen));
        freexl_worksheet_dimensions(m_handle, &m_rows, &m_cols);
    }
    ~XlsSource() override { close(); }
    XlsSource(const XlsSource&) = delete;
    XlsSource& operator=(const XlsSource&) = delete;

    bool next(SourceRow& row) override {
        while (m_row < m_rows) {
            const unsigned int r = m_row++;
            row.line = r + 1;
            row.problem.clear();
            row.cells.resize(m_cols);
            bool blank = true;
            for (unsigned short c = 0; c < m_cols; ++c) {
                Cell& cell = row.cells[c];
                cell.kind = Cell::Kind::empty;
                cell.text.clear();
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(m_handle, r, c, &v) != FREEXL_OK) continue;
                switch (v.type) {
                    case FREEXL_CELL_INT:
                        cell.kind = Cell::Kind::number;
                        cell.number = v.value.int_value;
                        cell.text = std::to_string(v.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        cell.kind = Cell::Kind::number;
                        cell.number = v.value.double_value;
                        cell.text = number_text(v.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_TIME:
                        if (v.value.text_value && *v.value.text_value) {
                            cell.kind = Cell::Kind::text;
                            cell.text = v.value.text_value;
                        }
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME: {
                        const std::string t = v.value.text_value ? v.value.text_value : "";
                        const auto d = host::parse_iso_date(t.substr(0, 10));
                        if (d) {
                            cell.kind = Cell::Kind::date;
                            cell.date = *d;
                            cell.text = host::to_iso(*d);
                        } else if (!t.empty()) {
                            cell.kind = Cell::Kind::text;
                            cell.text = t;
                        }
                        break;
                    }
                    default:
                        break;
                }
                if (cell.kind != Cell::Kind::empty) blank = false;
            }
            if (!blank) return true;
        }
        return false;
    }
    [[nodiscard]] std::optional<double> fraction_read() const override {
        if (m_rows == 0) return 1.0;
        return static_cast<double>(m_row) / static_cast<double>(m_rows);
    }
    [[nodiscard]] std::string kind() const override { return "XLS"; }
    [[nodiscard]] std::string description() const override { return "XLS"; }
    [[nodiscard]] bool dates_from_1904() const override { return m_1904; }

  private:
    void close() {
        if (m_handle) freexl_close(m_handle);
        m_handle = nullptr;
    }
    const void* m_handle = nullptr;
    unsigned int m_rows = 0;
    unsigned short m_cols = 0;
    unsigned int m_row = 0;
    bool m_1904 = false;
};

std::string lower_extension(const std::filesystem::path& p) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

}  // namespace

std::unique_ptr<RowSource> open_xlsx(const std::filesystem::path& path,
                                     const std::optional<std::string>& sheet) {
    return read_xlsx(path, sheet);
}

std::unique_ptr<RowSource> open_ods(const std::filesystem::path& path,
                                    const std::optional<std::string>& sheet) {
    return read_orcus<orcus::orcus_ods>(path, sheet, "ODS");
}

std::unique_ptr<RowSource> open_xls(const std::filesystem::path& path,
                                    const std::optional<std::string>& sheet) {
    return std::make_unique<XlsSource>(path, sheet);
}

std::unique_ptr<RowSource> open_source(const std::filesystem::path& path,
                                       const SourceOptions& options) {
    const std::string ext = lower_extension(path);
    if (ext == ".xlsx" || ext == ".xlsm") return open_xlsx(path, options.sheet);
    if (ext == ".ods") return open_ods(path, options.sheet);
    if (ext == ".xls") return open_xls(path, options.sheet);
    if (ext == ".csv" || ext == ".txt" || ext == ".tsv") return open_csv(path, options.encoding);
    throw SourceError("不认识文件 " + path.string() +
                      " 的类型：能导入的是 CSV、TXT、XLSX、ODS 和 XLS 文件");
}

}  // namespace importing
