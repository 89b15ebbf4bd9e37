/*
 * Works out what the storage page writes and allows from figures handed to it, and where a moved
 * library goes. Apart from moveDestination, which reads the disk, each result depends on the
 * arguments alone.
 */
#include "Views/Settings/StorageSettingsRules.hpp"

#include "Views/Common/ByteCountText.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace lyrelle::StorageSettingsRules {
namespace fs = std::filesystem;

fs::path moveDestination(const fs::path& chosen) {
    std::error_code error;
    // Stops at the first entry that counts. The error_code forms do not throw on a listing
    // failure: the loop ends and the chosen folder itself is returned.
    for (fs::directory_iterator entry(chosen, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename() != ".DS_Store") {
            return chosen / "Lyrelle";
        }
    }
    return chosen;
}

QString progressText(double progress) {
    // The margin keeps a share such as 0.29, stored a hair below, from reading 28.
    const double percent = std::floor(std::clamp(progress, 0.0, 1.0) * 100 + 1e-9);
    return QStringLiteral("Déplacement… ") + QString::number(int(percent)) + QStringLiteral(" %");
}

std::vector<Row> libraryRows(const LibraryStats& stats, const StorageUsage& usage) {
    std::vector<Row> rows{
        {QStringLiteral("downloadedTracks"), QStringLiteral("Titres téléchargés"),
         QString::number(stats.downloadedTracks) + " (" + QString::number(stats.downloadedAlbums) +
             " albums)"},
        {QStringLiteral("usedSpace"), QStringLiteral("Espace utilisé"), byteCountText(usage.downloadedBytes)},
    };
    // The row is left out rather than shown as zero, so the row count varies between three and
    // four.
    if (usage.partialBytes >= 1) {
        rows.push_back({QStringLiteral("partialSpace"), QStringLiteral("Téléchargements en cours"),
                        byteCountText(usage.partialBytes)});
    }
    QString free = byteCountText(usage.freeBytes);
    if (!usage.volumeName.empty()) {
        free += QStringLiteral(" sur « ") + QString::fromStdString(usage.volumeName) + QStringLiteral(" »");
    }
    rows.push_back({QStringLiteral("freeSpace"), QStringLiteral("Espace libre"), free});
    return rows;
}

QString clusterText(const LibraryStats& stats) {
    return QString::number(stats.tracks) + QStringLiteral(" titres · ") + byteCountText(stats.totalBytes);
}

bool artworkClearable(const StorageUsage& usage, bool online) {
    // Offline the answer is no, whatever the size.
    return online && usage.artworkBytes > 0;
}

} // namespace lyrelle::StorageSettingsRules
