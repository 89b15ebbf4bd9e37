/*
 * Computes what an album page shows from the album record, its tracks and the live progress,
 * keeping no state of its own. The active tracks help decide the download state, and that state
 * then chooses the control's text and whether it can be clicked. Row numbers and placements run
 * parallel to the track list, one entry per track in the same order.
 */
#include "Views/Library/Albums/AlbumPageRules.hpp"

#include "Library/Format.hpp"

#include <QStringList>
#include <algorithm>
#include <set>

namespace lyrelle::AlbumPageRules {

namespace {

// Between a heading and the rows of the disc before it.
constexpr int headingGap = 14;

} // namespace

std::vector<Track> activeTracks(const std::vector<Track>& tracks, const LiveProgressMap& live) {
    std::vector<Track> active;
    for (const Track& track : tracks) {
        // The qualified lyrelle::DownloadState is a track's own state; unqualified, the name would
        // mean this namespace's enum for the whole album.
        if (live.contains(track.id) || track.downloadState == lyrelle::DownloadState::queued ||
            track.downloadState == lyrelle::DownloadState::downloading) {
            active.push_back(track);
        }
    }
    return active;
}

DownloadState downloadState(const Album& album, bool anyActive) {
    // Tested first, so a fully downloaded album is complete even if one of its tracks still counts
    // as active.
    if (album.isFullyDownloaded()) {
        return DownloadState::complete;
    }
    return anyActive ? DownloadState::inProgress : DownloadState::notDownloaded;
}

std::int64_t totalBytes(const std::vector<Track>& tracks) {
    std::int64_t total = 0;
    for (const Track& track : tracks) {
        total += track.sizeBytes;
    }
    return total;
}

// Tracks of 60, 30 and 10 bytes, the first downloaded and the second running with 15 received,
// give (60 + 15) / 100 = 0.75.
double downloadFraction(const std::vector<Track>& tracks, const LiveProgressMap& live) {
    const std::int64_t total = totalBytes(tracks);
    if (total < 1) {
        return 0;
    }
    std::int64_t here = 0;
    for (const Track& track : tracks) {
        // The stored state goes before the live entry, so a downloaded track that still has one is
        // counted once, at its full size.
        if (track.isDownloaded()) {
            here += track.sizeBytes;
        } else if (const auto entry = live.find(track.id); entry != live.end()) {
            here += entry->second.received;
        }
    }
    return double(here) / double(total);
}

// Discs 1, 1, 2 give "Disque 1" with no padding on the first row and "Disque 2" with a padding of
// 14 on the third. Headings follow changes between neighbouring rows, so the tracks should come
// grouped by disc; the order 1, 2, 1 would head disc 1 twice.
std::vector<TrackPlacement> placements(const std::string& albumArtistName, const std::vector<Track>& tracks) {
    std::set<std::int64_t> discs;
    for (const Track& track : tracks) {
        discs.insert(track.discNo);
    }
    const bool multiDisc = discs.size() > 1;
    std::vector<TrackPlacement> placed;
    placed.reserve(tracks.size());
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        const Track& track = tracks[index];
        TrackPlacement placement;
        if (multiDisc && (index == 0 || tracks[index - 1].discNo != track.discNo)) {
            placement.heading = QStringLiteral("Disque ") + QString::number(track.discNo);
            placement.headingTopPadding = index == 0 ? 0 : headingGap;
        }
        placement.showArtist = track.artistName != albumArtistName;
        placement.showDivider = index + 1 < tracks.size();
        placed.push_back(std::move(placement));
    }
    return placed;
}

// Track numbers 5, none, 7 become 5, 2, 7: the fallback is the position in the whole list, not
// within the disc.
std::vector<std::optional<qint64>> numbers(const std::vector<Track>& tracks) {
    std::vector<std::optional<qint64>> numbered;
    numbered.reserve(tracks.size());
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        numbered.emplace_back(tracks[index].trackNo.value_or(qint64(index) + 1));
    }
    return numbered;
}

// Only the parts present are joined, so an album without a genre starts with its year and no stray
// separator.
QString facts(const Album& album, std::size_t trackCount) {
    QStringList parts;
    if (album.genre) {
        parts.append(QString::fromStdString(*album.genre));
    }
    if (album.year) {
        parts.append(QString::number(*album.year));
    }
    parts.append(QString::number(trackCount) + QStringLiteral(" titres"));
    parts.append(QString::fromStdString(Format::longDuration(album.durationMs)));
    return parts.join(QStringLiteral(" · "));
}

// With 3 of 12 tracks here, the text ends in " · 3 sur 12 sur cet ordinateur"; with none, that
// part is left out.
QString footer(std::int64_t totalBytes, std::int64_t downloadedCount, std::size_t trackCount) {
    QString text = QStringLiteral("Taille des fichiers originaux : ") +
                   QString::fromStdString(Format::bytes(totalBytes));
    if (downloadedCount >= 1) {
        text += QStringLiteral(" · ") + QString::number(downloadedCount) + QStringLiteral(" sur ") +
                QString::number(trackCount) + QStringLiteral(" sur cet ordinateur");
    }
    return text;
}

// Being offline disables only the download itself; removing a complete album and cancelling a
// running download stay clickable.
Control control(DownloadState state, std::int64_t downloadedCount, std::size_t trackCount, bool online) {
    switch (state) {
    case DownloadState::complete:
        return {QStringLiteral("Téléchargé"), QStringLiteral("checkmark.circle.fill"),
                QStringLiteral("Cet album est sur cet ordinateur. Cliquez pour le supprimer."), true};
    case DownloadState::inProgress:
        return {QString::number(downloadedCount) + QStringLiteral("/") + QString::number(trackCount),
                {},
                QStringLiteral("Téléchargement en cours. Cliquez pour annuler ce qui reste."),
                true};
    case DownloadState::notDownloaded:
        break;
    }
    return {QStringLiteral("Télécharger l’album"), QStringLiteral("arrow.down.circle"),
            online ? QStringLiteral("Copier cet album sur cet ordinateur pour l’écouter sans connexion")
                   : QStringLiteral("Indisponible hors ligne"),
            online};
}

} // namespace lyrelle::AlbumPageRules
