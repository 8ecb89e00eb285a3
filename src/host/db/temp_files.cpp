/*
 * Keeps a fixed table of up to sixteen file names that a signal handler can unlink without
 * allocating. add() claims a slot by moving it from free to filling, copies the name, then marks
 * it armed with a release store that pairs with the handler's acquire load. The first guard alive
 * installs the handler for SIGINT, SIGTERM and SIGHUP, but only over signals still at their
 * default action. The last guard to end puts the saved actions back. SignalsHeld blocks the same
 * signals on the calling thread, so a file can be created and then added with no signal falling in
 * between.
 */
#include "host/db/temp_files.h"

#include <pthread.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

namespace host {

namespace {

constexpr std::array<int, 3> k_signals{SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t k_slots = 16;
constexpr std::size_t k_name_size = 4096;

// A slot goes from free to filling in add(), from filling to armed once its name is written, and
// back to free in the guard's destructor; the handler unlinks only armed slots, so it never reads
// a half-copied name.
enum Slot : int { free_slot = 0, filling = 1, armed = 2 };

std::array<std::array<char, k_name_size>, k_slots> g_names{};
std::array<std::atomic<int>, k_slots> g_state{};

// The handlers are installed while at least one guard lives.
std::mutex g_install_mutex;
// Counts live guards under g_install_mutex; the handlers are installed when it rises from 0 and
// restored when it falls back to 0.
int g_guards = 0;
std::array<struct sigaction, k_signals.size()> g_previous{};
// Marks, by index into k_signals, the signals whose handler was installed here, so the destructor
// restores only those.
std::array<bool, k_signals.size()> g_installed{};

void on_signal(int sig) {
    for (std::size_t i = 0; i < k_slots; ++i) {
        if (g_state[i].load(std::memory_order_acquire) == armed) ::unlink(g_names[i].data());
    }
    // Then stop as the signal would have stopped the process without the handler.
    struct sigaction fallback {};
    // With sa_flags left at zero the signal stays blocked while the handler runs, so the raised
    // copy is delivered under SIG_DFL once the handler returns, and the process ends with that
    // signal's usual status.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    std::raise(sig);
}

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots lock-free");

}  // namespace

TemporaryFileGuard::TemporaryFileGuard(const std::vector<std::filesystem::path>& files) {
    {
        const std::lock_guard lock{g_install_mutex};
        if (g_guards++ == 0) {
            struct sigaction action {};
            action.sa_handler = on_signal;
            sigemptyset(&action.sa_mask);
            for (std::size_t i = 0; i < k_signals.size(); ++i) {
                // The handler is set only when the saved action is SIG_DFL, so an ignored signal,
                // or one another handler already takes, is left alone.
                g_installed[i] = sigaction(k_signals[i], nullptr, &g_previous[i]) == 0 &&
                                 g_previous[i].sa_handler == SIG_DFL &&
                                 sigaction(k_signals[i], &action, nullptr) == 0;
            }
        }
    }
    for (const auto& file : files) add(file);
}

void TemporaryFileGuard::add(const std::filesystem::path& file) {
    const std::string name = file.string();
    // The name must fit in 4096 bytes together with its terminating null; a name that is empty or
    // too long is not guarded, and neither is one that finds all 16 slots taken.
    if (name.empty() || name.size() >= k_name_size) return;
    for (std::size_t i = 0; i < k_slots; ++i) {
        int expected = free_slot;
        // The compare-exchange claims the slot, so two threads adding at once cannot fill the same
        // one.
        if (!g_state[i].compare_exchange_strong(expected, filling)) continue;
        std::memcpy(g_names[i].data(), name.c_str(), name.size() + 1);
        g_state[i].store(armed, std::memory_order_release);
        m_slots.push_back(static_cast<int>(i));
        return;
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : k_signals) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &m_previous);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

TemporaryFileGuard::~TemporaryFileGuard() {
    // The slots are freed before the handler may be removed, so from here on a signal no longer
    // unlinks this guard's files.
    for (const int i : m_slots) g_state[static_cast<std::size_t>(i)].store(free_slot);
    const std::lock_guard lock{g_install_mutex};
    if (--g_guards == 0) {
        for (std::size_t i = 0; i < k_signals.size(); ++i) {
            if (g_installed[i]) sigaction(k_signals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
}

// Example: with err 0 and 100 KiB available (f_bavail times f_frsize), which is under the 256 KiB
// threshold, the result is true. If statvfs fails the result is false. An empty folder is measured
// as the current directory.
bool out_of_room(const std::filesystem::path& folder, int err) {
    if (err == ENOSPC || err == EDQUOT) return true;
    struct statvfs vfs {};
    const std::string name = folder.empty() ? std::string{"."} : folder.string();
    if (::statvfs(name.c_str(), &vfs) != 0) return false;
    constexpr unsigned long long k_almost_none = 256 * 1024;
    return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < k_almost_none;
}

}  // namespace host
