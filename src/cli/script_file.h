#pragma once

#include <optional>
#include <string>

namespace cli {

// Reads a session script whole. A script is a regular file of at most k_max_script_bytes; a
// folder, a device such as /dev/zero, or a file that cannot be read gives nothing and a reason
// in `why`, so that neither front end runs an empty session and calls it a success.
inline constexpr std::size_t k_max_script_bytes = 16 * 1024 * 1024;
std::optional<std::string> read_script_file(const std::string& path, std::string& why);

}  // namespace cli
