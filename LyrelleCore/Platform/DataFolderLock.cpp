#include "Platform/DataFolderLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>

namespace lyrelle {

std::optional<DataFolderLock> DataFolderLock::acquire(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / fileName;
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
        throw std::system_error(errno, std::generic_category(), "open " + path.string());
    }
    // flock's lock belongs to this open file: a child process inherits nothing (O_CLOEXEC), and
    // closing the file, or the end of the process, lets it go.
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "flock " + path.string());
        }
    }
    return DataFolderLock(std::move(file));
}

} // namespace lyrelle
