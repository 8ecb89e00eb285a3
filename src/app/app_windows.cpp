/*
 * Builds the application's frame window and reopens the record edit window with a kept draft typed
 * back into it. The edit window is found, or opened, through its global window variable and filled
 * from the database; each change is then typed into its field, and any step that fails stops the
 * work and returns nullptr.
 */
#include "app/app_windows.h"

#include "app/globals.h"
#include "host/errors.h"
#include "host/user_actions.h"

namespace app {

w_main::w_main() : host::FrameWindow("w_main") {
    set_title("住房补贴管理");
}

w_05_zginfo_edit_new* reopen_with_changes(
    const std::string& record, const std::vector<std::pair<std::string, std::string>>& changes) {
    app::w_main* frame = global::w_main.get();
    if (frame == nullptr) return nullptr;
    auto& var = global::w_05_zginfo_edit_new;
    if (!var.is_valid()) {
        host::application().open_sheet(var, *frame, gi_openwindowpos, host::Arrangement::layered);
        if (!var.is_valid()) return nullptr;
    }
    if (var->wf_retrievedata(record) != 1) return nullptr;
    for (const auto& [column, text] : changes) {
        host::SingleLineEdit* field = var->field_control(column);
        if (field == nullptr || !field->usable()) return nullptr;
        try {
            host::type_and_leave(*field, text);
        } catch (const host::ActionRefused&) {
            return nullptr;
        }
        // After a field is left the window may no longer be open, so the variable is checked again
        // after every change, before the next field is touched.
        if (!var.is_valid()) return nullptr;
    }
    return var.get();
}

}  // namespace app
