#pragma once

#include "Base/FileDescriptor.hpp"

#include <filesystem>
#include <string_view>

namespace lyrelle {

// Creates `path`, which must not exist, open for writing; throws std::system_error.
using FileCreator = FileDescriptor (*)(const std::filesystem::path& path);

// An ordinary file: mode 0666 less the umask.
FileDescriptor createFile(const std::filesystem::path& path);

// Replaces `path` with `bytes` atomically: a temporary file made by `create` beside it is written,
// synced and renamed over it, then the folder is synced, so that a reader (or the disk after a crash)
// holds the old or the new content. The folder must exist. Throws std::system_error and then leaves
// no temporary file behind.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileCreator create = createFile);

} // namespace lyrelle
