#pragma once

// Temporary files a program writes beside their target (a save, an export, a database being
// built) are removed by their owner when the work fails. While a TemporaryFileGuard lives they
// are also removed when SIGINT, SIGTERM or SIGHUP stops the process, which then stops as the
// signal would have stopped it. The handler only calls unlink, sigaction and raise, which are
// safe in a signal handler; the names are prepared beforehand. A signal the process ignores
// (nohup) stays ignored. Guards may overlap, up to 16 names at once; a name beyond that, or
// longer than 4 KB, is left to its owner.

#include <csignal>
#include <filesystem>
#include <vector>

namespace host {

class TemporaryFileGuard {
  public:
    explicit TemporaryFileGuard(const std::vector<std::filesystem::path>& files);
    ~TemporaryFileGuard();
    // Guards one more file (a name made up when the file was created: create it while the
    // signals are held, so that no signal falls between its creation and this).
    void add(const std::filesystem::path& file);
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  private:
    std::vector<int> m_slots;
};

// Holds SIGINT, SIGTERM and SIGHUP back while it lives; one that comes meanwhile is delivered
// when it ends.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t m_previous{};
};

// Whether a write into `folder` failed for want of room: the error (errno) says so, or the file
// system has next to no space left for this user. Libraries that lose errno on the way (a zip
// writer, a PDF writer) are judged by the space left.
[[nodiscard]] bool out_of_room(const std::filesystem::path& folder, int err = 0);

}  // namespace host
