/*
 * Joins two ids into one file name base, or gives none.
 */
#include "Storage/IdFileName.hpp"

#include "Base/FileSafeId.hpp"
#include "Library/PathGuard.hpp"

namespace lyrelle {

std::optional<std::string> idFileName(std::string_view first, std::string_view second) {
    if (first.empty() || second.empty()) {
        return std::nullopt;
    }
    std::string name = fileSafeId(first) + "." + fileSafeId(second);
    // Measured on the joined name, so two ids that each fit can still be refused together.
    if (name.size() > PathGuard::maxComponentBytes) {
        return std::nullopt;
    }
    return name;
}

} // namespace lyrelle
