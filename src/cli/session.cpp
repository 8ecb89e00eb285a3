/*
 * Session is the headless front end. Its constructor registers it with host::set_frontend, so
 * messages, questions, save dialogs, queries and row counts are written to the output stream as
 * "key: value" lines. run feeds each script line to run_line, which splits off the first word for
 * carry_out; every failure is thrown as a LineError and reported with the line's number. m_object
 * owns the panel or container made by "panel"/"container", and m_panel and m_container point into
 * it. m_window names the window that later lines act on, and m_opened keeps the windows in the
 * order they were opened.
 */
#include "cli/session.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "app/app_windows.h"
#include "criteria/criterion_container.h"
#include "criteria/registry.h"
#include "host/controls.h"
#include "host/datagrid.h"
#include "host/errors.h"
#include "host/grid/grid.h"
#include "host/user_actions.h"
#include "host/window.h"
#include "print/pdf_export.h"
#include "print/render.h"
#include "windows/search_window.h"

namespace cli {

namespace {

// A reason a line could not be carried out.
class LineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string quoted(std::string_view s) {
    return "\"" + std::string{s} + "\"";
}

// Splits "WORD REST" at the first blank; REST keeps everything after that one blank.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
    // The split is at the first blank only: "type sle_name John Smith" gives "type" and "sle_name
    // John Smith". A line starting with a blank gives an empty word.
    const auto blank = s.find(' ');
    if (blank == std::string_view::npos) return {s, {}};
    return {s.substr(0, blank), s.substr(blank + 1)};
}

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

long parse_position(std::string_view s) {
    long value = 0;
    const auto* end = s.data() + s.size();
    // from_chars takes an optional '-' but no '+' or surrounding blanks. " 3", "3 " and "" are
    // refused, as are values beyond the range of long.
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (s.empty() || ec != std::errc{} || ptr != end) {
        throw LineError("a position must be a whole number, not " + quoted(s));
    }
    return value;
}

// {"a","b"} gives "a\tb"; an empty vector gives an empty string, so dump still writes a line for
// an empty summary.
std::string tab_joined(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += '\t';
        line += cells[i];
    }
    return line;
}

}  // namespace

Session::Session(std::ostream& out) : m_out{out} {
    host::set_frontend(this);
}

// The raw pointers are cleared before m_object, which they point into, is destroyed. The front end
// is unregistered only after close_all, so dialogs raised while windows close still reach this
// session.
Session::~Session() {
    m_panel = nullptr;
    m_container = nullptr;
    m_object.reset();
    host::application().close_all();
    host::set_frontend(nullptr);
}

void Session::message(std::string_view, std::string_view text) {
    m_out << "message: " << text << '\n';
}

// Every question is answered with its "no" label, and both the question and that answer are
// printed.
host::Answer Session::ask(std::string_view, std::string_view text, std::string_view,
                          std::string_view no, std::string_view) {
    m_out << "question: " << text << '\n' << "answer: " << no << '\n';
    return host::Answer::no;
}

// Answers queued by "save" lines are used first in, first out; each save dialog takes one answer.
// With none queued, the dialog counts as cancelled.
std::optional<host::SaveChoice> Session::ask_save_file(const host::Control&) {
    if (m_save_answers.empty()) {
        m_out << "save: cancelled (no \"save FILE FORMAT\" line before)\n";
        return std::nullopt;
    }
    host::SaveChoice c = std::move(m_save_answers.front());
    m_save_answers.pop_front();
    return c;
}

void Session::query_sent(const host::Control&, std::string_view sql) {
    m_out << "query: " << sql << '\n';
}

void Session::rows_retrieved(const host::Control&, long rows, bool cancelled) {
    m_out << "rows: " << rows << (cancelled ? " (cancelled)" : "") << '\n';
}

// Every line runs even after a failure, because run_line is called before "&& ok" is evaluated.
// number counts every line, blank and comment lines included, so error numbers match the file.
bool Session::run(std::istream& script) {
    bool ok = true;
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        // Windows editors may begin the file with a byte-order mark and end lines with CR LF.
        if (number == 1 && line.starts_with(utf8_bom)) line.erase(0, utf8_bom.size());
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ok = run_line(line, number) && ok;
    }
    return ok;
}

