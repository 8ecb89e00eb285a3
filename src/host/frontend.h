#pragma once

// What the runtime asks of the front end that shows it to a person: the desktop answers with
// dialogs and a progress display, the headless runner prints and gives fixed answers, and
// tests give theirs. The runtime has one front end at a time; without one, messages go to
// standard error, dialogs are answered "cancel" and retrieves run to the end.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class Control;

// A file chosen in a save dialog and the format picked with it ("csv-excel", "csv", "csv-gbk",
// "txt", "html", "xlsx").
struct SaveChoice {
    std::filesystem::path path;
    std::string format;
};

// The buttons of a question; the answer is the one clicked.
enum class Answer { yes, no, cancel };

class Frontend {
  public:
    virtual ~Frontend() = default;

    // A message for the person (an error the program reports, a notice).
    virtual void message(std::string_view title, std::string_view text);
    // A script's run-time error caught at the event boundary: the script stopped there and the
    // program goes on.
    virtual void script_error(std::string_view text);
    // A question with the buttons `yes`, `no` and `cancel`, labelled as given.
    virtual Answer ask(std::string_view title, std::string_view text, std::string_view yes,
                       std::string_view no, std::string_view cancel);
    // The save dialog of a grid; nullopt when the person cancels it.
    virtual std::optional<SaveChoice> ask_save_file(const Control& grid);

    // A grid sends a statement to the database.
    virtual void query_sent(const Control& grid, std::string_view sql);
    // Rows are arriving; false asks the grid to stop (the person pressed Cancel).
    virtual bool rows_arriving(const Control& grid, long rows_so_far);
    // The retrieve ended with this many rows (-1: it failed); `cancelled` when it was stopped.
    virtual void rows_retrieved(const Control& grid, long rows, bool cancelled);
    // A grid saved this many rows into the file (a short word for the person; nothing by
    // default).
    virtual void rows_saved(const Control& grid, const std::filesystem::path& file, long rows);
};

// The front end in use (a default one that reports to standard error when none was set).
[[nodiscard]] Frontend& frontend();
// Sets the front end (nullptr: back to the default). It must outlive its use.
void set_frontend(Frontend* f);

}  // namespace host
