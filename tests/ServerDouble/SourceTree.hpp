#pragma once

#include <filesystem>
#include <string_view>

namespace lyrelle::test {

// A file or folder of the project's sources, named from their root ("tests/Fixtures/Wire").
std::filesystem::path sourcePath(std::string_view relative);

} // namespace lyrelle::test
