#pragma once

// The runtime's colour codes beside rgb (red + 256 green + 65536 blue): the system's own
// colours, which the front end takes from its palette, and "no background of its own".

#include <cstdint>

namespace host::colour_code {

inline constexpr std::int64_t white = 16777215;
inline constexpr std::int64_t window_text = 33554432;
inline constexpr std::int64_t button_face = 67108864;
inline constexpr std::int64_t transparent = 536870912;
inline constexpr std::int64_t window_background = 1073741824;

}  // namespace host::colour_code