// Blank lines and lines starting with '#' succeed without doing anything.
bool Session::run_line(std::string_view line, int number) {
    if (line.empty() || line.front() == '#') return true;
    // Errors of the event scripts this line sets off are failures of the line.
    std::vector<std::string> script_errors;
    // The handler captures the local vector by reference, so it is removed before the function
    // returns.
    host::set_script_error_handler([&](const std::string& m) { script_errors.push_back(m); });
    std::string failure;
    try {
        const auto [word, rest] = split_word(line);
        carry_out(word, rest);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    host::set_script_error_handler(nullptr);
    // A thrown error wins over event-script errors, and only the first script error is reported.
    if (failure.empty() && !script_errors.empty())
        failure = "script error: " + script_errors.front();
    if (failure.empty()) return true;
    m_out << "error: line " << number << ": " << failure << '\n';
    return false;
}

void Session::carry_out(std::string_view word, std::string_view rest) {
    if (word == "panel") {
        create(rest, false);
    } else if (word == "container") {
        create(rest, true);
    } else if (word == "type") {
        const auto [name, text] = split_word(rest);
        host::type_and_leave(control_named(name), text);
    } else if (word == "pick") {
        const auto [name, entry] = split_word(rest);
        host::pick(control_named(name), entry);
    } else if (word == "click") {
        host::click(control_named(rest));
    } else if (word == "show") {
        const host::UserObject& p = current_panel();
        // The panel's controls 1, 2 and 3 carry the display text, the SQL and the flag in their
        // tags.
        m_out << "display: " << p.control(1).tag() << '\n'
              << "sql: " << p.control(2).tag() << '\n'
              << "flag: " << p.control(3).tag() << '\n';
    } else if (word == "reset") {
        current_container().of_reset();
    } else if (word == "value") {
        std::string disp, real, item;
        bool valid = false;
        current_container().of_getlastvalue(parse_position(rest), disp, real, item, valid);
        m_out << "display: " << disp << '\n'
              << "sql: " << real << '\n'
              << "item: " << item << '\n'
              << "valid: " << (valid ? "true" : "false") << '\n';
    } else if (word == "panel-at") {
        // As the search window shows an item: every panel hidden, then this one shown.
        criteria::CriterionContainer& c = current_container();
        // panel() is given the parsed position, so "panel-at 2" shows the container's panel at
        // position 2.
        host::UserObject& panel = c.panel(parse_position(rest));
        c.of_setobjectnotvisible();
        panel.set_visible(true);
        m_panel = &panel;
    } else if (word == "open") {
        open_window(rest);
    } else if (word == "select") {
        auto& w = current_window();
        host::Control* list = w.find_control("lb_item");
        if (list == nullptr) throw LineError(w.name() + " has no item list");
        host::pick(*list, rest);
    } else if (word == "clickrow") {
        const auto [name, row] = split_word(rest);
        host::click_row(grid_named(name), parse_position(row));
    } else if (word == "dblclick") {
        const auto [name, row] = split_word(rest);
        host::double_click_row(grid_named(name), parse_position(row));
        // A record handed to the edit window: the lines that follow act on it.
        if (auto* edit = app::global::w_05_zginfo_edit_new.get(); edit && edit->retrievals() > 0)
            m_window = edit;
    } else if (word == "clickheader") {
        host::DataGrid& g = grid_named("dw_result");
        const auto i = g.engine().definition().column_index(rest);
        if (!i) throw LineError("dw_result has no column " + quoted(rest));
        // click_header is given the column's index plus one.
        host::click_header(g, static_cast<int>(*i) + 1);
    } else if (word == "resize") {
        const auto [w, h] = split_word(rest);
        host::resize(current_window(), static_cast<int>(parse_position(w)),
                     static_cast<int>(parse_position(h)));
    } else if (word == "geometry") {
        const host::Control& c = control_named(rest);
        m_out << "geometry: " << c.x() << ' ' << c.y() << ' ' << c.width() << ' ' << c.height()
              << '\n';
    } else if (word == "save") {
        const auto [file, format] = split_word(rest);
        if (file.empty() || format.empty()) throw LineError("save needs FILE and FORMAT");
        // Only queued here; the answer is used by the next save dialog.
        m_save_answers.push_back({std::string{file}, std::string{format}});
    } else if (word == "dump") {
        dump(rest);
    } else if (word == "activate") {
        activate(rest);
    } else if (word == "print-pdf") {
        print_pdf(rest);
    } else if (word == "print-setup" || word == "print-columns" || word == "print-paper") {
        print_setup(word, rest);
    } else if (word == "windows") {
        for (const host::Window* w : host::application().windows())
            m_out << "window: " << w->name() << '\n';
    } else if (word == "list") {
        // The control must be a ListControl; any other kind is refused.
        auto* list = dynamic_cast<host::ListControl*>(&control_named(rest));
        if (list == nullptr) throw LineError(quoted(rest) + " is not a list");
        for (const auto& item : list->items()) m_out << "entry: " << item << '\n';
    } else {
        throw LineError("unknown action " + quoted(word));
    }
}

void Session::create(std::string_view class_name, bool want_container) {
    auto object = criteria::create_object(class_name);
    auto* container = dynamic_cast<criteria::CriterionContainer*>(object.get());
    // The object must exist and be of the kind the keyword names: "panel X" fails when X is a
    // container, and the reverse.
    if (object == nullptr || (container != nullptr) != want_container) {
        throw LineError(std::string{"no "} + (want_container ? "container" : "panel") +
                        " class named " + quoted(class_name));
    }
    // The previous object goes first: a new bank panel reads the database afresh.
    m_window = nullptr;
    m_opened.clear();
    m_panel = nullptr;
    m_container = nullptr;
    m_object.reset();
    // The constructors run before the session takes ownership. If they throw, the new object is
    // destroyed and the session holds no object, since the old one is already gone.
    host::run_constructors(*object);
    m_object = std::move(object);
    m_container = container;
    // Only a panel is current at once; a container's panel is chosen later with "panel-at".
    m_panel = container != nullptr ? nullptr : m_object.get();
}

void Session::open_window(std::string_view class_name) {
    // The main frame window is opened first whenever it is not valid.
    if (!app::global::w_main.is_valid()) host::application().open(app::global::w_main);
    host::Window* w = windows::open_search_window(class_name);
    if (w == nullptr) throw LineError("no window class named " + quoted(class_name));
    // Erasing before appending keeps each window in m_opened once, at the end as the newest.
    std::erase(m_opened, w);
    m_opened.push_back(w);
    m_window = w;
}

// When m_window is still open it is used. Otherwise the newest window in m_opened that is still
// open is used, and failing that the last listed open window that is not a frame.
host::Window& Session::current_window() const {
    const auto open = host::application().windows();
    if (m_window != nullptr) {
        if (std::find(open.begin(), open.end(), m_window) != open.end()) return *m_window;
        // It closed: the one opened last that is still open takes over (never the frame).
        for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it) {
            if (std::find(open.begin(), open.end(), *it) != open.end()) return **it;
        }
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (dynamic_cast<host::FrameWindow*>(*it) == nullptr) return **it;
        }
    }
    // Also thrown when no window has been opened, activated or set yet.
    throw LineError("no window is open: use \"open w_05_search_jbxx\" first");
}

