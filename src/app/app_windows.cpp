#include "app/app_windows.h"

namespace app {

w_main::w_main() : host::FrameWindow("w_main") {
    set_title("住房补贴管理");
}

}  // namespace app
