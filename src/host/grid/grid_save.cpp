// Saving the rows of a grid: CSV (UTF-8 with a byte-order mark, or GBK, or UTF-8 for opening
// in a spreadsheet), tab-separated text, HTML and XLSX. Every format is written to a temporary
// file beside the target and renamed into place once complete.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <type_traits>

#include "host/db/number_text.h"
#include "host/db/temp_files.h"
#include "host/db/utf8.h"
#include "host/grid/formula_guard.h"
#include "host/grid/gbk.h"
#include "host/grid/grid.h"

namespace host::grid {

namespace {

// Text files are written through one buffer of this size, each write a whole buffer.
constexpr std::size_t k_write_size = 1 << 20;

// The output of a text save: cells are formatted straight into a large buffer, which goes to
// the file in writes of k_write_size bytes.
class Output {
  public:
    explicit Output(int fd) : m_fd{fd}, m_buf(k_write_size * 2) {}

    // Room for n more bytes at the end; the caller writes them and calls done(n).
    char* room(std::size_t n) {
        if (m_used + n > m_buf.size()) {
            drain();
            if (m_used + n > m_buf.size()) m_buf.resize(m_used + n);
        }
        return m_buf.data() + m_used;
    }
    void done(std::size_t n) { m_used += n; }
    void put(std::string_view s) {
        char* p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        m_used += s.size();
    }
    void put(char c) { *room(1) = c, ++m_used; }
    // Writes the whole buffers gathered so far.
    void flush_full() {
        if (m_used >= k_write_size) drain();
    }
    // Writes everything; false when a write failed (error() says why).
    bool finish() {
        drain_all();
        return m_err == 0;
    }
    [[nodiscard]] int error() const { return m_err; }

