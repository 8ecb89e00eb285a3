/*
 * Opens the script path read-only, uses fstat to require a regular file of at most
 * k_max_script_bytes, and reads exactly st_size bytes into a string. Each failure leaves the
 * returned optional empty and writes a reason into `why`. After a successful open, the descriptor
 * is closed on every path.
 */
#include "cli/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {

std::optional<std::string> read_script_file(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot read the script " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct ::stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) != 0) {
        why = "cannot read the script " + path + ": " + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "the script " + path + " is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        why = "the script " + path + " is not an ordinary file";
    } else if (static_cast<std::size_t>(st.st_size) > k_max_script_bytes) {
        why = "the script " + path + " is larger than 16 MB";
    } else {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        // Reads are retried on EINTR. A zero-byte read (the file shrank after fstat) or an error
        // ends the loop early; got then falls short of st_size and the whole read fails.
        while (got < bytes.size()) {
            const ::ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got == bytes.size()) {
            text = std::move(bytes);
        } else {
            why = "cannot read the script " + path + ": " + std::strerror(errno);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace cli
