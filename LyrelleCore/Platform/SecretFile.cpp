#include "Platform/SecretFile.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/SystemError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace lyrelle {

FileDescriptor createSecretFile(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file) {
        throwLastError("creating a secret file");
    }
    // The umask may have taken bits away from the mode asked for; the mode is exact before any byte.
    if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        throwLastError("setting a secret file's mode");
    }
    return file;
}

void writeSecretFile(const std::filesystem::path& path, std::string_view bytes) {
    writeFileAtomically(path, bytes, createSecretFile);
}

} // namespace lyrelle
