#include "Audio/LocalFileSource.hpp"

#include "Audio/SourceError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrelle {

LocalFileSource::LocalFileSource(std::filesystem::path path) : path_(std::move(path)) {
    // O_CLOEXEC: programs this process starts must not inherit the descriptor.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw SourceError::io(errno);
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        ::close(fd_);
        throw SourceError::io(error);
    }
    length_ = status.st_size;
}

LocalFileSource::~LocalFileSource() {
    ::close(fd_);
}

std::int64_t LocalFileSource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    if (count < 1) {
        return 0;
    }
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, buffer + done, std::size_t(count - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw SourceError::io(errno);
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

} // namespace lyrelle
