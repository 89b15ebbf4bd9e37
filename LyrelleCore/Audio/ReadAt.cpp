/*
 * Loops over positioned reads, which leave the descriptor's own file offset alone, so that reads
 * of one descriptor do not disturb each other's position.
 */
#include "Audio/ReadAt.hpp"

#include "Audio/SourceError.hpp"

#include <cerrno>
#include <unistd.h>

namespace lyrelle {

std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, std::size_t(count - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw SourceError::io(errno);
        }
        if (got == 0) {
            break;
        }
        // With `count` 10 at offset 100 and 4 bytes read, the next call asks for 6 bytes at 104.
        done += got;
    }
    return done;
}

} // namespace lyrelle
