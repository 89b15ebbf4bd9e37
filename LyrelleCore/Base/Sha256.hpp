#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace lyrelle {

// The SHA-256 of a file's whole contents as 64 lower-case hexadecimal characters. The file is read in
// 1 MiB pieces through one buffer, so memory stays flat for files of any size. Throws
// std::system_error with errno when the file cannot be opened or a read fails.
std::string sha256(const std::filesystem::path& file);

// The SHA-256 digest of bytes held in memory.
std::array<std::uint8_t, 32> sha256Digest(std::span<const std::uint8_t> bytes);

} // namespace lyrelle
