#pragma once

// The desktop program's parts put together: the frame, the front end, and the sheets that draw
// the runtime's open windows. Every window the runtime opens as a sheet of the application's
// frame `app::global::w_main` (from the 查询 menu or from a script, such as the double-click
// that opens the record) is drawn as a sheet once the action that opened it returns.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "host/window.h"
#include "ui/print_preview.h"
#include "ui/scale.h"

class QMdiSubWindow;

namespace ui {

class DesktopFrontend;
class WindowSheet;
class MainFrame;

class Desktop final : public QObject {
  public:
    // Needs a running QApplication. Opens the application's frame window in the runtime.
    explicit Desktop(const Scale& scale = {});
    ~Desktop() override;

    [[nodiscard]] MainFrame& frame() const { return *m_frame; }
    [[nodiscard]] DesktopFrontend& frontend() const { return *m_frontend; }

    // Opens the search window of that class (w_05_search_jbxx, w_05_search_pojbxx) as a sheet,
    // or brings its open sheet to the front.
    QMdiSubWindow* open_search(const QString& class_name);
    // Draws the runtime's open sheets that are not drawn yet and brings the drawn ones up to
    // date.
    void sync_sheets();
    // The sheet that draws `w`; nullptr when none.
    [[nodiscard]] QMdiSubWindow* sheet_of(const host::Window& w) const;
    // The content of the active sheet; nullptr when none.
    [[nodiscard]] WindowSheet* active_sheet() const;
    // Shows the row count of the active sheet's result grid in the status bar.
    void show_row_count();
    // Shows the print set-up window's preview while that window is open, drawn again whenever
    // it is handed a grid; closing the preview closes the window.
    void sync_print_preview();
    [[nodiscard]] PrintPreview* print_preview() const { return m_preview.data(); }
    // Hands what is typed in the open edit forms to their windows, as leaving the inputs does.
    void hand_over_edits() const;

  private:
    QWidget* make_sheet(host::Window& w);
    static void focus_item_list(QMdiSubWindow& s);
    QWidget* sheetless(const QString& class_name);

    Scale m_scale;
    std::unique_ptr<MainFrame> m_frame;
    std::unique_ptr<DesktopFrontend> m_frontend;
    QPointer<PrintPreview> m_preview;
    int m_preview_handovers = 0;
};

}  // namespace ui
