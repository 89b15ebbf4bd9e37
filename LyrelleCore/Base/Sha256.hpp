#pragma once

#include <filesystem>
#include <string>

namespace lyrelle {

// The SHA-256 of a file's whole contents as 64 lower-case hexadecimal characters. The file is read in
// 1 MiB pieces through one buffer, so memory stays flat for files of any size. Throws
// std::system_error with errno when the file cannot be opened or a read fails.
std::string sha256(const std::filesystem::path& file);

} // namespace lyrelle
