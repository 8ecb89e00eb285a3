#pragma once

// The application's frame window: a workspace of sheets, the menus, and a status bar that names
// the database in use, the row count of the active grid and the progress of a retrieve.

#include <functional>
#include <optional>

#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;

namespace ui {

class MainFrame final : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainFrame(QWidget* parent = nullptr);

    // Makes the content of a sheet: the frame puts it in a sheet and owns it from then on.
    using SheetMaker = std::function<QWidget*()>;

    // The two searches of the 查询 menu. Until a maker is set, the menu entry does nothing.
    enum class Search { employee, spouse };
    void set_search_maker(Search which, SheetMaker make);
    // What the menu entry does: opens the search as a sheet, or brings its open sheet to the
    // front. Returns the sheet; nullptr when there is no maker or it made nothing.
    QMdiSubWindow* open_search(Search which);

    // Opens a sheet under `key`, or, when a sheet of that key is open, brings it to the front
    // and makes nothing.
    QMdiSubWindow* open_sheet(const QString& key, const SheetMaker& make);
    // The open sheet of that key; nullptr when none.
    [[nodiscard]] QMdiSubWindow* sheet(const QString& key) const;
    [[nodiscard]] QMdiArea* workspace() const { return m_workspace; }

    // 打开数据库…: asks for an SQLite file, then hands it to this hook, which opens it and
    // returns the reason in words when it cannot ("" on success).
    std::function<QString(const QString& file)> open_database;
    // Opens that file through the hook, names it in the status bar, and reports a failure in
    // a dialog. Returns whether it was opened.
    bool open_database_file(const QString& file);
    // Reports a database that cannot be opened: a dialog with the reason.
    void report_database_error(const QString& database, const QString& reason);

    // Status bar.
    void set_database_name(const QString& name);   // empty: no database open
    void set_row_count(std::optional<long> rows);  // nothing: no grid active
    // A running retrieve: rows read so far and, when known, of how many.
    void set_progress(long rows_read, std::optional<long> total = std::nullopt);
    void clear_progress();

    [[nodiscard]] QString database_text() const;
    [[nodiscard]] QString row_count_text() const;
    [[nodiscard]] bool progress_shown() const;
    // The Cancel button shown beside the progress while rows arrive; it calls `cancel_retrieve`.
    [[nodiscard]] QPushButton* cancel_button() const { return m_cancel; }
    std::function<void()> cancel_retrieve;

    // Asked when the person closes the frame (退出, the close box); false keeps it open.
    std::function<bool()> may_close;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void make_menus();
    void ask_for_database();

    QMdiArea* m_workspace;
    QLabel* m_database;
    QLabel* m_rows;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    SheetMaker m_employee;
    SheetMaker m_spouse;
};

}  // namespace ui
