/*
 * Joins a relative path to the source root fixed at compile time.
 */
#include "ServerDouble/SourceTree.hpp"

namespace lyrelle::test {

std::filesystem::path sourcePath(std::string_view relative) {
    return std::filesystem::path(LYRELLE_SOURCE_DIR) / relative;
}

} // namespace lyrelle::test