  private:
    bool write_out(const char* p, std::size_t n) {
        while (n > 0 && m_err == 0) {
            const ssize_t w = ::write(m_fd, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                m_err = errno;
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return m_err == 0;
    }
    // Writes whole k_write_size pieces and keeps the rest at the front.
    void drain() {
        std::size_t off = 0;
        while (m_used - off >= k_write_size) {
            write_out(m_buf.data() + off, k_write_size);
            off += k_write_size;
        }
        if (off > 0) {
            std::memmove(m_buf.data(), m_buf.data() + off, m_used - off);
            m_used -= off;
        }
    }
    void drain_all() {
        drain();
        write_out(m_buf.data(), m_used);
        m_used = 0;
    }

    int m_fd;
    std::vector<char> m_buf;
    std::size_t m_used = 0;
    int m_err = 0;
};

// Gathers bytes in a string, the way Output does in its buffer.
class StringSink {
  public:
    explicit StringSink(std::string& s) : m_s{s} {}
    char* room(std::size_t n) {
        m_s.resize(m_used + n);
        return m_s.data() + m_used;
    }
    void done(std::size_t n) {
        m_used += n;
        m_s.resize(m_used);
    }
    // After room() the string may hold more than was written; what is put goes after the
    // written bytes.
    void put(std::string_view s) {
        m_s.resize(m_used);
        m_s.append(s);
        m_used += s.size();
    }
    void put(char c) { put(std::string_view{&c, 1}); }

  private:
    std::string& m_s;
    std::size_t m_used = m_s.size();
};

// Which bytes of a value a text format must change: the bytes that need quoting (CSV) or
// replacing (tab-separated text, HTML). Looked for eight bytes at a time.
template <char... Bytes>
struct Specials {
    static constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
    static constexpr std::uint64_t k_highs = 0x8080808080808080ULL;
    // Whether one of the word's bytes is zero.
    static constexpr std::uint64_t zero_byte(std::uint64_t x) {
        return (x - k_ones) & ~x & k_highs;
    }
    // Copies s to dst (room for s.size() bytes) while looking: false, with dst left
    // half-written, when s holds one of the bytes.
    bool copy_plain(char* dst, std::string_view s) const {
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, s.data() + i, 8);
            if ((zero_byte(w ^ (k_ones * static_cast<unsigned char>(Bytes))) | ...) != 0)
                return false;
            std::memcpy(dst + i, &w, 8);
        }
        for (; i < s.size(); ++i) {
            if (((s[i] == Bytes) || ...)) return false;
            dst[i] = s[i];
        }
        return true;
    }
};

constexpr Specials<',', '"', '\r', '\n'> k_csv_specials;
constexpr Specials<'&', '<', '>', '"', '\''> k_html_specials;

// One value in the file's format, as it is: CSV quoted when it holds a separator, quote or
// line break; in tab-separated text a tab or line break inside a value would start a new
// field or line, so it is written as a blank; HTML with its special characters escaped.
template <SaveFormat F, class Sink>
void put_field(Sink& out, std::string_view s) {
    if constexpr (F == SaveFormat::csv || F == SaveFormat::csv_gbk || F == SaveFormat::csv_excel ||
                  F == SaveFormat::csv_records) {
        char* p = out.room(2 * s.size() + 2);
        if (k_csv_specials.copy_plain(p, s)) {
            out.done(s.size());
            return;
        }
        char* q = p;
        *q++ = '"';
        for (const char c : s) {
            if (c == '"') *q++ = '"';
            *q++ = c;
        }
        *q++ = '"';
        out.done(static_cast<std::size_t>(q - p));
    } else if constexpr (F == SaveFormat::txt) {
        char* p = out.room(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            p[i] = (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
        }
        out.done(s.size());
    } else if constexpr (F == SaveFormat::html) {
        if (k_html_specials.copy_plain(out.room(s.size()), s)) {
            out.done(s.size());
            return;
        }
        for (const char c : s) {
            switch (c) {
                case '&':
                    out.put("&amp;");
                    break;
                case '<':
                    out.put("&lt;");
                    break;
                case '>':
                    out.put("&gt;");
                    break;
                case '"':
                    out.put("&quot;");
                    break;
                case '\'':
                    out.put("&#39;");
                    break;
                default:
                    out.put(c);
            }
        }
    }
}

// The same text with a leading apostrophe, the usual mark that a cell is text: what CSV for
// data exchange and tab-separated text write for a text that opens a formula.
std::string as_plain_text(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 1);
    out += '\'';
    out.append(s);
    return out;
}

// Spreadsheets cap a text constant inside a formula at 255 characters (UTF-16 units), and a
// formula well below 8,192.
constexpr std::size_t k_formula_piece_units = 255;
constexpr std::size_t k_formula_text_units = 7000;

// A text cell of the CSV meant for spreadsheets, written as the formula ="text" (longer texts
// as pieces joined by &). Excel, WPS and LibreOffice all show the value of that formula, which
// is the text itself, as text: identity numbers keep every digit, codes their leading zeros, a
// date-like text stays as written, and a text that begins like a formula (=HYPERLINK(...),
// +cmd|...) is a quoted constant, never run. False, with nothing written, for a text that holds
// a line break or is too long for one formula; the caller writes that one as for exchange.
template <class Sink>
bool put_spreadsheet_text(Sink& out, std::string_view s) {
    std::size_t units = 0;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') return false;
        if ((u & 0xC0) != 0x80) units += u >= 0xF0 ? 2 : 1;
    }
    if (units > k_formula_text_units) return false;
    // Each quote becomes four bytes (doubled in the formula, then again in the CSV field), each
    // join six, the frame seven.
    char* const start = out.room(4 * s.size() + 6 * (units / k_formula_piece_units + 1) + 8);
    char* q = start;
    const auto put = [&q](std::string_view bytes) {
        std::memcpy(q, bytes.data(), bytes.size());
        q += bytes.size();
    };
    put("\"=\"\"");
    std::size_t piece = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t len = std::min(utf8_sequence_length(lead), s.size() - i);
        const std::size_t u = lead >= 0xF0 ? 2 : 1;
        if (piece + u > k_formula_piece_units) {
            put("\"\"&\"\"");
            piece = 0;
        }
        if (s[i] == '"') {
            put("\"\"\"\"");
        } else {
            put(s.substr(i, len));
        }
        piece += u;
        i += len;
    }
    put("\"\"\"");
    out.done(static_cast<std::size_t>(q - start));
    return true;
}

template <class Sink>
void put_field(Sink& out, SaveFormat format, std::string_view s) {
    switch (format) {
        case SaveFormat::csv:
            return put_field<SaveFormat::csv>(out, s);
        case SaveFormat::csv_gbk:
            return put_field<SaveFormat::csv_gbk>(out, s);
        case SaveFormat::csv_excel:
            return put_field<SaveFormat::csv_excel>(out, s);
        case SaveFormat::csv_records:
            return put_field<SaveFormat::csv_records>(out, s);
        case SaveFormat::txt:
            return put_field<SaveFormat::txt>(out, s);
        case SaveFormat::html:
            return put_field<SaveFormat::html>(out, s);
        case SaveFormat::xlsx:
            return;
    }
}

