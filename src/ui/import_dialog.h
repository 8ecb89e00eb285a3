#pragma once

// 文件→导入…: bringing an office's records in from a CSV file or a workbook. The dialog shows
// the file as it is read (kind, encoding, delimiter), how its headings match the table's
// columns and its first rows as they will be stored, bad cells marked with the reason; the
// clerk picks the encoding, the sheet, a mapping file for other headings, the mode and whether
// bad rows are skipped, and every
// change shows the preview again. 导入 runs the import on a thread of its own behind a
// progress dialog with 取消, then says what was stored, or what stopped it and where the report
// of every problem is.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

#include "host/db/connection.h"
#include "import/importer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class ImportDialog final : public QDialog {
    Q_OBJECT

  public:
    // `connection` is the database the import writes to; nullptr when none is open (then the
    // preview shows, and 导入 says why it cannot run).
    ImportDialog(const QString& file, host::db::Connection* connection, QWidget* parent = nullptr);
    ~ImportDialog() override;

    [[nodiscard]] const importing::ImportPreview& preview() const { return m_preview; }
    // The last import's result; nullopt before one ran.
    [[nodiscard]] const std::optional<importing::ImportResult>& result() const { return m_result; }
    // What the dialog says under the preview: the stopping reason, or the import's outcome.
    [[nodiscard]] QString message_text() const;

    // Runs on the import's thread before the import starts, given the cancel flag (tests hold
    // the import there to cancel it at a known point).
    std::function<void(const std::atomic<bool>& cancel)> before_import;

  signals:
    // Records were written: inserted + updated.
    void imported(qulonglong stored);

  private:
    void refresh();
    void choose_map();
    void start_import();
    void show_outcome(const importing::ImportResult& r);
    [[nodiscard]] importing::ImportOptions options() const;
    void fill_matches();
    void fill_rows();
    void set_message(const QString& text, bool trouble);

    std::filesystem::path m_file;
    bool m_csv;
    host::db::Connection* m_connection;
    importing::ImportPreview m_preview;
    std::optional<importing::ImportResult> m_result;

    QLabel* m_source;
    QComboBox* m_encoding;
    QLineEdit* m_sheet;
    QComboBox* m_mode;
    QLineEdit* m_map;
    QPushButton* m_choose_map;
    QPushButton* m_clear_map;
    QCheckBox* m_skip_bad;
    QTableWidget* m_matches;
    QTableWidget* m_rows;
    QLabel* m_rows_note;
    QLabel* m_message;
    QPushButton* m_open_report;
    QPushButton* m_import;
    QPushButton* m_close;
};

}  // namespace ui
