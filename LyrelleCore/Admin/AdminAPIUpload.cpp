#include "Admin/AdminAPI.hpp"
#include "Base/FileDescriptor.hpp"
#include "Base/SystemError.hpp"
#include "Server/TransportError.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unicode/unistr.h>
#include <unistd.h>

namespace lyrelle {
namespace {

// The answer that starts an upload: its id, and the chunk size the server would like.
struct Created {
    std::string id;
    std::int64_t chunkBytes = 0;

    static Created fromJson(const Json& value) {
        Created created{json::required<std::string>(value, "id"),
                        json::required<std::int64_t>(value, "chunkBytes")};
        if (created.id.empty()) {
            // Every later request names the upload by this id.
            throw JsonError("id", "empty upload id");
        }
        return created;
    }
};

// The file's name as JSON text: a Linux name may hold bytes that are not UTF-8, which JSON cannot
// carry; they become U+FFFD.
std::string sendableName(const std::filesystem::path& file) {
    std::string name;
    icu::UnicodeString::fromUTF8(file.filename().string()).toUTF8String(name);
    return name;
}

std::int64_t measuredSize(const std::filesystem::path& file) {
    struct stat attributes {};
    if (::stat(file.c_str(), &attributes) != 0) {
        throwLastError("cannot read the attributes of the file to upload");
    }
    if (!S_ISREG(attributes.st_mode)) {
        // A folder would fail only after the server made its record, and a pipe would block the open.
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "not a regular file");
    }
    return static_cast<std::int64_t>(attributes.st_size);
}

// Up to `length` bytes of `fd` from `offset`; fewer only at the end of the file.
std::string readChunk(int fd, std::int64_t offset, std::size_t length) {
    std::string chunk(length, '\0');
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got =
            ::pread(fd, chunk.data() + filled, length - filled, static_cast<off_t>(offset) + filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwLastError("cannot read the file to upload");
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    chunk.resize(filled);
    return chunk;
}

// The server's count as the offset to resume from; none when it cannot be one (negative, not
// finite, or beyond a 64-bit offset).
std::optional<std::int64_t> resumeOffset(double receivedBytes) {
    if (!std::isfinite(receivedBytes) || receivedBytes < 0 || receivedBytes >= 0x1p63) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(receivedBytes));
}

} // namespace

ServerUpload AdminAPI::upload(const std::filesystem::path& file, const Progress& progress,
                              std::stop_token stop, const UploadOptions& options) const {
    const std::int64_t size = measuredSize(file);
    const auto created = api_.send<Created>(
        "POST", "admin/uploads", Json{{"filename", sendableName(file)}, {"size", size}}, {}, true, stop);
    const auto chunkLength =
        static_cast<std::size_t>(std::clamp(created.chunkBytes, minChunkBytes, maxChunkBytes));
    const std::string chunkPath = pathOf("admin/uploads", created.id);

    // Closed on every way out; the server's record stays whatever happens.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        throwLastError("cannot open the file to upload");
    }

    std::int64_t offset = 0;
    int failures = 0;
    while (size > 0) {
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        std::string chunk = readChunk(fd.get(), offset, chunkLength);
        if (chunk.empty()) {
            break; // the file ended before its measured size
        }
        const auto sent = static_cast<std::int64_t>(chunk.size());
        std::exception_ptr failure;
        try {
            api_.upload("PATCH", chunkPath, {{"offset", std::to_string(offset)}}, std::move(chunk),
                        options.chunkTimeout, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            offset += sent;
            failures = 0;
            if (progress) {
                progress(offset, size);
            }
            if (offset >= size) {
                break;
            }
            continue;
        }

        ++failures;
        if (failures >= maxChunkFailures || isCancellation(failure)) {
            std::rethrow_exception(failure);
        }
        if (APIClient::isOffline(failure) && !options.sleeper->sleep(std::chrono::seconds(failures), stop)) {
            throw CancelledError();
        }
        // Ask the server what it holds: the chunk may have arrived although its answer did not.
        const ServerUpload state = uploadStatus(created.id, stop);
        if (state.status == "uploading") {
            const auto resume = resumeOffset(state.receivedBytes);
            if (!resume) {
                std::rethrow_exception(failure);
            }
            if (*resume >= size) {
                break;
            }
            offset = *resume;
        } else if (!(state.receivedBytes >= static_cast<double>(size))) {
            std::rethrow_exception(failure);
        } else {
            break;
        }
    }

    while (true) {
        ServerUpload state = uploadStatus(created.id, stop);
        if (state.isTerminal()) {
            return state;
        }
        if (!options.sleeper->sleep(pollInterval, stop)) {
            throw CancelledError();
        }
    }
}

} // namespace lyrelle
