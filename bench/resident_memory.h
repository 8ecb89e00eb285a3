#pragma once

// The resident memory of the benchmark's own process, as the kernel counts it.

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace bench {

// The resident memory now, in bytes.
inline std::size_t resident_bytes() {
    std::ifstream in("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    in >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Starts the kernel's high-water mark of resident memory afresh (as ps sees it now).
inline void reset_peak_resident() {
    std::ofstream{"/proc/self/clear_refs"} << "5";
}

// The kernel's high-water mark of resident memory, in bytes: exact, not sampled.
inline std::size_t peak_resident() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

}  // namespace bench
