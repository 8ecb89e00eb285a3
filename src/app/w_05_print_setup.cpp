#include "app/w_05_print_setup.h"

#include "host/errors.h"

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

std::string w_05_print_setup::print_title() const {
    if (m_grid == nullptr) return title();
    const auto* w = dynamic_cast<const host::Window*>(&m_grid->top());
    return w != nullptr ? w->title() : title();
}

print::PrintDocument w_05_print_setup::document() const {
    if (m_grid == nullptr || !m_grid->has_dataobject())
        throw host::RuntimeError("Null object reference: no grid was handed over to print");
    return print::PrintDocument{m_grid->engine(), print_title(), print::today(), m_setup};
}

}  // namespace app
