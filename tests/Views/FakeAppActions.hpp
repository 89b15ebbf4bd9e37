/*
 * Stands in for the app's operations in view tests, writing down what a view asked for instead of
 * doing it. Each operation adds one entry to `calls`, either its bare name or, through `record`,
 * its name with the arguments as text. Arguments that the text leaves out or flattens are kept in
 * lists beside it, such as `opened`, `created` and `edits`. Two operations do more:
 * `storeForcedOffline` can write the settings, and `libraryDownloadEstimate` answers its caller
 * from `estimate`.
 */
#pragma once

#include "Model/AppSettings.hpp"
#include "Views/Common/AppActions.hpp"

#include <optional>
#include <vector>

namespace lyrelle::test {

// Records the operations the views start, in order. `createPlaylist` keeps its completion for the
// test to run; `storeForcedOffline` also writes `settings` when one is given.
class FakeAppActions final : public AppActions {
public:
    // One request for a playlist, with the completion still to be run. Nothing here runs it, so a
    // test can look at the view between the request and its answer.
    struct Created {
        QString name;
        QStringList trackIDs;
        std::function<void(const std::optional<QString>&)> done;
    };

    void openFiles(const QList<QUrl>& urls) override {
        // The bare name marks the place in the order; the URLs of the nth "openFiles" are in
        // `opened` at n, counted from 0.
        calls.push_back("openFiles");
        opened.push_back(urls);
    }
    void createPlaylist(const QString& name, const QStringList& trackIDs,
                        std::function<void(const std::optional<QString>&)> done) override {
        calls.push_back("createPlaylist");
        // The completion is moved in, so this entry holds it until the test runs it or the fake is
        // destroyed.
        created.push_back({name, trackIDs, std::move(done)});
    }
    void playPlaylist(const QString& playlistID) override { record("playPlaylist", playlistID); }
    void pinPlaylist(const QString& playlistID) override { record("pinPlaylist", playlistID); }
    void unpinPlaylist(const QString& playlistID) override { record("unpinPlaylist", playlistID); }
    void renamePlaylist(const QString& playlistID, const QString& name) override {
        // Arguments are joined with ", " and not quoted, so a name that contains a comma reads
        // like two arguments in the entry.
        record("renamePlaylist", playlistID + ", " + name);
    }
    void deletePlaylist(const QString& playlistID) override { record("deletePlaylist", playlistID); }
    void addTracksToPlaylist(const QString& playlistID, const QStringList& trackIDs) override {
        // The ids stand in brackets, as `ids` writes them for tracks: "addTracksToPlaylist(p1,
        // [t0, t1])".
        record("addTracksToPlaylist", playlistID + ", [" + trackIDs.join(", ") + "]");
    }
    void performSync() override { calls.push_back("performSync"); }
    void performFullSync() override { calls.push_back("performFullSync"); }
    void signInWithPasskey() override { calls.push_back("signInWithPasskey"); }
    void storeForcedOffline(bool on) override {
        calls.push_back(on ? "storeForcedOffline(true)" : "storeForcedOffline(false)");
        // With settings given, a view that reads the setting back sees the new value. Without them
        // the call is just recorded.
        if (settings) {
            settings->setForcedOffline(on);
        }
    }
    void setConnectivityForcedOffline(bool on) override {
        // Recorded and nothing more, even when `settings` is given: this call and the one that
        // stores the setting are told apart by name.
        calls.push_back(on ? "setConnectivityForcedOffline(true)" : "setConnectivityForcedOffline(false)");
    }
    void refreshAccount() override { calls.push_back("refreshAccount"); }
    void goBack() override { calls.push_back("goBack"); }

    void play(const std::vector<Track>& tracks, std::int64_t start) override {
        // The list comes first, then the index to start at: "play([t0, t1, t2], 0)".
        record("play", ids(tracks) + ", " + QString::number(start));
    }
    void playNext(const std::vector<Track>& tracks) override { record("playNext", ids(tracks)); }
    void addToQueue(const std::vector<Track>& tracks) override { record("addToQueue", ids(tracks)); }
    void downloadTracks(const std::vector<Track>& tracks) override { record("downloadTracks", ids(tracks)); }
    void removeDownloads(const std::vector<Track>& tracks) override {
        record("removeDownloads", ids(tracks));
    }
    // The single track is wrapped in a list, so its entry has brackets, "toggleFavorite([t0])",
    // unlike that of an album, "toggleAlbumFavorite(al0)".
    void toggleFavorite(const Track& track) override { record("toggleFavorite", ids({track})); }
    void addToPlaylist(const QString& playlistID, const std::vector<Track>& tracks) override {
        record("addToPlaylist", playlistID + ", " + ids(tracks));
    }
    void navigate(const Route& route) override {
        // Gives "navigate(album al1)". A kind that is neither album nor artist is written as a
        // playlist. The parentheses make the id follow whichever word is chosen.
        record("navigate", (route.kind == Route::Kind::album    ? "album "
                            : route.kind == Route::Kind::artist ? "artist "
                                                                : "playlist ") +
                               route.id);
    }
    void toast(const QString& text, bool isError) override {
        // The text and the error flag go to `toasts`; the entry here keeps the toast's place among
        // the other calls.
        calls.push_back("toast");
        toasts.push_back({text, isError});
    }
    void reveal(const std::filesystem::path& file) override {
        record("reveal", QString::fromStdString(file.string()));
    }

