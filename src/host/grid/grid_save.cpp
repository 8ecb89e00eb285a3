// Saving the rows of a grid: CSV (UTF-8 with a byte-order mark, or GBK), tab-separated text,
// HTML and XLSX. Every format is written to a temporary file beside the target and renamed
// into place once complete.

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "host/grid/column_data.h"
#include "host/grid/gbk.h"
#include "host/grid/grid.h"

namespace host::grid {

namespace {

constexpr std::size_t k_flush_at = 1 << 20;

bool needs_quotes(std::string_view s) {
    return s.find_first_of(",\"\r\n") != std::string_view::npos;
}

void append_csv_field(std::string& out, std::string_view s) {
    if (!needs_quotes(s)) {
        out += s;
        return;
    }
    out += '"';
    for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A tab or line break inside a value would start a new field or line: written as a blank.
void append_txt_field(std::string& out, std::string_view s) {
    for (const char c : s) out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

void append_html(std::string& out, std::string_view s) {
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}

std::string why(int err) {
    return std::generic_category().message(err);
}

// The temporary file beside the target: ".name.XXXXXX".
std::filesystem::path make_temp(const std::filesystem::path& target, int& fd) {
    std::string name(1, '.');
    name += target.filename().string();
    name += ".XXXXXX";
    std::string tmpl = (target.parent_path() / name).string();
    fd = ::mkstemp(tmpl.data());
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
    const std::filesystem::path tmp = make_temp(target, fd);
    if (fd < 0)
        return fail("Cannot save \"" + shown + "\": cannot write into the folder (" + why(errno) +
                    ").");
    ::close(fd);  // each writer opens the file by name
    const int rc =
        format == SaveFormat::xlsx ? save_xlsx(tmp, target) : save_text(tmp, format, target);
    if (rc != 1) {
        std::filesystem::remove(tmp, ec);
        return -1;
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        std::filesystem::remove(tmp, ec);
        return fail("Cannot save \"" + shown + "\": " + why(err) + ".");
    }
    return 1;
}

int Grid::save_text(const std::filesystem::path& tmp, SaveFormat format,
                    const std::filesystem::path& target) {
    const std::string shown = target.string();
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return fail("Cannot save \"" + shown + "\": " + why(errno) + ".");
    const std::vector<int> cols = screen_columns();
    std::string buf;
    buf.reserve(k_flush_at + 4096);
    std::string cell;
    std::string encoded;
    bool ok = true;
    auto flush = [&] {
        if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) ok = false;
        buf.clear();
    };
    // The cell in the file's encoding; false (with the error set) when GBK cannot hold it.
    auto put = [&](std::string_view value, long row, int col) -> bool {
        std::string_view s = value;
        if (format == SaveFormat::csv_gbk) {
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
            s = encoded;
        }
        switch (format) {
            case SaveFormat::csv:
            case SaveFormat::csv_gbk:
                append_csv_field(buf, s);
                break;
            case SaveFormat::txt:
                append_txt_field(buf, s);
                break;
            case SaveFormat::html:
                append_html(buf, s);
                break;
            case SaveFormat::xlsx:
                break;
        }
        return true;
    };
    const char* sep = format == SaveFormat::txt ? "\t" : ",";
    const bool html = format == SaveFormat::html;
    if (format == SaveFormat::csv) buf += "\xEF\xBB\xBF";
    if (html) {
        buf += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
        append_html(buf, m_def.name);
        buf += "</title>\n</head>\n<body>\n<table border=\"1\">\n<thead>\n<tr>";
    }
    bool good = true;
    for (std::size_t i = 0; i < cols.size() && good; ++i) {
        if (html) {
            buf += "<th>";
        } else if (i) {
            buf += sep;
        }
        good = put(m_def.columns[static_cast<std::size_t>(cols[i] - 1)].header.text, 0, cols[i]);
        if (html) buf += "</th>";
    }
    buf += html ? "</tr>\n</thead>\n<tbody>\n" : "\r\n";
    for (long r = 1; r <= m_rows && good; ++r) {
        const auto row = static_cast<std::size_t>(r - 1);
        if (html) buf += "<tr>";
        for (std::size_t i = 0; i < cols.size() && good; ++i) {
            const auto col = static_cast<std::size_t>(cols[i] - 1);
            if (html) {
                buf += "<td>";
            } else if (i) {
                buf += sep;
            }
            cell.clear();
            if (visible_at(row, col)) append_display(cell, row, col);
            good = put(cell, r, cols[i]);
            if (html) buf += "</td>";
        }
        buf += html ? "</tr>\n" : "\r\n";
        if (buf.size() >= k_flush_at) flush();
    }
    if (html) buf += "</tbody>\n</table>\n</body>\n</html>\n";
    if (good) flush();
    const int err = errno;
    if (std::fclose(f) != 0) ok = false;
    if (!good) return -1;
    if (!ok) return fail("Cannot save \"" + shown + "\": " + why(err) + ".");
    return 1;
}

int Grid::save_xlsx(const std::filesystem::path& tmp, const std::filesystem::path& target) {
    const std::string shown = target.string();
    const std::string dir = target.parent_path().string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(dir.c_str());
    lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &options);
    if (wb == nullptr) return fail("Cannot save \"" + shown + "\": cannot create the workbook.");

    const std::vector<int> cols = screen_columns();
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
        ws = workbook_add_worksheet(wb, name.c_str());
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const Column& c = m_def.columns[static_cast<std::size_t>(cols[i] - 1)];
            const auto x = static_cast<lxw_col_t>(i);
            worksheet_set_column(ws, x, x, std::max(8.0, c.width / 32.0), formats[i]);
            worksheet_write_string(ws, 0, x, c.header.text.c_str(), nullptr);
        }
        line = 1;
    };
    new_sheet();
    std::string cell;
    lxw_error err = LXW_NO_ERROR;
    for (long r = 1; r <= m_rows && err == LXW_NO_ERROR; ++r) {
        if (static_cast<long>(line) > m_sheet_rows) new_sheet();
        const auto row = static_cast<std::size_t>(r - 1);
        for (std::size_t i = 0; i < cols.size() && err == LXW_NO_ERROR; ++i) {
            const auto col = static_cast<std::size_t>(cols[i] - 1);
            const ColumnData& c = m_cols[col];
            if (c.is_null(row) || !visible_at(row, col)) continue;
            const auto x = static_cast<lxw_col_t>(i);
            switch (c.type) {
                case ColumnType::string:
                    cell.assign(c.str(row));
                    err = worksheet_write_string(ws, line, x, cell.c_str(), nullptr);
                    break;
                case ColumnType::date: {
                    const Date d = Date::from_days(c.days[row]);
                    lxw_datetime dt{};
                    dt.year = d.year();
                    dt.month = static_cast<int>(d.month());
                    dt.day = static_cast<int>(d.day());
                    err = worksheet_write_datetime(ws, line, x, &dt, formats[i]);
                    break;
                }
                case ColumnType::decimal:
                    err = worksheet_write_number(
                        ws, line, x, Decimal{c.units[row], c.scale}.to_double(), nullptr);
                    break;
            }
        }
        ++line;
    }
    const lxw_error closed = workbook_close(wb);
    if (err == LXW_NO_ERROR) err = closed;
    if (err != LXW_NO_ERROR)
        return fail("Cannot save \"" + shown + "\": " + std::string(lxw_strerror(err)) + ".");
    return 1;
}

}  // namespace host::grid