host::DataGrid& Session::grid_named(std::string_view name) const {
    // A missing control and a control that is not a grid both end in the same error.
    auto* g = dynamic_cast<host::DataGrid*>(current_window().find_control(name));
    if (g == nullptr) throw LineError(current_window().name() + " has no grid " + quoted(name));
    return *g;
}

// The first open window whose name matches exactly becomes current.
void Session::activate(std::string_view name) {
    for (host::Window* w : host::application().windows()) {
        if (w->name() == name) {
            m_window = w;
            return;
        }
    }
    throw LineError(quoted(name) + " is not open");
}

void Session::print_pdf(std::string_view file) {
    const auto* w = app::global::w_05_print_setup.get();
    if (w == nullptr || w->print_grid() == nullptr)
        throw LineError("no print set-up window with rows to print is open");
    if (file.empty()) throw LineError("print-pdf needs FILE");
    // A GUI application is ensured before the document is laid out with print_metrics.
    print::ensure_gui_application();
    const auto pages =
        print::export_pdf_headless(w->document(print::print_metrics()), std::string{file});
    if (!pages) throw LineError("the PDF was not written: " + pages.error);
    m_out << "pdf: " << file << ' ' << pages.pages << " pages\n";
}

void Session::print_setup(std::string_view word, std::string_view rest) {
    auto* w = app::global::w_05_print_setup.get();
    if (w == nullptr || w->print_grid() == nullptr)
        throw LineError("no print set-up window with rows to print is open");
    if (word == "print-setup") {
        if (rest == "fit") {
            w->set_arrangement(print::Arrangement::fit);
        } else if (rest == "split") {
            w->set_arrangement(print::Arrangement::split);
        } else {
            throw LineError("print-setup needs fit or split, not " + quoted(rest));
        }
    } else if (word == "print-paper") {
        const auto [paper, orientation] = split_word(rest);
        bool known = false;
        for (const auto p :
             {print::Paper::a4, print::Paper::a3, print::Paper::b5, print::Paper::letter}) {
            // Each paper's name from paper_name is compared exactly, so "a4" does not match if the
            // name is "A4".
            if (print::paper_name(p) == paper) {
                w->set_paper(p);
                known = true;
            }
        }
        if (!known) throw LineError("no paper named " + quoted(paper) + " (A4, A3, B5, Letter)");
        // The orientation may be left out, which leaves it unchanged.
        if (orientation == "landscape") {
            w->set_orientation(print::Orientation::landscape);
        } else if (orientation == "portrait") {
            w->set_orientation(print::Orientation::portrait);
        } else if (!orientation.empty()) {
            throw LineError("the orientation is landscape or portrait, not " + quoted(orientation));
        }
    } else if (!rest.empty()) {
        // print-columns all | CAPTION...: exactly those columns are printed.
        std::vector<std::string_view> wanted;
        // Runs of blanks give empty words, which are skipped: "Name  Age" gives {"Name", "Age"}.
        for (std::string_view r = rest; !r.empty();) {
            const auto [one, more] = split_word(r);
            if (!one.empty()) wanted.push_back(one);
            r = more;
        }
        const auto columns = w->columns();
        // Every wanted caption or name is checked before any change, so an unknown column leaves
        // the selection as it was.
        if (wanted.size() != 1 || wanted.front() != "all") {
            for (const auto c : wanted) {
                if (std::none_of(columns.begin(), columns.end(), [&](const auto& col) {
                        return col.caption == c || col.name == c;
                    }))
                    throw LineError("the list has no visible column " + quoted(c));
            }
        }
        // All columns are marked printed first, and then each one not wanted is unmarked. "all" on
        // its own keeps them all.
        w->print_all_columns();
        if (wanted.size() != 1 || wanted.front() != "all") {
            for (const auto& col : columns) {
                const bool keep = std::any_of(wanted.begin(), wanted.end(), [&](auto c) {
                    return col.caption == c || col.name == c;
                });
                if (!keep) w->set_printed(col.name, false);
            }
        }
    }
    // What is chosen now: the columns, and the sheets it takes.
    std::string printed;
    // This report is printed after every print-setup, print-paper and print-columns line. A bare
    // "print-columns" changes nothing and only reports.
    for (const auto& col : w->columns()) {
        if (!col.printed) continue;
        if (!printed.empty()) printed += ' ';
        printed += col.caption;
    }
    print::ensure_gui_application();
    const auto doc = w->document(print::print_metrics());
    const auto& setup = w->page_setup();
    m_out << "print: " << print::paper_name(setup.paper) << ' '
          << (setup.orientation == print::Orientation::landscape ? "landscape" : "portrait") << ' '
          << (w->arrangement() == print::Arrangement::fit ? "fit" : "split") << ", "
          << doc.page_count() << " sheets, " << doc.points() << " pt, columns " << printed << '\n';
}

