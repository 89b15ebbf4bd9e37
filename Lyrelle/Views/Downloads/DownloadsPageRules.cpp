/*
 * Decides what the downloads page says around its list, and when: summary figures, status notice,
 * toolbar button, and the texts for keeping the library or deleting downloads. These are stateless
 * functions over plain values; DownloadsPageVM calls them with what its last load read and the
 * app's current state.
 */
#include "Views/Downloads/DownloadsPageRules.hpp"

#include "Views/Common/ByteCountText.hpp"

namespace lyrelle::DownloadsPageRules {

std::vector<Figure> figures(const LibraryStats& stats, const std::optional<StorageUsage>& usage,
                            double bytesPerSecond) {
    std::vector<Figure> made{
        {QString::number(stats.downloadedTracks), QStringLiteral("titres sur cet ordinateur")},
        {QString::number(stats.downloadedAlbums), QStringLiteral("albums")},
        {byteCountText(stats.downloadedBytes), QStringLiteral("utilisés")},
    };
    // Without a known usage the free space is left out rather than shown as zero, and a volume
    // without a name drops the "sur" part.
    if (usage) {
        made.push_back({byteCountText(usage->freeBytes),
                        usage->volumeName.empty()
                            ? QStringLiteral("libres")
                            : "libres sur " + QString::fromStdString(usage->volumeName)});
    }
    // The bound is strict: 1000 adds no figure, 1001 does.
    if (bytesPerSecond > 1000) {
        made.push_back({byteCountText(std::int64_t(bytesPerSecond)) + "/s", QStringLiteral("débit actuel")});
    }
    return made;
}

// With 1200 tracks, 1199 downloaded still allows it and 1200 does not; an empty library has
// nothing to fetch.
bool canKeepLibrary(bool online, const LibraryStats& stats) {
    return online && stats.tracks != 0 && stats.downloadedTracks < stats.tracks;
}

// A pause hides the offline notice, since downloads would not resume by themselves on
// reconnection. Being offline with nothing queued gives no notice.
Notice notice(bool downloadsPaused, bool online, bool anyQueued) {
    if (downloadsPaused) {
        return {QStringLiteral("Téléchargements en pause"), QStringLiteral("pause.circle"), Tint::orange};
    }
    if (!online && anyQueued) {
        return {QStringLiteral("Reprise automatique au retour du cluster"), QStringLiteral("icloud.slash"),
                Tint::secondary};
    }
    return {};
}

ToolbarButton toolbarButton(bool anyRunningOrWaiting, bool downloadsPaused) {
    if (!anyRunningOrWaiting) {
        return {};
    }
    return downloadsPaused
               ? ToolbarButton{true, QStringLiteral("Reprendre"), QStringLiteral("play.fill")}
               : ToolbarButton{true, QStringLiteral("Tout mettre en pause"), QStringLiteral("pause.fill")};
}

// With 2,000,000,000 bytes needed, 2,500,000,000 free is just enough, while 2,400,000,000 leaves
// 400,000,000, under the margin, and is refused.
KeepLibraryDialog keepLibraryDialog(std::int64_t needed, std::int64_t free, std::int64_t tracks) {
    // Compared as a difference, so that no sum of byte counts can overflow.
    const bool enoughRoom = free >= needed && free - needed >= keepLibraryMargin;
    const QString message =
        enoughRoom ? QString::number(tracks) +
                         " titres restent à copier sur cet ordinateur : " + byteCountText(needed) +
                         " (espace libre : " + byteCountText(free) +
                         "). Les nouveautés ajoutées au cluster seront ensuite téléchargées automatiquement."
                   : "Il faut " + byteCountText(needed) + " et il n’y a que " + byteCountText(free) +
                         " libres à l’emplacement de la bibliothèque. Libérez de l’espace ou choisissez un "
                         "autre dossier dans Réglages › Stockage.";
    // The button's text is built in both cases; enoughRoom is what tells the dialog to disable it.
    return {enoughRoom, message,
            "Télécharger " + QString::number(tracks) + " titres (" + byteCountText(needed) + ")"};
}

QString doneTitle(std::size_t done) {
    return "Terminés (" + QString::number(done) + ")";
}

QString deleteAllButton(std::size_t done) {
    return "Supprimer " + QString::number(done) + " fichiers";
}

} // namespace lyrelle::DownloadsPageRules
