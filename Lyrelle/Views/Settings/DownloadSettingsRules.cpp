#include "Views/Settings/DownloadSettingsRules.hpp"

#include <algorithm>

namespace lyrelle::DownloadSettingsRules {

int concurrencyIndex(int stored) {
    return std::clamp(stored, fewestDownloads, mostDownloads) - fewestDownloads;
}

QString cacheLimitText(double gigabytes) {
    // QString::number never reads the locale, where printf would write "2,0" under fr_FR.
    return QString::number(gigabytes, 'f', 1) + QStringLiteral(" Go");
}

} // namespace lyrelle::DownloadSettingsRules