    void playShuffled(const std::vector<Track>& tracks) override {
        // Just the address is kept. A test may compare it with the address of its own list, but
        // must not read through it once that list may be gone.
        shuffled = &tracks;
        record("playShuffled", ids(tracks));
    }
    void pinAlbum(const Album& album) override { record("pinAlbum", QString::fromStdString(album.id)); }
    void unpinAlbum(const Album& album) override { record("unpinAlbum", QString::fromStdString(album.id)); }
    void toggleAlbumFavorite(const Album& album) override {
        record("toggleAlbumFavorite", QString::fromStdString(album.id));
    }
    void removeUnfinishedDownloads(const std::vector<Track>& tracks) override {
        record("removeUnfinishedDownloads", ids(tracks));
    }

    void signInWithBrowser() override { calls.push_back("signInWithBrowser"); }
    void cancelSignIn() override { calls.push_back("cancelSignIn"); }
    void openVerificationURL(const QString& url) override { record("openVerificationURL", url); }
    void signOut() override { calls.push_back("signOut"); }

    void editPlaylistEntries(const QString& playlistID, const QStringList& known,
                             const QStringList& edited) override {
        // Both lists are written, the one the view started from and the one it wants:
        // "editPlaylistEntries(p1, [a, b] -> [b])".
        record("editPlaylistEntries",
               playlistID + ", [" + known.join(", ") + "] -> [" + edited.join(", ") + "]");
        edits.push_back({playlistID, known, edited});
    }
    void analyzeLoudness(std::int64_t limit) override { record("analyzeLoudness", QString::number(limit)); }

    void pauseDownload(const QString& trackID) override { record("pauseDownload", trackID); }
    void resumeDownload(const QString& trackID) override { record("resumeDownload", trackID); }
    void removeDownload(const QString& trackID) override { record("removeDownload", trackID); }
    void retryFailedDownloads() override { calls.push_back("retryFailedDownloads"); }
    void setDownloadsPaused(bool paused) override {
        record("setDownloadsPaused", paused ? "true" : "false");
    }
    void pinLibrary() override { calls.push_back("pinLibrary"); }
    void unpinLibrary() override { calls.push_back("unpinLibrary"); }
    void libraryDownloadEstimate(
        std::function<void(std::int64_t needed, std::int64_t free, std::int64_t tracks)> done) override {
        // Recorded before the answer, so that whatever `done` starts comes after it in `calls`.
        calls.push_back("libraryDownloadEstimate");
        // The answer comes before this function returns. A test must therefore fill `estimate`
        // before the click that leads here.
        done(estimate.needed, estimate.free, estimate.tracks);
    }
    void removeDownloadsUnpinningLibrary(const QStringList& trackIDs) override {
        record("removeDownloadsUnpinningLibrary", "[" + trackIDs.join(", ") + "]");
    }
    void openFolder(const std::filesystem::path& folder) override {
        record("openFolder", QString::fromStdString(folder.string()));
    }

    // "[a, b]": the tracks' ids.
    static QString ids(const std::vector<Track>& tracks) {
        // No tracks gives "[]", which keeps a call with an empty list distinct from one without
        // arguments.
        QStringList listed;
        for (const Track& track : tracks) {
            listed.append(QString::fromStdString(track.id));
        }
        return "[" + listed.join(", ") + "]";
    }

    // "name(arguments)", as the calls list it.
    void record(const char* name, const QString& arguments) {
        // Expected entries in the tests are compared with this exact text, so a change of format
        // here breaks them all at once.
        calls.push_back(std::string(name) + "(" + arguments.toStdString() + ")");
    }

    // Not owned. When set, it has to outlive the calls to `storeForcedOffline`.
    AppSettings* settings = nullptr;
    // Tests often clear this between steps. That leaves the lists below untouched, so their
    // positions then no longer match the entries here.
    std::vector<std::string> calls;
    std::vector<QList<QUrl>> opened;
    std::vector<Created> created;
    std::vector<std::pair<QString, bool>> toasts;
    // Keeps the ids as lists, so that a test can compare them one by one instead of taking the
    // joined text apart.
    struct Edit {
        QString playlistID;
        QStringList known;
        QStringList edited;
    };
    std::vector<Edit> edits;
    // What libraryDownloadEstimate answers at once.
    struct {
        // All three are 0 until a test sets them, and 0 is then what the view is told.
        std::int64_t needed = 0;
        std::int64_t free = 0;
        std::int64_t tracks = 0;
    } estimate;
    // The list `playShuffled` was last handed, to tell it from a copy.
    const std::vector<Track>* shuffled = nullptr;
};

} // namespace lyrelle::test
