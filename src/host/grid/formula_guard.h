#pragma once

// Texts a spreadsheet would run as formulas. The CSV and text saves write such a text with an
// apostrophe before it, the usual mark of a text cell; the CSV for records also marks a text
// that itself begins with an apostrophe, so that reading the file back can drop exactly one.

#include <string>
#include <string_view>

namespace host::grid {

// Whether a spreadsheet opening the file would take `s` for a formula: it begins with one of
// the characters that start one (or, a tab or line break first, may be read so).
[[nodiscard]] inline bool opens_formula(std::string_view s) {
    if (s.empty()) return false;
    switch (s.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

// The text as stored, from the text as a CSV for records holds it.
inline void drop_formula_guard(std::string& text) {
    if (text.size() < 2 || text.front() != '\'') return;
    if (text[1] == '\'' || opens_formula(std::string_view{text}.substr(1))) text.erase(0, 1);
}

}  // namespace host::grid
