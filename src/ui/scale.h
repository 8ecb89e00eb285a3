#pragma once

// Layout units to pixels. One factor serves both directions, so shapes keep their proportions.

namespace ui {

class Scale {
  public:
    // The desktop's factor: a search window of 3662 × 2140 units becomes 1062 × 621 pixels, so
    // that with the frame's title, menu and status bars and the sheet's own title bar it fits a
    // 1366 × 768 screen. At this factor a one-line edit (76 units) is 22 pixels high, room for
    // a 9-point face.
    static constexpr double k_desktop_factor = 0.29;

    constexpr Scale() = default;
    explicit constexpr Scale(double px_per_unit) : m_factor{px_per_unit} {}

    [[nodiscard]] constexpr double factor() const { return m_factor; }
    // Rounded to the nearest pixel, halves away from zero.
    [[nodiscard]] int to_px(int units) const;
    // Rounded to the nearest unit, halves away from zero.
    [[nodiscard]] int to_units(int px) const;

  private:
    double m_factor = k_desktop_factor;
};

}  // namespace ui
