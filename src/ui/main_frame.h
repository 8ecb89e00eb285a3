#pragma once

// The application's frame window: a workspace of sheets, the menus, and a status bar that names
// the database in use, the row count of the active grid and the progress of a retrieve.

#include <functional>
#include <optional>

#include <QMainWindow>
#include <QString>

class QAbstractButton;
class QAction;
class QKeySequence;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QRect;
class QPushButton;

namespace ui {

class ImportDialog;

// Makes `w` no larger than `available` (less room for the window manager's frame) and moves it
// inside.
void fit_within(QWidget& w, const QRect& available);

class MainFrame final : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainFrame(QWidget* parent = nullptr);
    ~MainFrame() override;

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
    // Shows what the person should know about the connection just made (connected as a
    // superuser); nothing when the notice is empty.
    void report_database_notice(const QString& notice);

    // 文件→导入…: asks for a CSV file or a workbook, then opens the import dialog on it.
    void ask_for_import();
    // Opens the import dialog for `file` over the database in use and returns it (it goes
    // when closed); nullptr when an import cannot start now (rows still being read). A
    // successful import is named in the status bar.
    ImportDialog* import_file(const QString& file);
    [[nodiscard]] QAction* import_action() const { return m_import; }
    // Runs the open lists' queries again after an import stored records, once its dialog is
    // closed; returns how many lists it ran.
    std::function<int()> refresh_lists;

    // Makes the frame no larger than the screen's available area (less a margin) and puts it
    // inside that area, whatever the scale.
    void fit_within_screen();

    // Status bar.
    void set_database_name(const QString& name);  // empty: no database open
    // The active grid's rows (nothing: no grid active); a cancelled read says that only these
    // rows were read.
    void set_row_count(std::optional<long> rows, bool cancelled = false);
    // A running retrieve: rows read so far and, when known, of how many.
    void set_progress(long rows_read, std::optional<long> total = std::nullopt);
    void clear_progress();
    // A short word on what just happened (已保存, 已另存 …); it stands until the next one or
    // for half a minute.
    void show_status(const QString& text);
    [[nodiscard]] QString status_text() const;

    [[nodiscard]] QString database_text() const;
    // The name of the database in use as the status bar names it; empty when none.
    [[nodiscard]] const QString& database_name() const { return m_database_name; }
    [[nodiscard]] QString row_count_text() const;
    [[nodiscard]] bool progress_shown() const;
    // The Cancel button shown beside the progress while rows arrive; it calls `cancel_retrieve`.
    [[nodiscard]] QPushButton* cancel_button() const { return m_cancel; }
    std::function<void()> cancel_retrieve;

    // 窗口→恢复默认列宽: the active sheet's lists get their designed column widths again.
    std::function<void()> reset_column_widths;

    // Asked when the person closes the frame (退出, the close box); false keeps it open.
    std::function<bool()> may_close;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void make_menus();
    void ask_for_database();
    // The enabled, visible button of the active sheet whose accelerator is `keys`.
    [[nodiscard]] QAbstractButton* sheet_button_for(const QKeySequence& keys) const;

    QMdiArea* m_workspace;
    QLabel* m_database;
    QLabel* m_rows;
    QLabel* m_said;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QAction* m_import = nullptr;
    QString m_database_name;
    SheetMaker m_employee;
    SheetMaker m_spouse;
};

}  // namespace ui