void Session::dump(std::string_view what) {
    if (what == "w_05_zginfo_edit_new") {
        const auto* w = app::global::w_05_zginfo_edit_new.get();
        if (w == nullptr) throw LineError("w_05_zginfo_edit_new is not open");
        // field_control is dereferenced for each field name the window lists.
        for (const auto& f : w->fields())
            m_out << "field: " << f.name << '=' << w->field_control(f.name)->text() << '\n';
        return;
    }
    if (what == "history") {
        // 修改记录 of the record in the edit window, newest first.
        auto* w = app::global::w_05_zginfo_edit_new.get();
        if (w == nullptr) throw LineError("w_05_zginfo_edit_new is not open");
        // When wf_show_history returns false, nothing is printed and the line still succeeds.
        if (!w->wf_show_history()) return;
        for (const auto& e : w->history())
            m_out << "history: " << app::history::entry_line(e) << '\n';
        return;
    }
    host::DataGrid& g = grid_named(what);
    const host::grid::Grid& e = g.engine();
    if (what == "dw_item") {
        // dw_item rows are printed as the display text of columns 1 to 3 joined by '|'.
        for (long r = 1; r <= g.rowcount(); ++r) {
            m_out << "row: " << e.display_text(r, 1) << '|' << e.display_text(r, 2) << '|'
                  << e.display_text(r, 3) << '\n';
        }
        return;
    }
    // Any other grid is printed as a tab-separated header line from the screen columns (1-based,
    // hence c - 1), one line for each row, and a final line of summary texts.
    const auto columns = e.screen_columns();
    std::vector<std::string> cells;
    for (const int c : columns)
        cells.push_back(e.definition().columns[static_cast<std::size_t>(c - 1)].header.text);
    m_out << tab_joined(cells) << '\n';
    for (long r = 1; r <= g.rowcount(); ++r) {
        cells.clear();
        for (const int c : columns) cells.push_back(e.display_text(r, c));
        m_out << tab_joined(cells) << '\n';
    }
    cells.clear();
    for (std::size_t i = 0; i < e.definition().summary_texts.size(); ++i)
        cells.push_back(e.summary_text(i));
    m_out << tab_joined(cells) << '\n';
}

