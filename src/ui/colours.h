#pragma once

// Colours of the runtime on the screen. The runtime writes a colour as red + 256 green + 65536
// blue, and a few larger codes for the system's own colours.

#include <cstdint>
#include <optional>

#include <QColor>

#include "host/control.h"
#include "host/grid/colour_codes.h"

namespace ui {

// The colour to paint; nothing for a null colour, for transparent, and for a code the runtime
// does not know, so that what lies behind shows through. The system colours come from the
// application's palette.
[[nodiscard]] std::optional<QColor> to_qcolor(const host::Colour& c);

}  // namespace ui
