#pragma once

// The rows of a file an office brings in: a CSV text, or the first (or a named) sheet of an
// XLSX, ODS or XLS workbook. Every source hands out rows of cells in UTF-8 with the line (CSV)
// or sheet row (workbooks) each row starts on, so that a problem can be shown where the clerk
// finds it. Spreadsheet cells keep their type: a number cell and a date cell are told apart
// from text, and the checks read them as what they are.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/db/date.h"

namespace importing {

struct Cell {
    enum class Kind { empty, text, number, date };
    Kind kind = Kind::empty;
    std::string text;  // text cells; also the number's text as the sheet shows it
    double number = 0;
    host::Date date;
};

struct SourceRow {
    std::size_t line = 0;  // 1-based: the CSV line the row starts on, or the sheet row
    std::vector<Cell> cells;
    std::string problem;  // a fault of the row itself (a quote left open), in Chinese
};

enum class Encoding { utf8, gbk };

struct SourceOptions {
    std::optional<Encoding> encoding;  // CSV only; detected when not given
    std::optional<std::string> sheet;  // workbooks only; the first sheet when not given
};

// A file that cannot be read as a source at all (missing, unknown kind, no such sheet, broken
// workbook); the message is for the clerk, in Chinese.
class SourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class RowSource {
  public:
    virtual ~RowSource() = default;
    // The next row; false at the end. Rows whose cells are all empty are skipped.
    virtual bool next(SourceRow& row) = 0;
    // How far through the file the reading is, 0..1, for the time left; nullopt when unknown.
    [[nodiscard]] virtual std::optional<double> fraction_read() const = 0;
    // The kind of file, for messages: "CSV", "XLSX", "ODS", "XLS".
    [[nodiscard]] virtual std::string kind() const = 0;
    // Whether the workbook counts its serial dates from 1904 rather than from 1900.
    [[nodiscard]] virtual bool dates_from_1904() const { return false; }
    // CSV: the encoding it is read in and the delimiter it found.
    [[nodiscard]] virtual std::string description() const = 0;
};

// Opens a source by its extension (.csv/.txt, .xlsx, .ods, .xls). Throws SourceError.
[[nodiscard]] std::unique_ptr<RowSource> open_source(const std::filesystem::path& path,
                                                     const SourceOptions& options = {});

[[nodiscard]] std::unique_ptr<RowSource> open_csv(const std::filesystem::path& path,
                                                  std::optional<Encoding> encoding);
[[nodiscard]] std::unique_ptr<RowSource> open_xlsx(const std::filesystem::path& path,
                                                   const std::optional<std::string>& sheet);
[[nodiscard]] std::unique_ptr<RowSource> open_ods(const std::filesystem::path& path,
                                                  const std::optional<std::string>& sheet);
[[nodiscard]] std::unique_ptr<RowSource> open_xls(const std::filesystem::path& path,
                                                  const std::optional<std::string>& sheet);

// The date a spreadsheet's serial day number stands for (days since 1899-12-30, or since
// 1904-01-01 in a workbook counted from 1904); the time of day is dropped.
[[nodiscard]] std::optional<host::Date> serial_date(double serial, bool from_1904 = false);

// The shortest text that reads back as the same double ("75.3", "1001"), as a sheet shows a
// number in General format.
[[nodiscard]] std::string number_text(double v);

}  // namespace importing
