// The session-script reader on any text: every line is carried out or reported as
// "error: line N: ...", and nothing crashes, leaks or hangs. No database is connected, so the
// panels that read one fail their line. Lines that could open a window or write a file
// (open, dblclick, save, print-pdf) are dropped before the run: with no window open, every
// other window action fails its line too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/session.h"

namespace {

// An output that forgets what it is given.
class NullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

bool dropped(std::string_view line) {
    // Over-eager on purpose: a byte-order mark or blanks before the word are skipped as well.
    while (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::array<std::string_view, 4> words{"open", "dblclick", "save", "print-pdf"};
    for (const std::string_view w : words) {
        if (line.starts_with(w)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input{reinterpret_cast<const char*>(data), size};
    std::string script;
    script.reserve(size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        // A dropped line stays as an empty one, so the others keep their numbers.
        if (!dropped(line)) script.append(line);
        script.push_back('\n');
        start = end + 1;
    }
    NullBuffer nothing;
    std::ostream out{&nothing};
    std::istringstream in{script};
    cli::Session session{out};
    (void)session.run(in);
    return 0;
}
