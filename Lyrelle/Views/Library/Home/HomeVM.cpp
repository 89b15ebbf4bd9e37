/*
 * Loads the home page in a chain of four store reads and derives the rest from the model on
 * request. load fetches the counts, loadAlbums the two shelves and loadRecentlyPlayed the tracks,
 * each callback starting the next read and the last one marking the page loaded. The run number
 * and stop token travel down the chain, and each result is shown only if the loader admits its
 * field for that run. Getters such as content and greeting store nothing, so the signals wired in
 * the constructor and in attach are what make QML read them again.
 */
#include "Views/Library/Home/HomeVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/OpenSection.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Library/Home/HomeRules.hpp"

#include <QMetaEnum>
#include <QTimeZone>

namespace lyrelle {

// QML reads the rules' contents through the page's own enum.
static_assert(int(HomeVM::Content::Library) == int(HomeRules::Content::library));
// content() converts between the two enums by number, so reordering one alone would make QML show
// the wrong state; these checks stop the build instead.
static_assert(int(HomeVM::Content::FirstSync) == int(HomeRules::Content::firstSync));
static_assert(int(HomeVM::Content::Empty) == int(HomeRules::Content::empty));
static_assert(int(HomeVM::Content::NeverSynced) == int(HomeRules::Content::neverSynced));

HomeVM::HomeVM(QObject* parent) : ViewModel(parent) {
    // content() reads both stats_ and loaded_, so a change of either has to announce it.
    connect(this, &HomeVM::statsChanged, this, &HomeVM::contentChanged);
    connect(this, &HomeVM::loadedChanged, this, &HomeVM::contentChanged);
    // The greeting is made again whenever the page's state changes, as the page's body would be.
    connect(this, &HomeVM::statsChanged, this, &HomeVM::greetingChanged);
    // The shows… getters test whether these lists are empty, which can change at a model reset.
    for (QAbstractItemModel* list : std::initializer_list<QAbstractItemModel*>{
             recentlyPlayed_.rows(), recentAlbums_.albums(), downloadedAlbums_.albums()}) {
        connect(list, &QAbstractItemModel::modelReset, this, &HomeVM::sectionsChanged);
    }
}

HomeVM::~HomeVM() = default;

void HomeVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    // The loader is attached before its bridge is handed to the shelves.
    loader_.attach(app);
    recentlyPlayed_.setContext(&context);
    recentAlbums_.setActions(&context, &loader_.bridge());
    downloadedAlbums_.setActions(&context, &loader_.bridge());
    connect(&app, &AppModel::accountChanged, this, &HomeVM::greetingChanged);
    // These are the model's inputs to content(): an empty library can pass from the spinner to the
    // empty state without any new load.
    for (auto changed : {&AppModel::syncingChanged, &AppModel::isOnlineChanged, &AppModel::lastSyncChanged}) {
        connect(&app, changed, this, &HomeVM::contentChanged);
    }
    // The recent albums' title and the downloaded shelf's visibility depend on the connection and
    // the toggle too, so they can change while the lists stay as they are.
    connect(&app, &AppModel::isOnlineChanged, this, &HomeVM::sectionsChanged);
    connect(&app.settings(), &AppSettings::downloadedOnlyChanged, this, &HomeVM::sectionsChanged);
    connect(&app, &AppModel::playlistsChanged, this, &HomeVM::playlistsChanged);
    // Starts the first load, hence after the wiring above.
    loader_.show(QString());
}

// The counts, both shelves, then the recently played tracks, each read when the one before has
// been shown. The filter is taken as it is when each read starts.
void HomeVM::load(std::uint64_t run, const std::stop_token& stop) {
    loader_.bridge().fetch(
        *this, stop, [](LibraryStore& store) { return store.stats(); },
        [run, stop](HomeVM& page, LibraryStats stats) {
            // Equal counts emit nothing, so a reload that finds the same library does not announce
            // the summary, the content or the greeting again.
            if (page.loader_.admit("stats", run) && stats != page.stats_) {
                page.stats_ = stats;
                emit page.statsChanged();
            }
            // Outside the test: the chain goes on even when the counts were refused or unchanged.
            page.loadAlbums(run, stop);
        });
}

void HomeVM::loadAlbums(std::uint64_t run, const std::stop_token& stop) {
    // Read on this side and captured by value, so the query uses one fixed answer.
    const bool filter = LibraryReloader::downloadedOnly(*context_->app());
    loader_.bridge().fetch(
        *this, stop,
        [filter](LibraryStore& store) { return store.albums(AlbumSort::recent, filter, shelfLimit); },
        [run, stop](HomeVM& page, std::vector<Album> albums) {
            page.setShelf(page.recentAlbums_, "recentAlbums", run, std::move(albums));
            // Asks for downloaded albums whatever the filter. Whether the shelf is visible is left
            // to showsDownloadedAlbums, so this read runs even when the shelf will stay hidden.
            page.loader_.bridge().fetch(
                page, stop,
                [](LibraryStore& store) { return store.albums(AlbumSort::recent, true, shelfLimit); },
                [run, stop](HomeVM& shown, std::vector<Album> downloaded) {
                    shown.setShelf(shown.downloadedAlbums_, "downloadedAlbums", run, std::move(downloaded));
                    shown.loadRecentlyPlayed(run, stop);
                });
        });
}

