/*
 * Holds one descriptor from construction to destruction and passes each read its own offset, so
 * that reads do not depend on each other.
 */
#include "Audio/LocalFileSource.hpp"

#include "Audio/ReadAt.hpp"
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
        // Saved before close, which may overwrite errno. The descriptor must be closed here
        // because the destructor does not run when the constructor throws.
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
    return readAt(fd_, offset, buffer, count);
}

} // namespace lyrelle
