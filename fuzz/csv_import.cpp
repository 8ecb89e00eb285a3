// The import's CSV reader on any bytes: the file opens or is refused with a SourceError, every
// row is read to the end, and nothing crashes, leaks or hangs. The first byte picks the
// encoding the caller asks for (none: detected, UTF-8, GBK); the rest is the file, kept in
// memory (a memfd) so that nothing is written to disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "import/row_source.h"

namespace {

// The lowest free descriptor: the same after every run when the reader closes what it opens.
int lowest_free_fd() {
    const int fd = ::dup(0);
    if (fd >= 0) ::close(fd);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const int free_before = lowest_free_fd();
    std::optional<importing::Encoding> encoding;
    if (data[0] % 3 == 1) encoding = importing::Encoding::utf8;
    if (data[0] % 3 == 2) encoding = importing::Encoding::gbk;
    const int fd = memfd_create("fuzz_csv_import", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t written = 0;
    while (written < size - 1) {
        const ssize_t n = ::write(fd, data + 1 + written, size - 1 - written);
        if (n <= 0) std::abort();
        written += static_cast<std::size_t>(n);
    }
    try {
        const auto source = importing::open_csv("/proc/self/fd/" + std::to_string(fd), encoding);
        importing::SourceRow row;
        std::size_t last_line = 0;
        while (source->next(row)) {
            // Rows come in file order: a row never starts before the one read last.
            if (row.line < last_line) std::abort();
            last_line = row.line;
        }
        (void)source->fraction_read();
        (void)source->description();
    } catch (const importing::SourceError&) {
    }
    ::close(fd);
    if (lowest_free_fd() != free_before) std::abort();
    return 0;
}
