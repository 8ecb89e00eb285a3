/*
 * Both directions round with std::lround: 76 units at 0.29 give 22.04, so 22 px, and 22 px give
 * 75.86, so 76 units.
 */
#include "ui/scale.h"

#include <cmath>

namespace ui {

int Scale::to_px(int units) const {
    return static_cast<int>(std::lround(static_cast<double>(units) * m_factor));
}

int Scale::to_units(int px) const {
    return static_cast<int>(std::lround(static_cast<double>(px) / m_factor));
}

}  // namespace ui
