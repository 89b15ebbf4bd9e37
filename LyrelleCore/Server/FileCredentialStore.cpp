/*
 * Keeps a credential as JSON in one file. Loading reads the file whole before parsing it and
 * reports a failure as no credential, while saving lets its exceptions reach the caller.
 */
#include "Server/FileCredentialStore.hpp"

#ifdef LYRELLE_DEBUG_BUILD

#include "Base/FileDescriptor.hpp"
#include "Platform/SecretFile.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>

namespace lyrelle {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    std::string content;
    std::array<char, 4096> buffer;
    while (true) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count == 0) {
            return content;
        }
        if (count < 0) {
            // A signal interrupted the read before any byte arrived, so it is tried again. Any
            // other error discards what was read, so a partial file is not parsed.
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        content.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

} // namespace

std::optional<Credential> FileCredentialStore::load() const {
    const auto content = readFile(file_);
    if (!content) {
        return std::nullopt;
    }
    try {
        return Credential::fromJson(json::parse(*content));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void FileCredentialStore::save(const Credential& credential) {
    std::filesystem::create_directories(file_.parent_path());
    writeSecretFile(file_, credential.toJson().dump());
}

void FileCredentialStore::clear() noexcept {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving this noexcept function would terminate the program.
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

} // namespace lyrelle

#endif
