#pragma once

#include <cstddef>

namespace host {

// The length of the UTF-8 sequence a lead byte begins: 1 for ASCII and for a byte that begins
// no sequence, else 2 to 4. Whether the bytes that follow belong to it is for the caller.
[[nodiscard]] constexpr std::size_t utf8_sequence_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace host
