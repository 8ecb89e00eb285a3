#pragma once

// The host application's windows that the search windows use: the frame, the record edit
// window and the print set-up window, with the window variables through which the search
// windows find them open or not.

#include <optional>
#include <string>
#include <vector>

#include "host/control.h"
#include "host/datagrid.h"
#include "host/db/connection.h"
#include "host/window.h"

namespace app {

// The application's frame: the search, edit and print windows open as its sheets.
class w_main final : public host::FrameWindow {
  public:
    w_main();
};

// The record edit window. wf_retrievedata loads one record of t_05_baseinfo_old by its record
// number (a bound parameter, never pasted into the statement) and holds every column of it.
class w_05_zginfo_edit_new final : public host::Window {
  public:
    w_05_zginfo_edit_new();

    struct Field {
        std::string name;  // the column
        host::db::Value value;
    };

    // Loads the record numbered `as_zgbh`. 1 when it was found, 0 when no record has that
    // number (the fields are then empty), -1 when the database failed (the person is told).
    int wf_retrievedata(const std::string& as_zgbh);

    [[nodiscard]] const std::string& record_number() const { return m_record; }
    [[nodiscard]] const std::vector<Field>& fields() const { return m_fields; }
    // How many times a record number was handed over.
    [[nodiscard]] int retrievals() const { return m_retrievals; }

  private:
    std::string m_record;
    std::vector<Field> m_fields;
    int m_retrievals = 0;
};

// The print set-up window. wf_setprintdata takes the grid whose rows are to be printed; the
// grid stays its owner's, and when it goes away the window has nothing to print.
class w_05_print_setup final : public host::Window, private host::Observer {
  public:
    w_05_print_setup();

    void wf_setprintdata(host::DataGrid& adw);

    // The grid to print, nullptr when none was handed over or it has gone.
    [[nodiscard]] host::DataGrid* print_grid() const { return m_grid; }
    // How many times a grid was handed over.
    [[nodiscard]] int handovers() const { return m_handovers; }

  private:
    void destroyed(host::Control& c) override;

    host::DataGrid* m_grid = nullptr;
    host::Subscription m_subscription;
    int m_handovers = 0;
};

// The window variables: each refers to its window while it is open.
namespace global {
inline host::WindowRef<app::w_main> w_main;
inline host::WindowRef<app::w_05_zginfo_edit_new> w_05_zginfo_edit_new;
inline host::WindowRef<app::w_05_print_setup> w_05_print_setup;
}  // namespace global

// Text of a value as the edit window and the runner show it: a decimal with all its places, a
// date as YYYY-MM-DD, null as "".
[[nodiscard]] std::string value_text(const host::db::Value& v);

}  // namespace app
