#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include <deque>
#include <vector>

#include "host/control.h"
#include "host/frontend.h"

namespace criteria {
class CriterionContainer;
}
namespace host {
class DataGrid;
class Window;
}  // namespace host

namespace cli {

// Runs a session script: one action a line, as a person would act on the search windows, their
// panels and containers, printing what it is asked to show, every statement a grid sends and
// every message the program shows. A line that cannot be carried out prints
// "error: line N: reason" and the run goes on.
class Session : private host::Frontend {
  public:
    explicit Session(std::ostream& out);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs every line; true when no line failed.
    bool run(std::istream& script);
    // Runs one line (without its line break); true when it succeeded.
    bool run_line(std::string_view line, int number);

  private:
    // The front end's part: what the program shows is printed, dialogs get fixed answers.
    void message(std::string_view title, std::string_view text) override;
    host::Answer ask(std::string_view title, std::string_view text, std::string_view yes,
                     std::string_view no, std::string_view cancel) override;
    std::optional<host::SaveChoice> ask_save_file(const host::Control& grid) override;
    void query_sent(const host::Control& grid, std::string_view sql) override;
    void rows_retrieved(const host::Control& grid, long rows, bool cancelled) override;

    void carry_out(std::string_view word, std::string_view rest);
    void open_window(std::string_view class_name);
    void dump(std::string_view what);
    void activate(std::string_view name);
    void print_pdf(std::string_view file);
    void print_setup(std::string_view word, std::string_view rest);
    // The window actions go to: the one opened last that is still open.
    [[nodiscard]] host::Window& current_window() const;
    [[nodiscard]] host::DataGrid& grid_named(std::string_view name) const;
    [[nodiscard]] host::UserObject& current_panel() const;
    [[nodiscard]] criteria::CriterionContainer& current_container() const;
    [[nodiscard]] host::Control& control_named(std::string_view name) const;
    void create(std::string_view class_name, bool want_container);

    std::ostream& m_out;
    std::unique_ptr<host::UserObject> m_object;           // the panel or container created last
    host::UserObject* m_panel = nullptr;                  // the panel actions go to
    criteria::CriterionContainer* m_container = nullptr;  // set when m_object is a container
    host::Window* m_window = nullptr;                     // set while windows are in use
    std::vector<host::Window*> m_opened;                  // the windows opened, oldest first
    std::deque<host::SaveChoice> m_save_answers;          // answers for the next save dialogs
};

}  // namespace cli
