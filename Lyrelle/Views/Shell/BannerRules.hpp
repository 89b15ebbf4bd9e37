#pragma once

#include "Views/Common/Tint.hpp"

#include <QString>
#include <optional>

namespace lyrelle {

// The status banner above the detail column: at most one row, the first that applies.
namespace BannerRules {

enum class Row { libraryFolderMissing, sessionExpired, offlineChosen, serverUnreachable };

struct Banner {
    QString symbol;
    Tint tint;
    QString text;
    QString buttonTitle; // empty: no button
};

std::optional<Row> row(bool libraryRootAvailable, bool sessionExpired, bool forcedOffline, bool isOnline);

Banner banner(Row row);

} // namespace BannerRules

} // namespace lyrelle
