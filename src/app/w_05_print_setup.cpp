#include "app/w_05_print_setup.h"

namespace app {

w_05_print_setup::w_05_print_setup() : host::Window("w_05_print_setup") {
    set_title("打印设置");
}

void w_05_print_setup::wf_setprintdata(host::DataGrid& adw) {
    ++m_handovers;
    m_grid = &adw;
    m_subscription = adw.subscribe(*this);
}

void w_05_print_setup::destroyed(host::Control& c) {
    if (&c == m_grid) m_grid = nullptr;
}

}  // namespace app
