/*
 * Turns a runtime colour number into a Qt colour: plain values unpack into red, green and blue
 * bytes, and a few larger codes map to palette roles.
 */
#include "ui/colours.h"

#include <QGuiApplication>
#include <QPalette>

namespace ui {

std::optional<QColor> to_qcolor(const host::Colour& c) {
    if (!c) return std::nullopt;
    const std::int64_t v = *c;
    // Low byte is red, then green, then blue; 65280 gives (0, 255, 0).
    if (v >= 0 && v <= 0xFFFFFF) {
        return QColor{static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                      static_cast<int>((v >> 16) & 0xFF)};
    }
    const QPalette palette = QGuiApplication::palette();
    switch (v) {
        case host::colour_code::window_text:
            return palette.color(QPalette::WindowText);
        case host::colour_code::button_face:
            return palette.color(QPalette::Button);
        case host::colour_code::window_background:
            return palette.color(QPalette::Base);
        // Negatives and unknown codes give nothing.
        default:
            return std::nullopt;
    }
}

}  // namespace ui
