#pragma once

// The host application's windows that the search windows use: the frame, the record edit
// window and the print set-up window, with the window variables through which the search
// windows find them open or not.

#include "app/w_05_print_setup.h"
#include "app/w_05_zginfo_edit_new.h"
#include "host/window.h"

#include <string>
#include <utility>
#include <vector>

namespace app {

// The application's frame: the search, edit and print windows open as its sheets.
class w_main final : public host::FrameWindow {
  public:
    w_main();
};

// The window variables: each refers to its window while it is open.
namespace global {
inline host::WindowRef<app::w_main> w_main;
inline host::WindowRef<app::w_05_zginfo_edit_new> w_05_zginfo_edit_new;
inline host::WindowRef<app::w_05_print_setup> w_05_print_setup;
}  // namespace global

// Opens the record edit window on the record numbered `record` as a sheet of the application's
// frame (as a double-click in a search grid does) and types `changes` (column, text) into its
// fields, so that a draft of unsaved changes kept from an earlier run stands as it was typed.
// Returns the window; nullptr when the frame is not open, the record is not found, or a field
// refused its text (nothing is written to the database either way).
w_05_zginfo_edit_new* reopen_with_changes(
    const std::string& record, const std::vector<std::pair<std::string, std::string>>& changes);

}  // namespace app
