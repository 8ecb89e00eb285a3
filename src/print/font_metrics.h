#pragma once

// The widths of printed text, for laying out a page without a paint device. The print font is
// drawn from one reference size scaled to the size wanted, without kerning, so one advance a
// character, at 1 point, gives the width of any text at any size on any device: the sum of its
// characters' advances times the size. render.h gives the print font's; tests may give their
// own.

#include <string_view>

namespace print {

class FontMetrics {
  public:
    virtual ~FontMetrics() = default;
    // The advance of one character of the print font at 1 point, in millimetres.
    [[nodiscard]] virtual double advance(char32_t c, bool bold) const = 0;
};

// The next character of UTF-8 text at `i`, which moves past it. A malformed byte reads as
// U+FFFD and is passed over alone.
[[nodiscard]] char32_t next_char(std::string_view s, std::size_t& i);

// The width of UTF-8 text on one line at `points`, in millimetres.
[[nodiscard]] double text_width(const FontMetrics& m, std::string_view text, double points,
                                bool bold = false);

}  // namespace print