// A decimal as displayed under "[general]", the way the grid shows it.
void put_general(Output& out, std::int64_t units, int scale) {
    char tmp[number_text_room];
    char* const end = tmp + sizeof tmp;
    const char* p = general_before(end, units, scale);
    out.put(std::string_view{p, static_cast<std::size_t>(end - p)});
}

// The formatted, encoded and escaped text of each date of one column, made once per day
// number: a column holds few distinct dates, and a date format is slow to apply per cell.
class DateTexts {
  public:
    // Day numbers from first to last are cached; other days (a very wide range) are not.
    void prepare(std::int32_t first, std::int32_t last) {
        m_first = first;
        const auto span = static_cast<std::int64_t>(last) - first + 1;
        m_slots.assign(span > 0 && span <= (1 << 20) ? static_cast<std::size_t>(span) : 0, k_empty);
    }
    // The cached bytes of a day; false when they are not made yet.
    bool find(std::int32_t days, std::string_view& bytes) const {
        const std::size_t i = slot(days);
        if (i >= m_slots.size() || m_slots[i].first == k_missing) return false;
        bytes = std::string_view{m_bytes}.substr(m_slots[i].first, m_slots[i].second);
        return true;
    }
    void keep(std::int32_t days, std::string_view bytes) {
        const std::size_t i = slot(days);
        if (i >= m_slots.size()) return;
        m_slots[i] = {static_cast<std::uint32_t>(m_bytes.size()),
                      static_cast<std::uint32_t>(bytes.size())};
        m_bytes.append(bytes);
    }

  private:
    static constexpr std::uint32_t k_missing = 0xFFFFFFFFu;
    static constexpr std::pair<std::uint32_t, std::uint32_t> k_empty{k_missing, 0};
    [[nodiscard]] std::size_t slot(std::int32_t days) const {
        return static_cast<std::size_t>(static_cast<std::int64_t>(days) - m_first);
    }
    std::int32_t m_first = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_slots;
    std::string m_bytes;
};

std::string why(int err) {
    return std::generic_category().message(err);
}

// Why a file was not saved, for the person: a full disk in words, the system's or the
// library's text kept as the detail.
std::string not_saved(const std::string& shown, const std::filesystem::path& folder, int err,
                      const std::string& detail) {
    if (out_of_room(folder, err))
        return "磁盘已满，文件“" + shown + "”没有保存，原有的同名文件未受影响。详情：" + detail;
    return "Cannot save \"" + shown + "\": " + detail + ".";
}

