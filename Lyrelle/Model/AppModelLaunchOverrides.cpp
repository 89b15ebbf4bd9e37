// Launch overrides of debug builds: settings (or command-line options) that open a page, play a
// track, seek in it or keep an album offline once a session has opened, without anybody clicking.

#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppModelTasks.hpp"
#include "Model/UserDefaults.hpp"
#include "Session/LibrarySession.hpp"

#include <QTimer>
#include <algorithm>
#include <array>
#include <utility>

namespace lyrelle {
namespace {

// Rows a lookup reads at most, sorted the way the views list them.
constexpr std::int64_t lookupLimit = 100'000;

const QString routeKey = QStringLiteral("LyrelleRoute");
const QString playKey = QStringLiteral("LyrellePlay");
const QString showNowPlayingKey = QStringLiteral("LyrelleShowNowPlaying");
// Read in playTitled's handler, so neither a seek nor LyrelleShowNowPlaying has an effect unless
// LyrellePlay has found its track.
const QString seekKey = QStringLiteral("LyrelleSeek");
const QString downloadAlbumKey = QStringLiteral("LyrelleDownloadAlbum");

// The section a route names exactly, case included.
std::optional<SidebarItem::Kind> sectionNamed(const QString& name) {
    using Kind = SidebarItem::Kind;
    // Built on the first call. A name that differs only in case, such as "Albums", finds nothing
    // here; applyLaunchOverrides then hands it to routeTo, which ignores it because it starts with
    // none of the four prefixes.
    static const std::array<std::pair<QString, Kind>, 7> sections{{
        {QStringLiteral("albums"), Kind::albums},
        {QStringLiteral("artists"), Kind::artists},
        {QStringLiteral("tracks"), Kind::tracks},
        {QStringLiteral("favorites"), Kind::favorites},
        {QStringLiteral("history"), Kind::history},
        {QStringLiteral("downloads"), Kind::downloads},
        {QStringLiteral("admin"), Kind::admin},
    }};
    const auto found = std::find_if(sections.begin(), sections.end(),
                                    [&name](const auto& section) { return section.first == name; });
    return found != sections.end() ? std::optional(found->second) : std::nullopt;
}

// The first album of that title by album artist, then year.
std::optional<Album> firstAlbumTitled(LibrarySession& session, const std::string& title) {
    // Titles are compared as whole strings, case and accents included. An album sorted after the
    // first lookupLimit rows is not found.
    for (Album& album : session.store().albums(AlbumSort::artist, false, lookupLimit)) {
        if (album.title == title) {
            // The move is needed: album is a reference to an element of the list, so a plain
            // return would copy it into the optional.
            return std::move(album);
        }
    }
    return std::nullopt;
}

// Takes the exact name, case included; of several artists with the same name, the first in the
// store's order wins.
std::optional<Artist> firstArtistNamed(LibrarySession& session, const std::string& name) {
    for (Artist& artist : session.store().artists(false)) {
        if (artist.name == name) {
            return std::move(artist);
        }
    }
    return std::nullopt;
}

// Matches like firstArtistNamed: the exact name, and the store's order decides between playlists
// that share it.
std::optional<Playlist> firstPlaylistNamed(LibrarySession& session, const std::string& name) {
    for (Playlist& playlist : session.store().playlists()) {
        if (playlist.name == name) {
            return std::move(playlist);
        }
    }
    return std::nullopt;
}

// What playTitled needs to start playback: a whole album and the place in it to start from.
struct AlbumFromTrack {
    std::vector<Track> tracks;
    // Index into tracks, counted from 0.
    std::int64_t start = 0;
};

// The album of the first track of that title by album artist, year, album, disc and number, from
// that track (from its first track should the album not list it).
std::optional<AlbumFromTrack> albumFromTrackTitled(LibrarySession& session, const std::string& title) {
    // The first track with the title decides. Later tracks of the same title are not tried, even
    // when the album's list turns out not to hold this one.
    for (const Track& track : session.store().tracks(TrackSort::artist, false, lookupLimit, 0)) {
        if (track.title != title) {
            continue;
        }
        AlbumFromTrack found{session.store().albumTracks(track.albumID, false), 0};
        const auto position = std::find_if(found.tracks.begin(), found.tracks.end(),
                                           [&track](const Track& listed) { return listed.id == track.id; });
        // Compared by id, since an album may hold two tracks of the same title. A track listed
        // third gives start 2; one that is not listed leaves start at 0.
        if (position != found.tracks.end()) {
            found.start = position - found.tracks.begin();
        }
        return found;
    }
    return std::nullopt;
}

} // namespace

// The list is built once and handed out by reference, so the reference stays valid while the
// program runs. It holds the same five keys that the functions below read.
const QStringList& AppModel::launchOverrideKeys() {
    static const QStringList keys{routeKey, playKey, showNowPlayingKey, seekKey, downloadAlbumKey};
    return keys;
}

// Runs as the last step of installSession, after the saved queue is back and the phase is ready.
// Run earlier, a track started from here could be overwritten by the restored queue. The three
// settings are independent of each other: any combination may be set.
void AppModel::applyLaunchOverrides() {
    if constexpr (!isDebugBuild) {
        return;
    }
    if (const auto route = defaults_.string(routeKey)) {
        // A plain section needs no lookup and is selected at once. Anything else may name an
        // album, artist, search or playlist and goes to routeTo after a delay.
        if (const auto section = sectionNamed(*route)) {
            setSelection(SidebarItem{*section, {}});
        } else {
            // Passing this as the context drops the call if the model is destroyed before the
            // timer fires. The session may also close in the meantime, which is why routeTo,
            // playTitled and pinAlbumTitled each check open_ again.
            QTimer::singleShot(timings_.launchRoute, this, [this, target = *route] { routeTo(target); });
        }
    }
    if (const auto title = defaults_.string(playKey)) {
        // Converted to UTF-8 here because the store's titles are std::string and the lookup
        // compares them directly.
        QTimer::singleShot(timings_.launchPlay, this,
                           [this, title = title->toStdString()] { playTitled(title); });
    }
    if (const auto title = defaults_.string(downloadAlbumKey)) {
        QTimer::singleShot(timings_.launchPlay, this,
                           [this, title = title->toStdString()] { pinAlbumTitled(title); });
    }
}

// The prefix chooses the kind of page and the rest is the name to look up: "album:Blue" leaves
// "Blue" after the six characters of the prefix. Prefixes are matched with case. A target without
// a known prefix, or a name that finds nothing, leaves the current page as it is.
void AppModel::routeTo(const QString& target) {
    if (!open_) {
        return;
    }
    const QString album = QStringLiteral("album:");
    const QString artist = QStringLiteral("artist:");
    const QString search = QStringLiteral("search:");
    const QString playlist = QStringLiteral("playlist:");
    if (target.startsWith(album)) {
        // The lookup gets the session and its result comes back with the model. The first function
        // must therefore not touch the model, and it takes its own copy of the title because
        // target is gone by the time it runs.
        inSessionOrder([title = target.mid(album.size()).toStdString()](
                           LibrarySession& session) { return firstAlbumTitled(session, title); },
                       [](AppModel& model, const std::optional<Album>& found) {
                           if (found) {
                               model.setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
                               // The album becomes the only page on the path, so goBack empties
                               // the path and leaves the albums section selected.
                               model.setPath({Route{Route::Kind::album, QString::fromStdString(found->id)}});
                           }
                       });
    } else if (target.startsWith(artist)) {
        inSessionOrder([name = target.mid(artist.size()).toStdString()](
                           LibrarySession& session) { return firstArtistNamed(session, name); },
                       [](AppModel& model, const std::optional<Artist>& found) {
                           if (found) {
                               model.setSelection(SidebarItem{SidebarItem::Kind::artists, {}});
                               model.setPath({Route{Route::Kind::artist, QString::fromStdString(found->id)}});
                           }
                       });
    } else if (target.startsWith(search)) {
        // Needs no lookup, so the text is set directly. "search:" with nothing after it sets an
        // empty text.
        setSearchText(target.mid(search.size()));
    } else if (target.startsWith(playlist)) {
        inSessionOrder([name = target.mid(playlist.size()).toStdString()](
                           LibrarySession& session) { return firstPlaylistNamed(session, name); },
                       [](AppModel& model, const std::optional<Playlist>& found) {
                           if (found) {
                               // A playlist is a selection of its own, identified by its id, and
                               // not a page on the path. The path is therefore emptied.
                               model.setPath({});
                               model.setSelection(SidebarItem{SidebarItem::Kind::playlist,
                                                              QString::fromStdString(found->id)});
                           }
                       });
    }
}

// Finds the track, queues its whole album from that track on, then applies the two settings that
// depend on something playing.
void AppModel::playTitled(const std::string& title) {
    if (!open_) {
        return;
    }
    inSessionOrder([title](LibrarySession& session) { return albumFromTrackTitled(session, title); },
                   [](AppModel& model, const std::optional<AlbumFromTrack>& found) {
                       if (!found) {
                           return;
                       }
                       model.play(found->tracks, found->start, std::nullopt);
                       if (model.defaults_.flag(showNowPlayingKey).value_or(false)) {
                           model.setShowNowPlaying(true);
                       }
                       // A number, or text that is exactly one: the settings file keeps both as text.
                       if (const auto seconds = model.defaults_.number(seekKey)) {
                           // The model is the timer's context object, so the captured reference is
                           // not used once the model is destroyed.
                           QTimer::singleShot(
                               model.timings_.launchSeek, &model,
                               [&model, seconds = *seconds] { model.playback_->seek(seconds); });
                       }
                   });
}

// Uses the same lookup as an "album:" route, so both settings pick the same album for a given
// title. A title that finds nothing is ignored.
void AppModel::pinAlbumTitled(const std::string& title) {
    if (!open_) {
        return;
    }
    inSessionOrder([title](LibrarySession& session) { return firstAlbumTitled(session, title); },
                   [](AppModel& model, const std::optional<Album>& found) {
                       if (found) {
                           model.pinAlbum(*found);
                       }
                   });
}

} // namespace lyrelle