// A current window takes precedence. A search window yields the panel of its current item, and any
// other window is an error. Without a window, the panel from "panel" or "panel-at" is used.
host::UserObject& Session::current_panel() const {
    if (m_window != nullptr) {
        if (auto* sw = dynamic_cast<windows::SearchWindow*>(&current_window()))
            return sw->value().panel(sw->current_item());
        throw LineError(current_window().name() + " shows no criterion panel");
    }
    if (m_panel != nullptr) return *m_panel;
    if (m_container != nullptr) throw LineError("no panel chosen: use \"panel-at POSITION\" first");
    throw LineError("no panel: use \"panel CLASS\" first");
}

criteria::CriterionContainer& Session::current_container() const {
    if (m_container == nullptr) throw LineError("no container: use \"container CLASS\" first");
    return *m_container;
}

// With a window current, a control name is looked up on the window and then on the panel it shows.
// Otherwise it is looked up on the current panel only.
host::Control& Session::control_named(std::string_view name) const {
    if (m_window != nullptr) {
        // One of the window's own controls, else one of the panel it shows.
        host::Window& w = current_window();
        host::Control* c = w.find_control(name);
        if (c == nullptr && dynamic_cast<windows::SearchWindow*>(&w) != nullptr)
            c = current_panel().find_control(name);
        if (c == nullptr) throw LineError(w.name() + " has no control " + quoted(name));
        return *c;
    }
    host::UserObject& panel = current_panel();
    host::Control* c = panel.find_control(name);
    if (c == nullptr) {
        throw LineError(std::string{panel.class_name()} + " has no control " + quoted(name));
    }
    return *c;
}

}  // namespace cli
