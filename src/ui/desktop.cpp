/*
 * Builds the desktop's frame and front end, then wires the frame's hooks (search sheets, opening a
 * file, refreshing lists, column widths, closing) to the runtime's windows. After every action,
 * the action hook draws any new sheets of `app::global::w_main`, keeps the print preview in step
 * with the print set-up window, and updates the status bar's row count. A sheet is matched to its
 * runtime window by scanning the workspace's sub-windows for the `WindowSheet` whose `window()` is
 * that window. Changes to the runtime's windows are made inside `act(...)`.
 */
#include "ui/desktop.h"

#include <algorithm>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/app_windows.h"
#include "host/datagrid.h"
#include "host/user_actions.h"
#include "ui/control_view.h"
#include "ui/database.h"
#include "ui/desktop_frontend.h"
#include "ui/edit_form.h"
#include "ui/edit_sheet.h"
#include "ui/grid_view.h"
#include "ui/main_frame.h"
#include "ui/print_preview.h"
#include "ui/window_sheet.h"
#include "windows/search_window.h"

namespace ui {

namespace {

// The grid of a window whose rows come from the database: the one the status bar counts.
host::DataGrid* result_grid(const host::Window& w) {
    // Only a grid that has a data object and whose select names a table counts, so grids built
    // without a query are passed over; the first such control in the window's order wins.
    for (host::Control* c : w.controls()) {
        auto* g = dynamic_cast<host::DataGrid*>(c);
        if (g != nullptr && g->has_dataobject() && !g->engine().definition().select.table.empty()) {
            return g;
        }
    }
    return nullptr;
}

}  // namespace

// The menu's entry opens the sheet itself (under the frame's key for it) and leaves the
// frame nothing more to make.
QWidget* Desktop::sheetless(const QString& class_name) {
    (void)open_search(class_name);
    return nullptr;
}

// The front end is made after the frame because it holds a reference to it; the application's
// frame window is opened only when it is not already valid.
Desktop::Desktop(const Scale& scale) : m_scale{scale}, m_frame{std::make_unique<MainFrame>()} {
    m_frontend = std::make_unique<DesktopFrontend>(*m_frame);
    GridView::register_view();
    if (!app::global::w_main.is_valid()) host::application().open(app::global::w_main);

    m_frame->set_search_maker(MainFrame::Search::employee,
                              [this] { return sheetless(QStringLiteral("w_05_search_jbxx")); });
    m_frame->set_search_maker(MainFrame::Search::spouse,
                              [this] { return sheetless(QStringLiteral("w_05_search_pojbxx")); });
    m_frontend->on_retrieved = [this] { show_row_count(); };
    // Plain file opening: connects to it as an SQLite database and returns the reason text, which
    // is empty when the switch worked.
    m_frame->open_database = [](const QString& file) {
        return QString::fromStdString(connect_database(sqlite_database(file.toStdString())));
    };
    // After an import the lists that show rows show them as they were: their queries run again.
    m_frame->refresh_lists = [this] {
        // Only search sheets whose result grid already shows rows run their query again. For
        // example, with two search sheets, one at 12 rows and one at 0, one query runs and 1 is
        // returned.
        int refreshed = 0;
        for (QMdiSubWindow* s : m_frame->workspace()->subWindowList()) {
            auto* sheet = dynamic_cast<WindowSheet*>(s->widget());
            host::Window* w = sheet != nullptr ? sheet->window() : nullptr;
            if (dynamic_cast<windows::SearchWindow*>(w) == nullptr) continue;
            host::DataGrid* grid = result_grid(*w);
            if (grid == nullptr || grid->rowcount() == 0) continue;
            act([grid] { (void)grid->retrieve(); });
            ++refreshed;
        }
        return refreshed;
    };
    // With no active sheet nothing is reset; otherwise every grid view inside the active sheet is
    // reset.
    m_frame->reset_column_widths = [this] {
        if (WindowSheet* sheet = active_sheet()) {
            for (GridView* view : sheet->findChildren<GridView*>()) view->reset_widths();
        }
    };
    // Closing the frame closes the application's windows, each asked first (unsaved edits).
    m_frame->may_close = [this] {
        // Text typed but not yet left counts as a change: the forms hand it over first.
        hand_over_edits();
        // The frame may close only if `w_main` is gone afterwards; if a window's question is
        // answered with cancel, `w_main` stays valid and the frame stays open.
        if (auto* frame = app::global::w_main.get()) act([frame] { host::close(*frame); });
        return !app::global::w_main.is_valid();
    };
    connect(m_frame->workspace(), &QMdiArea::subWindowActivated, this,
            [this] { show_row_count(); });
    // New sheets are drawn before the row count is read, so the count can come from a sheet that
    // the same action opened.
    set_action_hook([this] {
        sync_sheets();
        sync_print_preview();
        show_row_count();
    });
}

// The hook and the workspace signal are cut first so that no callback reaches a half-destroyed
// desktop. The front end goes before the frame because its destructor still clears the frame's
// `cancel_retrieve`.
Desktop::~Desktop() {
    set_action_hook(nullptr);
    disconnect(m_frame->workspace(), nullptr, this, nullptr);
    // The sheets listen to the runtime's windows: they go first, then the windows.
    m_frontend.reset();
    m_frame.reset();
    host::application().close_all();
}

// Only edit sheets have a form to hand over; other sheets are skipped.
void Desktop::hand_over_edits() const {
    for (QMdiSubWindow* s : m_frame->workspace()->subWindowList()) {
        if (auto* edit = dynamic_cast<EditSheet*>(s->widget())) edit->form().hand_over();
    }
}

void Desktop::focus_item_list(QMdiSubWindow& s) {
    // A search sheet starts with the choice of an item: the focus goes to its item list.
    if (auto* list = s.widget()->findChild<QWidget*>(QStringLiteral("lb_item"))) {
        // A list with a focus proxy takes focus through the proxy; a sheet without `lb_item` keeps
        // its focus as it was.
        QWidget* target = list->focusProxy() != nullptr ? list->focusProxy() : list;
        target->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* Desktop::make_sheet(host::Window& w) {
    // The record-editing window gets the edit sheet; every other window gets the general window
    // sheet.
    if (auto* edit = dynamic_cast<app::w_05_zginfo_edit_new*>(&w)) {
        return new EditSheet(*edit, m_scale);
    }
    return new WindowSheet(w, m_scale);
}

QMdiSubWindow* Desktop::open_search(const QString& class_name) {
    host::Window* w = nullptr;
    act([&] { w = windows::open_search_window(class_name.toStdString()); });
    // When the runtime opens no window, no sheet is made.
    if (w == nullptr) return nullptr;
    if (QMdiSubWindow* open = sheet_of(*w)) {
        m_frame->workspace()->setActiveSubWindow(open);
        return open;
    }
    // `open_sheet` may return nullptr; focus and centring are then skipped.
    QMdiSubWindow* s = m_frame->open_sheet(class_name, [this, w] { return make_sheet(*w); });
    if (s != nullptr) focus_item_list(*s);
    if (s != nullptr && w->style().center) {
        // A window designed to open centred stands in the middle of the workspace.
        const QRect area = m_frame->workspace()->viewport()->rect();
        // Example: a 1000×600 viewport and a 400×300 sheet place it at (300,150); a sheet wider
        // than the area is clamped to x 0.
        s->move(std::max(0, (area.width() - s->width()) / 2),
                std::max(0, (area.height() - s->height()) / 2));
    }
    return s;
}

void Desktop::sync_sheets() {
    const app::w_main* frame_window = app::global::w_main.get();
    if (frame_window == nullptr) return;
    // Sheets already drawn are refreshed. Those not yet drawn are opened under the window's name
    // and sized to their content.
    for (host::Window* w : host::application().sheets_of(*frame_window)) {
        if (QMdiSubWindow* drawn = sheet_of(*w)) {
            if (auto* sheet = dynamic_cast<WindowSheet*>(drawn->widget())) sheet->refresh();
            continue;
        }
        QMdiSubWindow* s = m_frame->open_sheet(QString::fromStdString(w->name()),
                                               [this, w] { return make_sheet(*w); });
        if (s == nullptr) continue;
        s->adjustSize();
        focus_item_list(*s);
    }
}

QMdiSubWindow* Desktop::sheet_of(const host::Window& w) const {
    for (QMdiSubWindow* s : m_frame->workspace()->subWindowList()) {
        const auto* sheet = dynamic_cast<const WindowSheet*>(s->widget());
        if (sheet != nullptr && sheet->window() == &w) return s;
    }
    return nullptr;
}

WindowSheet* Desktop::active_sheet() const {
    QMdiSubWindow* s = m_frame->workspace()->activeSubWindow();
    return s != nullptr ? dynamic_cast<WindowSheet*>(s->widget()) : nullptr;
}

// The preview is made once per open set-up window. Because of `WA_DeleteOnClose` the `QPointer`
// turns null when the preview is closed, and the next call makes a new one.
void Desktop::sync_print_preview() {
    app::w_05_print_setup* setup = app::global::w_05_print_setup.get();
    if (setup == nullptr) {
        if (m_preview) m_preview->close();
        return;
    }
    if (!m_preview) {
        m_preview = new PrintPreview(*setup, m_frame.get());
        m_preview->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the preview by any means closes the set-up window in the runtime, if it is still
        // open.
        connect(m_preview, &QDialog::finished, this, [] {
            if (auto* w = app::global::w_05_print_setup.get())
                act([w] { host::application().close(*w); });
        });
        m_preview_handovers = setup->handovers();
        m_preview->show();
        return;
    }
    // Redrawn only when the hand-over count moves: for example, 3 recorded and now 4 means a grid
    // was handed over, so the preview refreshes and comes to the front.
    if (setup->handovers() != m_preview_handovers) {
        m_preview_handovers = setup->handovers();
        m_preview->refresh();
        m_preview->raise();
    }
}

void Desktop::show_row_count() {
    const WindowSheet* sheet = active_sheet();
    host::DataGrid* g =
        sheet != nullptr && sheet->window() != nullptr ? result_grid(*sheet->window()) : nullptr;
    // While a retrieve runs, the progress shown by the front end is left alone.
    if (m_frontend->retrieving()) return;  // the running count stands meanwhile
    if (g == nullptr) {
        m_frame->set_row_count(std::nullopt);
        return;
    }
    m_frame->set_row_count(g->rowcount(), g->retrieve_cancelled());
    // Totals are refreshed only when the grid's view is a `GridView`.
    if (auto* view = dynamic_cast<GridView*>(ControlView::of(*g, sheet))) view->refresh_totals();
}

}  // namespace ui
