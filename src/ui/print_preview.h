#pragma once

// The desktop's print preview of the print set-up window: the pages of the grid handed to it;
// the window's choices to make (paper, orientation, 适应纸宽 or 分页, the columns to print),
// which the preview follows at once; 打印 (the print dialog) and 导出PDF (a file dialog).
// Printing and exporting go page by page with a progress dialog and Cancel.

#include <QDialog>

class QPrintPreviewWidget;
class QPrinter;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace app {
class w_05_print_setup;
}

namespace ui {

class PrintPreview final : public QDialog {
    Q_OBJECT

  public:
    // The preview draws at most this many pages; printing and the PDF take every page.
    static constexpr int preview_pages = 200;

    explicit PrintPreview(app::w_05_print_setup& window, QWidget* parent = nullptr);

    // Draws the pages again (the window was handed a grid again).
    void refresh();
    void print();
    // Exports to `path` without asking (the file dialog's choice goes here too); false when it
    // failed or was cancelled.
    bool export_pdf(const QString& path);

  private:
    void paint(QPrinter* printer);
    void setup_changed();
    // The column chooser's entries: the list's visible columns, ticked when printed.
    void fill_columns();

    app::w_05_print_setup* m_window;
    QPrintPreviewWidget* m_preview;
    QComboBox* m_paper;
    QComboBox* m_orientation;
    QComboBox* m_arrangement;
    QToolButton* m_columns;
    QMenu* m_column_menu;
    QLabel* m_note;
};

}  // namespace ui
