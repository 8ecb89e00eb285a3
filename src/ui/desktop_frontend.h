#pragma once

// The desktop's answer to what the runtime asks of its front end: message boxes, the question
// with three buttons, the save dialog with the formats of a grid's save, and the progress of a
// retrieve in the status bar with a Cancel button. While rows arrive the event loop runs between
// batches, so the first rows paint at once; a person's input then reaches only the Cancel
// button (and Esc), so nothing enters the model while it is retrieving.

#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "host/frontend.h"

class QFileDialog;
class QWidget;

namespace ui {

class MainFrame;

// The formats of the save dialog: the name filter shown and the file suffix of each.
struct SaveFormatChoice {
    const char* format;  // "csv-excel", "csv", "csv-gbk", "txt", "html", "xlsx"
    const char* filter;  // the source text of its translation
    const char* suffix;
};
[[nodiscard]] const std::vector<SaveFormatChoice>& save_formats();
// The path with the format's suffix added unless it has it already.
[[nodiscard]] QString with_suffix(const QString& path, const SaveFormatChoice& f);

class DesktopFrontend final : public QObject, public host::Frontend {
    Q_OBJECT

  public:
    explicit DesktopFrontend(MainFrame& frame);
    ~DesktopFrontend() override;

    // The dialogs, replaceable so that a test answers them.
    std::function<void(const QString& title, const QString& text)> show_message;
    std::function<host::Answer(const QString& title, const QString& text, const QString& yes,
                               const QString& no, const QString& cancel)>
        ask_question;
    std::function<std::optional<host::SaveChoice>()> save_dialog;

    // The save dialog as it opens: the window's title and today's date proposed as the file
    // name in the folder of the last save, with the last format chosen.
    [[nodiscard]] std::unique_ptr<QFileDialog> make_save_dialog(const QString& title) const;
    // The file and format chosen in it; both are remembered for the next save.
    [[nodiscard]] std::optional<host::SaveChoice> chosen_in(const QFileDialog& dialog) const;

    // The Cancel button's part: the retrieve under way stops after its current batch.
    void cancel_retrieve() { m_cancel = true; }
    [[nodiscard]] bool retrieving() const { return m_retrieving; }

    void message(std::string_view title, std::string_view text) override;
    void script_error(std::string_view text) override;
    host::Answer ask(std::string_view title, std::string_view text, std::string_view yes,
                     std::string_view no, std::string_view cancel) override;
    std::optional<host::SaveChoice> ask_save_file(const host::Control& grid) override;
    void query_sent(const host::Control& grid, std::string_view sql) override;
    bool rows_arriving(const host::Control& grid, long rows_so_far) override;
    void rows_retrieved(const host::Control& grid, long rows, bool cancelled) override;
    void rows_saved(const host::Control& grid, const std::filesystem::path& file,
                    long rows) override;

    // Runs after every retrieve ends (the desktop shows the active grid's count).
    std::function<void()> on_retrieved;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void end_retrieve();

    MainFrame& m_frame;
    QString m_save_title;  // the title of the window whose grid is being saved
    bool m_retrieving = false;
    bool m_cancel = false;
    bool m_painted_first = false;
    QElapsedTimer m_since_events;
};

}  // namespace ui
