#pragma once

// The host application's windows that the search windows use: the frame, the record edit
// window and the print set-up window, with the window variables through which the search
// windows find them open or not.

#include "app/w_05_print_setup.h"
#include "app/w_05_zginfo_edit_new.h"
#include "host/window.h"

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

}  // namespace app