// Catches what a library prints on the standard error while it lives (libxlsxwriter reports
// its failures there as well as in its result): on failure the text becomes the detail of the
// message, otherwise it goes on to the standard error as it would have. Held in memory, so
// that it works on a full disk.
class StderrCapture {
  public:
    StderrCapture() {
        m_file = ::memfd_create("trq05-stderr", MFD_CLOEXEC);
        if (m_file < 0) return;
        std::fflush(stderr);
        m_saved = ::dup(2);
        if (m_saved < 0 || ::dup2(m_file, 2) < 0) {
            if (m_saved >= 0) ::close(m_saved);
            ::close(m_file);
            m_file = m_saved = -1;
        }
    }
    ~StderrCapture() {
        const std::string text = take();
        if (!text.empty()) {
            const ssize_t ignored = ::write(2, text.data(), text.size());
            (void)ignored;
        }
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture and returns what was printed.
    std::string take() {
        if (m_file < 0) return {};
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        std::string text;
        char buf[4096];
        ssize_t n = 0;
        ::lseek(m_file, 0, SEEK_SET);
        while ((n = ::read(m_file, buf, sizeof buf)) > 0 && text.size() < 65536)
            text.append(buf, static_cast<std::size_t>(n));
        ::close(m_file);
        m_file = m_saved = -1;
        return text;
    }

  private:
    int m_file = -1;
    int m_saved = -1;
};

// Lines of a library's report as one line.
std::string one_line(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The permissions a new file gets: 0666 less the process's umask. The umask can only be read
// by setting it, so it is put back at once, under a lock against another save doing the same.
mode_t new_file_mode() {
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold{lock};
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The temporary file beside the target: ".name.XXXXXX".
std::filesystem::path make_temp(const std::filesystem::path& target, int& fd) {
    std::string name(1, '.');
    name += target.filename().string();
    name += ".XXXXXX";
    std::string tmpl = (target.parent_path() / name).string();
    fd = ::mkstemp(tmpl.data());
    // mkstemp makes the file readable by its owner alone. The saved file gets the permissions
    // of the file it replaces, or those the user's umask gives any new file, so that a
    // colleague on a shared folder reads it as they read the clerk's other files.
    if (fd >= 0) {
        struct stat existing {};
        const mode_t mode =
            ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : new_file_mode();
        (void)::fchmod(fd, mode);
    }
    return tmpl;
}

// The Excel number format that shows a date the way the column's format does.
std::string excel_date_format(std::string_view format) {
    if (format == "[general]" || format.empty()) return "yyyy-mm-dd";
    std::string f;
    std::string literal;
    auto flush = [&] {
        if (literal.empty()) return;
        f += '"';
        f += literal;
        f += '"';
        literal.clear();
    };
    std::size_t i = 0;
    while (i < format.size()) {
        std::string_view tok;
        for (const std::string_view t : {"yyyy", "yy", "mm", "dd"}) {
            if (format.compare(i, t.size(), t) == 0) {
                tok = t;
                break;
            }
        }
        if (!tok.empty()) {
            flush();
            f += tok;
            i += tok.size();
        } else {
            literal += format[i++];
        }
    }
    flush();
    return f;
}

// The file writers. They read the grid through its public services and its read-only column
// views, so saving is a unit of its own beside the grid's storage, editing, find and sort.
class GridWriter {
  public:
    GridWriter(const Grid& grid, std::string& error)
        : m_grid{grid},
          m_def{grid.definition()},
          m_rows{grid.rowcount()},
          m_sheet_rows{grid.sheet_row_limit()},
          m_error{error} {}

    int save_text(const std::filesystem::path& tmp, SaveFormat format,
                  const std::filesystem::path& target);
    int save_xlsx(const std::filesystem::path& tmp, const std::filesystem::path& target);

  private:
    int fail(std::string message) {
        m_error = std::move(message);
        return -1;
    }
    [[nodiscard]] std::vector<int> screen_columns() const { return m_grid.screen_columns(); }
    // The shown columns from the left, then the hidden ones (编号) in the list's order: a file
    // that is to come back as records carries them all.
    [[nodiscard]] std::vector<int> record_columns() const {
        std::vector<int> cols = screen_columns();
        for (int c = 1; c <= static_cast<int>(m_def.columns.size()); ++c) {
            if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
        }
        return cols;
    }
    [[nodiscard]] bool visible_at(std::size_t row, std::size_t col) const {
        return m_grid.column_visible(static_cast<long>(row) + 1, static_cast<int>(col) + 1);
    }
    void append_display(std::string& out, std::size_t row, std::size_t col) const {
        out += m_grid.display_text(static_cast<long>(row) + 1, static_cast<int>(col) + 1);
    }

    const Grid& m_grid;
    const ListDefinition& m_def;
    long m_rows;
    long m_sheet_rows;
    std::string& m_error;
};

}  // namespace

int Grid::saveas(const std::filesystem::path& path, SaveFormat format) {
    const std::string shown = path.string();
    if (path.empty() || path.filename().empty())
        return fail("Cannot save: no file name was given.");
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return fail("Cannot save \"" + shown + "\": the folder \"" + dir.string() +
                    "\" does not exist.");
    if (std::filesystem::is_directory(path, ec))
        return fail("Cannot save \"" + shown + "\": a folder of that name is there.");
    const std::filesystem::path target = dir / path.filename();
    int fd = -1;
    // Removed when a signal stops the save; made while the signals are held, so that none
    // falls between the file's creation and its guard.
    TemporaryFileGuard guard{{}};
    std::filesystem::path tmp;
    {
        const SignalsHeld held;
        tmp = make_temp(target, fd);
        if (fd >= 0) guard.add(tmp);
    }
    if (fd < 0)
        return fail(
            not_saved(shown, dir, errno, "cannot write into the folder (" + why(errno) + ")"));
    ::close(fd);  // each writer opens the file by name
    GridWriter writer{*this, m_error};
    const int rc = format == SaveFormat::xlsx ? writer.save_xlsx(tmp, target)
                                              : writer.save_text(tmp, format, target);
    if (rc != 1) {
        std::filesystem::remove(tmp, ec);
        return -1;
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        std::filesystem::remove(tmp, ec);
        return fail(not_saved(shown, dir, err, why(err)));
    }
    return 1;
}

int GridWriter::save_text(const std::filesystem::path& tmp, SaveFormat format,
                          const std::filesystem::path& target) {
    const std::string shown = target.string();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return fail("Cannot save \"" + shown + "\": " + why(errno) + ".");
    Output out{fd};
    const bool records = format == SaveFormat::csv_records;
    const std::vector<int> cols = records ? record_columns() : screen_columns();
    const bool gbk = format == SaveFormat::csv_gbk;
    const bool html = format == SaveFormat::html;
    const char sep = format == SaveFormat::txt ? '\t' : ',';
    std::string encoded;
    // A value in the file's encoding and format; false (with the error set) when GBK cannot
    // hold it.
    auto put = [&](auto& sink, std::string_view value, long row, int col) -> bool {
        if (!gbk) {
            put_field(sink, format, value);
            return true;
        }
        encoded.clear();
        if (!append_gbk(encoded, value)) {
            const std::string& name = m_def.columns[static_cast<std::size_t>(col - 1)].name;
            fail("Cannot save \"" + shown + "\" as GBK text: " +
                 (row == 0 ? std::string("the caption of column ")
                           : "row " + std::to_string(row) + ", column ") +
                 name + " holds \"" + std::string(value) +
                 "\", which GBK cannot write. Save as UTF-8 CSV instead.");
            return false;
        }
        put_field(sink, format, encoded);
        return true;
    };

    if (format == SaveFormat::csv || format == SaveFormat::csv_excel || records)
        out.put("\xEF\xBB\xBF");
    if (html) {
        std::string head = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
        StringSink title{head};
        put_field<SaveFormat::html>(title, m_def.name);
        head += "</title>\n</head>\n<body>\n<table border=\"1\">\n<thead>\n<tr>";
        out.put(head);
    }
    bool good = true;
    for (std::size_t i = 0; i < cols.size() && good; ++i) {
        if (html) {
            out.put("<th>");
        } else if (i) {
            out.put(sep);
        }
        const Column& column = m_def.columns[static_cast<std::size_t>(cols[i] - 1)];
        good = put(out, records ? column.name : column.header.text, 0, cols[i]);
        if (html) out.put("</th>");
    }
    out.put(html ? std::string_view{"</tr>\n</thead>\n<tbody>\n"} : std::string_view{"\r\n"});

    // What each column needs per row, worked out once.
    struct Field {
        ColumnView data;
        std::size_t index;
        bool conditional;  // visible by an expression
        DateTexts dates;
    };
    std::vector<Field> fields;
    fields.reserve(cols.size());
    for (const int c : cols) {
        const auto index = static_cast<std::size_t>(c - 1);
        // Records carry what is stored, whether the list shows it on a row or not.
        Field f{m_grid.column_view(c),
                index,
                !records && !m_def.columns[index].visible_expression.empty(),
                {}};
        if (f.data.type() == ColumnType::date && m_rows > 0 && !records) {
            std::int32_t lo = std::numeric_limits<std::int32_t>::max();
            std::int32_t hi = std::numeric_limits<std::int32_t>::min();
            for (std::size_t r = 0; r < f.data.size(); ++r) {
                const std::int32_t d = f.data.days(r);
                if (d == ColumnView::null_date) continue;
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
            f.dates.prepare(lo, hi);
        }
        fields.push_back(std::move(f));
    }
    const auto nrows = static_cast<std::size_t>(m_rows);
    std::string cell;
    std::string written_cell;
    // The rows, with the format fixed at compile time: the loop runs thirty million times.
    auto write_rows = [&](auto format_tag) {
        constexpr SaveFormat F = decltype(format_tag)::value;
        constexpr bool in_html = F == SaveFormat::html;
        constexpr char separator = F == SaveFormat::txt ? '\t' : ',';
        for (std::size_t row = 0; row < nrows && good; ++row) {
            if constexpr (in_html) out.put("<tr>");
            for (std::size_t i = 0; i < fields.size() && good; ++i) {
                Field& f = fields[i];
                if constexpr (in_html) {
                    out.put("<td>");
                } else {
                    if (i) out.put(separator);
                }
                const ColumnView& c = f.data;
                switch (c.type()) {
                    case ColumnType::string: {
                        if (c.is_null(row) || (f.conditional && !visible_at(row, f.index))) break;
                        std::string_view text = c.text(row);
                        // A text a spreadsheet would run as a formula is written as text.
                        if constexpr (F == SaveFormat::csv_excel) {
                            if (put_spreadsheet_text(out, text)) break;
                        }
                        if constexpr (F == SaveFormat::csv_records) {
                            // The apostrophe that keeps a spreadsheet from running the text
                            // is doubled on a text that begins with one, so that the import
                            // can drop exactly one and get the stored text back.
                            if (opens_formula(text) || (!text.empty() && text.front() == '\'')) {
                                cell = as_plain_text(text);
                                text = cell;
                            }
                        } else if constexpr (F != SaveFormat::html) {
                            if (opens_formula(text)) {
                                cell = as_plain_text(text);
                                text = cell;
                            }
                        }
                        if constexpr (F == SaveFormat::csv_gbk) {
                            good = put(out, text, static_cast<long>(row) + 1, cols[i]);
                        } else {
                            put_field<F>(out, text);
                        }
                        break;
                    }
                    case ColumnType::date: {
                        const std::int32_t d = c.days(row);
                        if (d == ColumnView::null_date ||
                            (f.conditional && !visible_at(row, f.index)))
                            break;
                        if constexpr (F == SaveFormat::csv_records) {
                            out.put(to_iso(Date::from_days(d)));
                            break;
                        }
                        std::string_view bytes;
                        if (f.dates.find(d, bytes)) {
                            out.put(bytes);
                            break;
                        }
                        // Formatted once through the ordinary writer, then kept as written.
                        cell.clear();
                        append_display(cell, row, f.index);
                        written_cell.clear();
                        StringSink sink{written_cell};
                        good = put(sink, cell, static_cast<long>(row) + 1, cols[i]);
                        if (good) {
                            f.dates.keep(d, written_cell);
                            out.put(written_cell);
                        }
                        break;
                    }
                    case ColumnType::decimal: {
                        const std::int64_t u = c.units(row);
                        if (u == ColumnView::null_decimal ||
                            (f.conditional && !visible_at(row, f.index)))
                            break;
                        if (ColumnView::is_unfit(u)) {
                            // Written as the database holds it.
                            if constexpr (F == SaveFormat::csv_gbk) {
                                good = put(out, c.unfit_text(row), static_cast<long>(row) + 1,
                                           cols[i]);
                            } else {
                                put_field<F>(out, c.unfit_text(row));
                            }
                            break;
                        }
                        put_general(out, u, c.scale());
                        break;
                    }
                }
                if constexpr (in_html) out.put("</td>");
            }
            out.put(in_html ? std::string_view{"</tr>\n"} : std::string_view{"\r\n"});
            out.flush_full();
        }
    };
    switch (format) {
        case SaveFormat::csv:
            write_rows(std::integral_constant<SaveFormat, SaveFormat::csv>{});
            break;
        case SaveFormat::csv_gbk:
            write_rows(std::integral_constant<SaveFormat, SaveFormat::csv_gbk>{});
            break;
        case SaveFormat::csv_excel:
            write_rows(std::integral_constant<SaveFormat, SaveFormat::csv_excel>{});
            break;
        case SaveFormat::csv_records:
            write_rows(std::integral_constant<SaveFormat, SaveFormat::csv_records>{});
            break;
        case SaveFormat::txt:
            write_rows(std::integral_constant<SaveFormat, SaveFormat::txt>{});
            break;
        case SaveFormat::html:
            write_rows(std::integral_constant<SaveFormat, SaveFormat::html>{});
            break;
        case SaveFormat::xlsx:
            break;
    }
    if (html) out.put("</tbody>\n</table>\n</body>\n</html>\n");
    const bool written = good && out.finish();
    const int err = out.error();
    const bool closed = ::close(fd) == 0;
    const int close_err = errno;
    if (!good) return -1;
    if (!written) return fail(not_saved(shown, target.parent_path(), err, why(err)));
    if (!closed) return fail(not_saved(shown, target.parent_path(), close_err, why(close_err)));
    return 1;
}

int GridWriter::save_xlsx(const std::filesystem::path& tmp, const std::filesystem::path& target) {
    const std::string shown = target.string();
    const std::string dir = target.parent_path().string();
    StderrCapture library_report;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(dir.c_str());
    lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &options);
    if (wb == nullptr) return fail("Cannot save \"" + shown + "\": cannot create the workbook.");

    // The hidden columns (编号) follow the shown ones, hidden as in the list, so that the
    // workbook can come back as the same records.
    const std::vector<int> cols = record_columns();
    const std::size_t shown_columns = screen_columns().size();
    // One format per column: dates in the column's display format, decimals as General.
    std::vector<lxw_format*> formats(cols.size(), nullptr);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const Column& c = m_def.columns[static_cast<std::size_t>(cols[i] - 1)];
        if (c.type == ColumnType::date) {
            formats[i] = workbook_add_format(wb);
            format_set_num_format(formats[i], excel_date_format(c.format).c_str());
        }
    }
    lxw_worksheet* ws = nullptr;
    lxw_row_t line = 0;
    long sheet = 0;
    auto new_sheet = [&] {
        ++sheet;
        const std::string name = "Sheet" + std::to_string(sheet);
        {
            // The library makes a scratch file for the sheet and unlinks it at once; no signal
            // may fall between, or its name would be left behind.
            const SignalsHeld held;
            ws = workbook_add_worksheet(wb, name.c_str());
        }
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const Column& c = m_def.columns[static_cast<std::size_t>(cols[i] - 1)];
            const auto x = static_cast<lxw_col_t>(i);
            lxw_row_col_options hidden{};
            hidden.hidden = i >= shown_columns ? 1 : 0;
            worksheet_set_column_opt(ws, x, x, std::max(8.0, c.width / 32.0), formats[i], &hidden);
            worksheet_write_string(ws, 0, x, c.header.text.c_str(), nullptr);
        }
        line = 1;
    };
    new_sheet();
    std::vector<ColumnView> views;
    views.reserve(cols.size());
    for (const int c : cols) views.push_back(m_grid.column_view(c));
    std::string cell;
    lxw_error err = LXW_NO_ERROR;
    for (long r = 1; r <= m_rows && err == LXW_NO_ERROR; ++r) {
        if (static_cast<long>(line) > m_sheet_rows) new_sheet();
        const auto row = static_cast<std::size_t>(r - 1);
        for (std::size_t i = 0; i < cols.size() && err == LXW_NO_ERROR; ++i) {
            const auto col = static_cast<std::size_t>(cols[i] - 1);
            const ColumnView& c = views[i];
            if (c.is_null(row) || (i < shown_columns && !visible_at(row, col))) continue;
            const auto x = static_cast<lxw_col_t>(i);
            switch (c.type()) {
                case ColumnType::string:
                    cell.assign(c.text(row));
                    err = worksheet_write_string(ws, line, x, cell.c_str(), nullptr);
                    break;
                case ColumnType::date: {
                    const Date d = Date::from_days(c.days(row));
                    lxw_datetime dt{};
                    dt.year = d.year();
                    dt.month = static_cast<int>(d.month());
                    dt.day = static_cast<int>(d.day());
                    err = worksheet_write_datetime(ws, line, x, &dt, formats[i]);
                    break;
                }
                case ColumnType::decimal:
                    if (ColumnView::is_unfit(c.units(row))) {
                        cell.assign(c.unfit_text(row));
                        err = worksheet_write_string(ws, line, x, cell.c_str(), nullptr);
                        break;
                    }
                    err = worksheet_write_number(
                        ws, line, x, Decimal{c.units(row), c.scale()}.to_double(), nullptr);
                    break;
            }
        }
        ++line;
    }
    lxw_error closed = LXW_NO_ERROR;
    int close_errno = 0;
    {
        // Closing writes each part of the package through a scratch file of the library's
        // own, made and unlinked at once: a signal waits until the package is written, and
        // the guard then removes it.
        const SignalsHeld held;
        closed = workbook_close(wb);
        close_errno = errno;
    }
    if (err == LXW_NO_ERROR) err = closed;
    if (err != LXW_NO_ERROR) {
        std::string detail = lxw_strerror(err);
        if (const std::string report = one_line(library_report.take()); !report.empty())
            detail += " " + report;
        return fail(not_saved(shown, target.parent_path(), close_errno, detail));
    }
    return 1;
}

}  // namespace host::grid