void HomeVM::loadRecentlyPlayed(std::uint64_t run, const std::stop_token& stop) {
    const bool filter = LibraryReloader::downloadedOnly(*context_->app());
    loader_.bridge().fetch(
        *this, stop,
        [filter](LibraryStore& store) { return store.recentlyPlayed(recentlyPlayedLimit, filter); },
        [run](HomeVM& page, std::vector<Track> tracks) {
            if (page.loader_.admit("recentlyPlayed", run)) {
                page.recentlyPlayed_.rows()->setTracks(std::move(tracks));
            }
            // Set after the last read, so on the first load content() answers Library until all
            // four are done and an empty library's states wait until then. Later runs find loaded_
            // already true and emit nothing.
            if (page.loader_.admit("loaded", run) && !page.loaded_) {
                page.loaded_ = true;
                emit page.loadedChanged();
            }
        });
}

// `field` is the loader's key for this shelf. The two shelves need different keys because each is
// admitted separately within the same run.
void HomeVM::setShelf(AlbumShelfVM& shelf, std::string_view field, std::uint64_t run,
                      std::vector<Album> albums) {
    if (loader_.admit(field, run)) {
        shelf.albums()->setAlbums(std::move(albums));
    }
}

QString HomeVM::greeting() const {
    // Without a context there is no clock or account to greet with.
    if (!context_) {
        return {};
    }
    const AppModel& app = *context_->app();
    // Takes the time at each call. No timer renews it, so the text changes when greetingChanged
    // makes QML read it again.
    return HomeRules::greeting(app.clock().now(), QTimeZone::systemTimeZone(), app.account());
}

QString HomeVM::summary() const {
    return HomeRules::summary(stats_);
}

HomeVM::Content HomeVM::content() const {
    if (!context_) {
        return Content::Library;
    }
    const AppModel& app = *context_->app();
    // The cast relies on the static_asserts above. With loaded_ true, no tracks, no sync running,
    // online and a last sync known, it yields Empty.
    return Content(HomeRules::content(loaded_, stats_.tracks, app.syncing(), app.isOnline(),
                                      app.lastSync().has_value()));
}

bool HomeVM::admin() const {
    // False without a context or an account, so emptyMessage then gives the text for ordinary
    // users.
    return context_ && context_->app()->account() && context_->app()->account()->isAdmin();
}

QString HomeVM::emptyMessage() const {
    return HomeRules::emptyMessage(admin());
}

bool HomeVM::showsRecentlyPlayed() const {
    return !recentlyPlayed_.rows()->tracks().empty();
}

bool HomeVM::showsRecentAlbums() const {
    return !recentAlbums_.isEmpty();
}

QString HomeVM::recentAlbumsTitle() const {
    // Reads the toggle itself, not LibraryReloader::downloadedOnly, since the rule combines it
    // with the connection on its own.
    return context_ ? HomeRules::recentAlbumsTitle(context_->settings()->downloadedOnly(),
                                                   context_->app()->isOnline())
                    : QString();
}

bool HomeVM::showsDownloadedAlbums() const {
    return context_ && HomeRules::showsDownloadedShelf(!downloadedAlbums_.isEmpty(),
                                                       context_->settings()->downloadedOnly(),
                                                       context_->app()->isOnline());
}

// Builds the cards anew at each call, so QML holds copies and needs playlistsChanged to see a
// change. The map keys are what QML looks up and must match its names.
QVariantList HomeVM::playlists() const {
    QVariantList cards;
    if (!context_) {
        return cards;
    }
    for (const Playlist& playlist : context_->app()->playlists()) {
        QStringList artwork;
        for (const std::string& id : playlist.artworkIDs) {
            artwork.append(QString::fromStdString(id));
        }
        cards.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(playlist.id)},
                                 {QStringLiteral("name"), QString::fromStdString(playlist.name)},
                                 {QStringLiteral("count"), HomeRules::playlistCount(playlist.trackCount)},
                                 {QStringLiteral("artworkIDs"), artwork}});
    }
    return cards;
}

void HomeVM::open(const QString& section) {
    bool known = false;
    // keyToValue matches the exact enum key, so "history" is found and "History" is not, and
    // reports failure through `known`. The assertion vanishes in release builds, where the test
    // below still ignores an unknown name.
    const int kind =
        QMetaEnum::fromType<SidebarItem::Kind>().keyToValue(section.toLatin1().constData(), &known);
    Q_ASSERT_X(known && kind != int(SidebarItem::Kind::playlist), "HomeVM::open", "a section of the sidebar");
    if (known && context_) {
        openSection(*context_->app(), SidebarItem{SidebarItem::Kind(kind), {}});
    }
}

// Separate from open because a playlist needs its id besides the kind; the other sections pass an
// empty one.
void HomeVM::openPlaylist(const QString& playlistID) {
    if (context_) {
        openSection(*context_->app(), SidebarItem{SidebarItem::Kind::playlist, playlistID});
    }
}

} // namespace lyrelle
