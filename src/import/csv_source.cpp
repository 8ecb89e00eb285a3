// CSV files as offices have them: UTF-8 with or without a byte-order mark (what the program
// and most tools write), GBK (what Excel writes on a Chinese Windows), or UTF-16 (Excel's
// "Unicode text"). The encoding and the delimiter (comma, tab or semicolon) are found from the
// start of the file; fields follow RFC 4180, quoted fields holding delimiters, doubled quotes
// and line breaks. The file is read in pieces, so memory does not grow with its length.

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/field_check.h"
#include "host/grid/formula_guard.h"
#include "import/row_source.h"

namespace importing {

namespace {

constexpr std::size_t k_chunk = 1 << 20;

// Whether `s` is UTF-8, a sequence cut off at the very end (the rest of the file follows)
// allowed when `more` is true.
bool looks_utf8(std::string_view s, bool more) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0 && b >= 0xC2) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0 && b <= 0xF4) {
            len = 4;
        } else {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= s.size()) return more;
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

class CsvSource final : public RowSource {
  public:
    CsvSource(const std::filesystem::path& path, std::optional<Encoding> encoding) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw SourceError("无法打开文件 " + path.string() + "：" +
                              std::generic_category().message(errno));
        std::error_code ec;
        m_size = std::filesystem::file_size(path, ec);
        if (ec) m_size = 0;
        m_raw.resize(k_chunk);
        read_raw();
        std::string_view head{m_raw.data() + m_raw_at, m_raw_end - m_raw_at};
        if (head.starts_with("\xEF\xBB\xBF")) {
            m_raw_at += 3;
            m_encoding = "UTF-8";
            if (encoding == Encoding::gbk) open_iconv("GB18030");
        } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
            m_encoding = "UTF-16";
            open_iconv("UTF-16");
        } else if (encoding) {
            m_encoding = *encoding == Encoding::gbk ? "GBK" : "UTF-8";
            if (*encoding == Encoding::gbk) open_iconv("GB18030");
        } else if (looks_utf8(head, !m_eof)) {
            m_encoding = "UTF-8";
        } else {
            m_encoding = "GBK";
            open_iconv("GB18030");
        }
        decode_more();
        find_delimiter();
    }
    ~CsvSource() override {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
        if (m_fd >= 0) ::close(m_fd);
    }
    CsvSource(const CsvSource&) = delete;
    CsvSource& operator=(const CsvSource&) = delete;

    bool next(SourceRow& row) override {
        for (;;) {
            if (!more()) return false;
            row.line = m_line;
            row.problem.clear();
            std::size_t n = 0;
            bool blank = true;
            for (;;) {
                if (n == row.cells.size()) row.cells.emplace_back();
                Cell& cell = row.cells[n++];
                cell.text.clear();
                const int end = read_field(cell.text, row.problem);
                host::grid::drop_formula_guard(cell.text);
                cell.kind = cell.text.empty() ? Cell::Kind::empty : Cell::Kind::text;
                if (!cell.text.empty()) blank = false;
                if (end != m_delim) break;
            }
            row.cells.resize(n);
            if (!blank || !row.problem.empty()) return true;
        }
    }

    [[nodiscard]] std::optional<double> fraction_read() const override {
        if (m_size == 0) return std::nullopt;
        return static_cast<double>(m_consumed - (m_raw_end - m_raw_at)) /
               static_cast<double>(m_size);
    }
    [[nodiscard]] std::string kind() const override { return "CSV"; }
    [[nodiscard]] std::string description() const override {
        const char* d = m_delim == '\t' ? "制表符" : m_delim == ';' ? "分号" : "逗号";
        return "CSV，" + m_encoding + " 编码，以" + d + "分隔";
    }

  private:
    static constexpr int k_eof = -1;

    void open_iconv(const char* from) {
        m_cd = iconv_open("UTF-8", from);
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw SourceError(std::string{"系统缺少 "} + from + " 编码的转换");
    }

    // Reads the next piece of the file after what is left unused.
    void read_raw() {
        if (m_raw_at > 0) {
            std::memmove(m_raw.data(), m_raw.data() + m_raw_at, m_raw_end - m_raw_at);
            m_raw_end -= m_raw_at;
            m_raw_at = 0;
        }
        while (m_raw_end < m_raw.size() && !m_eof) {
            const ssize_t r = ::read(m_fd, m_raw.data() + m_raw_end, m_raw.size() - m_raw_end);
            if (r < 0) {
                if (errno == EINTR) continue;
                throw SourceError("读取文件时出错：" + std::generic_category().message(errno));
            }
            if (r == 0) {
                m_eof = true;
                break;
            }
            m_raw_end += static_cast<std::size_t>(r);
            m_consumed += static_cast<std::size_t>(r);
        }
    }

    // Refills the decoded text; false at the end of the file.
    bool decode_more() {
        m_text.erase(0, m_at);
        m_at = 0;
        if (m_raw_at == m_raw_end) {
            if (m_eof) return !m_text.empty();
            read_raw();
            if (m_raw_at == m_raw_end) return !m_text.empty();
        }
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            m_text.append(m_raw.data() + m_raw_at, m_raw_end - m_raw_at);
            m_raw_at = m_raw_end;
            return true;
        }
        const std::size_t before = m_text.size();
        while (m_raw_at < m_raw_end) {
            const std::size_t old = m_text.size();
            m_text.resize(old + (m_raw_end - m_raw_at) * 2 + 16);
            char* in = m_raw.data() + m_raw_at;
            std::size_t in_left = m_raw_end - m_raw_at;
            char* out = m_text.data() + old;
            std::size_t out_left = m_text.size() - old;
            const std::size_t r = iconv(m_cd, &in, &in_left, &out, &out_left);
            const int err = errno;
            m_text.resize(m_text.size() - out_left);
            m_raw_at = static_cast<std::size_t>(in - m_raw.data());
            if (r != static_cast<std::size_t>(-1)) continue;
            if (err == E2BIG) continue;
            if (err == EINVAL && !m_eof) {
                // A character cut by the end of the piece: read on, then decode it whole.
                if (m_text.size() > before) break;
                read_raw();
                continue;
            }
            // A byte that is no character of the encoding goes through as it is: it is no
            // UTF-8 either, so the checks name the cell that holds it.
            m_text += m_raw[m_raw_at++];
        }
        return true;
    }

    bool more() {
        if (m_at < m_text.size()) return true;
        return decode_more() && m_at < m_text.size();
    }
    int peek() { return more() ? static_cast<unsigned char>(m_text[m_at]) : k_eof; }
    int get() { return more() ? static_cast<unsigned char>(m_text[m_at++]) : k_eof; }

    // After a '\r' or '\n' that was read: swallows the '\n' of "\r\n" and counts the line.
    void end_line(int c) {
        if (c == '\r' && peek() == '\n') ++m_at;
        ++m_line;
    }

    // Reads one field into `out`; returns what ended it: the delimiter, '\n' or k_eof.
    int read_field(std::string& out, std::string& problem) {
        if (peek() == '"') {
            ++m_at;
            const std::size_t opened = m_line;
            for (;;) {
                // Copy the run of ordinary characters at once.
                if (!more()) {
                    problem = "第 " + std::to_string(opened) + " 行开始的引号没有配对";
                    return k_eof;
                }
                std::size_t i = m_at;
                while (i < m_text.size() && m_text[i] != '"' && m_text[i] != '\n' &&
                       m_text[i] != '\r')
                    ++i;
                out.append(m_text, m_at, i - m_at);
                m_at = i;
                if (i == m_text.size()) continue;  // the end of the piece read so far
                const int c = get();
                if (c == '"') {
                    if (peek() == '"') {
                        ++m_at;
                        out += '"';
                        continue;
                    }
                    break;
                }
                // A line break inside quotes belongs to the value, as "\n".
                if (c == '\r' && peek() == '\n') ++m_at;
                ++m_line;
                out += '\n';
            }
            // Text after the closing quote (not RFC 4180, but Excel reads it): kept as it is.
        }
        for (;;) {
            if (!more()) return k_eof;
            std::size_t i = m_at;
            const char d = static_cast<char>(m_delim);
            while (i < m_text.size() && m_text[i] != d && m_text[i] != '\n' && m_text[i] != '\r')
                ++i;
            out.append(m_text, m_at, i - m_at);
            m_at = i;
            if (i == m_text.size()) continue;
            const int c = get();
            if (c == m_delim) return c;
            end_line(c);
            return '\n';
        }
    }

    // The delimiter the first line uses most, outside quotes: comma, tab or semicolon.
    void find_delimiter() {
        std::size_t comma = 0, tab = 0, semicolon = 0;
        bool quoted = false;
        for (const char c : m_text) {
            if (c == '"') quoted = !quoted;
            if (quoted) continue;
            if (c == '\n' || c == '\r') break;
            comma += c == ',';
            tab += c == '\t';
            semicolon += c == ';';
        }
        m_delim = ',';
        if (tab > comma && tab >= semicolon) m_delim = '\t';
        if (semicolon > comma && semicolon > tab) m_delim = ';';
    }

    int m_fd = -1;
    std::uintmax_t m_size = 0;
    std::size_t m_consumed = 0;  // bytes read from the file
    std::vector<char> m_raw;
    std::size_t m_raw_at = 0, m_raw_end = 0;
    bool m_eof = false;
    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
    std::string m_encoding;
    std::string m_text;  // decoded UTF-8
    std::size_t m_at = 0;
    std::size_t m_line = 1;
    int m_delim = ',';
};

}  // namespace

std::unique_ptr<RowSource> open_csv(const std::filesystem::path& path,
                                    std::optional<Encoding> encoding) {
    return std::make_unique<CsvSource>(path, encoding);
}

}  // namespace importing
