// The edit masks on any pattern and any typing: the input is the mask's pattern, a NUL, and
// what a person types. The content a mask lets through never holds more than was typed plus
// the mask's own characters, and reading it as a date either gives a real date or nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/edit_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in{reinterpret_cast<const char*>(data), size};
    const std::size_t cut = in.find('\0');
    const std::string_view pattern = in.substr(0, cut);
    const std::string_view typed = cut == std::string_view::npos ? "" : in.substr(cut + 1);

    (void)host::utf8_chars(in);
    const host::Mask mask{std::string{pattern}};
    const std::string content = mask.accept(typed);
    if (content.size() > typed.size() + pattern.size()) std::abort();
    if (const auto d = mask.date_of(content); d && !d->ok()) std::abort();
    // What the field shows, typed again, is still acceptable.
    (void)mask.accept(content);
    return 0;
}
