#pragma once

// The headless commands of trq05: running a session script and making demo records. They need
// no display and no Qt.

#include <string>
#include <vector>

namespace cli {

// Whether the arguments ask for a headless command: "demo …", "--script FILE …" (unless a
// picture of the desktop is asked for too), "--help".
[[nodiscard]] bool is_headless_command(const std::vector<std::string>& args);
// Runs the command the arguments (without the program's name) ask for; the exit status.
int run_command(const std::vector<std::string>& args);
// The usage lines of the headless commands.
[[nodiscard]] const char* command_usage();

}  // namespace cli
