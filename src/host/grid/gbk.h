#pragma once

// UTF-8 to GBK (code page 936), through a table of every character of the Basic Multilingual
// Plane that iconv fills once per process. Used for GBK sort keys and GBK files.

#include <cstddef>
#include <string>
#include <string_view>

namespace host::grid {

// Appends the GBK bytes of `utf8` to `out`. Returns false, and stops, at the first character
// that GBK cannot write (or at bytes that are no UTF-8); `out` then holds what was converted.
bool append_gbk(std::string& out, std::string_view utf8);
// The same for sorting: a character GBK cannot write becomes 0xFF 0xFF (after every other).
void append_gbk_sort_key(std::string& out, std::string_view utf8);

}  // namespace host::grid
