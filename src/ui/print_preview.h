#pragma once

// The desktop's print preview of the print set-up window: the pages of the grid handed to it,
// paper and orientation to choose, 打印 (the print dialog) and 导出PDF (a file dialog). Printing
// and exporting go page by page with a progress dialog and Cancel.

#include <QDialog>

class QPrintPreviewWidget;
class QPrinter;
class QComboBox;
class QLabel;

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

    app::w_05_print_setup* m_window;
    QPrintPreviewWidget* m_preview;
    QComboBox* m_paper;
    QComboBox* m_orientation;
    QLabel* m_note;
};

}  // namespace ui
