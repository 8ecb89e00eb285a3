#pragma once

// The desktop speaks Chinese: its own texts come from the translation built into the program
// (translations/trq05_zh_CN.ts), and Qt's standard dialogs (file and print dialogs, the buttons
// of message boxes) from Qt's Chinese translation as the system installs it.

#include <QStringList>

namespace ui {

// Installs the program's and Qt's Chinese translations on the running application. Returns the
// translations that were found (for example "trq05_zh_CN", "qtbase_zh_CN"); a missing one leaves
// its texts as written in the code.
QStringList install_translations();

}  // namespace ui
