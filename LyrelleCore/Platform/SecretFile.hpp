#pragma once

#include "Base/FileDescriptor.hpp"

#include <filesystem>
#include <string_view>

namespace lyrelle {

// Files that hold secrets: readable and writable by their owner only, from the moment they exist.

// Creates `path`, which must not exist, with mode 0600 whatever the umask. Throws std::system_error.
FileDescriptor createSecretFile(const std::filesystem::path& path);

// Replaces `path` with `bytes` atomically: a secret temporary file beside it is written, synced and
// renamed over it, so that a reader sees the old or the new content. The folder must exist. Throws
// std::system_error and then leaves no temporary file behind.
void writeSecretFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace lyrelle
