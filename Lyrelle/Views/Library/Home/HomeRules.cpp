/*
 * Works out the home page's texts and its choice of contents from plain arguments, keeping no
 * state, so a caller must ask again when an input changes. greeting joins salutation and
 * firstName, while the other functions stand alone. The display texts are in French.
 */
#include "Views/Library/Home/HomeRules.hpp"

#include "Library/Format.hpp"

#include <QDateTime>
#include <cmath>

namespace lyrelle::HomeRules {

// The limits belong to the later greeting: 4 gives "Bonne nuit", 5 "Bonjour", 12 "Bon après-midi"
// and 18 "Bonsoir".
QString salutation(int hour) {
    if (hour < 5) {
        return QStringLiteral("Bonne nuit");
    }
    if (hour < 12) {
        return QStringLiteral("Bonjour");
    }
    if (hour < 18) {
        return QStringLiteral("Bon après-midi");
    }
    return QStringLiteral("Bonsoir");
}

QString firstName(const std::optional<Account>& account) {
    if (!account) {
        return {};
    }
    // Skipping empty parts makes leading or doubled spaces harmless: "  A B" gives "A", and a name
    // of spaces alone gives no words.
    const QStringList words =
        QString::fromStdString(account->displayName).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

QString greeting(Timestamp now, const QTimeZone& zone, const std::optional<Account>& account) {
    // Rounds down before the cast, which alone would round towards zero: half a millisecond before
    // 1970 becomes -1, not 0.
    const auto milliseconds = qint64(std::floor(now.secondsSince1970 * 1000));
    const int hour = QDateTime::fromMSecsSinceEpoch(milliseconds, zone).time().hour();
    const QString name = firstName(account);
    return name.isEmpty() ? salutation(hour) : salutation(hour) + QStringLiteral(", ") + name;
}

QString summary(const LibraryStats& stats) {
    QString line = QStringLiteral("%1 albums · %2 titres · %3 artistes")
                       .arg(stats.albums)
                       .arg(stats.tracks)
                       .arg(stats.artists);
    if (stats.downloadedTracks >= 1) {
        line += QStringLiteral(" · %1 sur cet ordinateur (%2)")
                    .arg(stats.downloadedTracks)
                    .arg(QString::fromStdString(Format::bytes(stats.downloadedBytes)));
    }
    return line;
}

// The order of the tests matters. With no tracks after loading, a running sync gives firstSync
// even offline; online and idle, the result is firstSync without a last sync and empty with one.
Content content(bool loaded, std::int64_t tracks, bool syncing, bool online, bool hasLastSync) {
    if (!loaded || tracks != 0) {
        return Content::library;
    }
    if (syncing || (online && !hasLastSync)) {
        return Content::firstSync;
    }
    return online ? Content::empty : Content::neverSynced;
}

QString recentAlbumsTitle(bool downloadedOnly, bool online) {
    return downloadedOnly || !online ? QStringLiteral("Sur cet ordinateur")
                                     : QStringLiteral("Ajouts récents");
}

// The condition on the toggle and the connection is the exact opposite of the one in
// recentAlbumsTitle, so the two must change together.
bool showsDownloadedShelf(bool hasAlbums, bool downloadedOnly, bool online) {
    return hasAlbums && !downloadedOnly && online;
}

QString emptyMessage(bool admin) {
    return admin ? QStringLiteral("Importez de la musique depuis « Administration », ou depuis le site.")
                 : QStringLiteral("Aucun album n’a encore été importé sur le cluster.");
}

QString playlistCount(std::int64_t tracks) {
    return QStringLiteral("%1 titres").arg(tracks);
}

} // namespace lyrelle::HomeRules
