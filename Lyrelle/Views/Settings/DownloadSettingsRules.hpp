#pragma once

#include <QString>

// The texts and choices of the downloads settings page. Pure functions.
namespace lyrelle::DownloadSettingsRules {

// The simultaneous downloads one may choose: 1 to 8.
constexpr int fewestDownloads = 1;
constexpr int mostDownloads = 8;

// The picker's entry for the stored count, clamped into the choices (entry 0 is 1 download).
int concurrencyIndex(int stored);
// The streaming cache's maximum as "2.0 Go": one decimal after a point, whatever the locale.
QString cacheLimitText(double gigabytes);

} // namespace lyrelle::DownloadSettingsRules
