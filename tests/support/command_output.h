#pragma once

// What a shell command prints: the tests read the files the program writes back through
// programs the project did not write (pdftotext, pdfinfo, Python's csv module, openpyxl).

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace trq05_test {

// The command's standard output; its exit status in `status` when asked for.
inline std::string command_output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) *status = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(pipe);
    if (status != nullptr) *status = rc;
    return out;
}

// The same, line by line, without the line ends.
inline std::vector<std::string> command_lines(const std::string& command) {
    std::vector<std::string> lines;
    const std::string out = command_output(command);
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace trq05_test
