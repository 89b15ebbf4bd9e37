/*
 * Checks the list models and view models behind the views without loading any QML. The list model
 * tests feed successive values to a model and compare the row changes it announces, collected by
 * `ListChanges`, because views keep or rebuild their items according to these signals. The
 * `ViewModelTest` cases put a view model over a real application model, change that model or call
 * the view model, and read its properties, its signals or the operations recorded in `actions`.
 * Recorded operations are not carried out, so a test completes one itself where its end matters.
 */
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "Model/ModelFixture.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DownloadIndicatorVM.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/FakeAppActions.hpp"
#include "Views/Library/Albums/AlbumListModel.hpp"
#include "Views/Shell/DetailRootListModel.hpp"
#include "Views/Shell/MainVM.hpp"
#include "Views/Shell/RouteStackListModel.hpp"
#include "Views/Shell/StatusBannerVM.hpp"
#include "Views/Shell/ToastListModel.hpp"

#include <QSignalSpy>

namespace lyrelle {
namespace {

Route album(QString id) {
    return Route{Route::Kind::album, std::move(id)};
}

// Only the id is set; the other fields keep their defaults, which is enough where tests look at
// ids and counts.
Track bareTrack(std::string id) {
    Track made;
    made.id = std::move(id);
    return made;
}

// The changes a list model announces, as "-first..last" and "+first..last".
class ListChanges {
public:
    // The connections capture `this` and have no context object that would end them, so the model
    // must not change once the recorder is gone. Declare it after the model and before the first
    // change to be seen.
    explicit ListChanges(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             seen.push_back("-" + std::to_string(first) + ".." + std::to_string(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             seen.push_back("+" + std::to_string(first) + ".." + std::to_string(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { seen.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             // Only the row range is kept; the columns and the announced roles are
                             // not recorded.
                             seen.push_back("~" + std::to_string(first.row()) + ".." +
                                            std::to_string(last.row()));
                         });
    }
    // Hands over the record and empties it, so each expectation covers just the changes since the
    // previous call.
    std::vector<std::string> take() { return std::exchange(seen, {}); }

private:
    std::vector<std::string> seen;
};

TEST(RouteStackListModelTest, ANewPathKeepsTheCommonPrefixAndReplacesTheRest) {
    RouteStackListModel routes;
    ListChanges changes(routes);
    routes.setRoutes({album("A")});
    EXPECT_EQ(changes.take(), std::vector<std::string>{"+0..0"});
    routes.setRoutes({album("A"), album("B")});
    EXPECT_EQ(changes.take(), std::vector<std::string>{"+1..1"}) << "row A stays, with its page";
    // The common prefix is one route long, so row 1 is removed and inserted while row 0, with its
    // page, is untouched. Removal comes before insertion, and the record keeps that order.
    routes.setRoutes({album("A"), album("C")});
    EXPECT_EQ(changes.take(), (std::vector<std::string>{"-1..1", "+1..1"}));
    EXPECT_EQ(routes.data(routes.index(1), RouteStackListModel::pagePropertiesRole),
              (QVariantMap{{"albumID", "C"}}));
    routes.setRoutes({album("A"), album("C")});
    EXPECT_TRUE(changes.take().empty()) << "an equal path announces nothing";
    routes.setRoutes({album("A"), Route{Route::Kind::artist, "A"}});
    EXPECT_EQ(changes.take(), (std::vector<std::string>{"-1..1", "+1..1"})) << "the kind is part of a route";
    // With no common prefix, both rows go in a single removal and no insertion follows.
    routes.setRoutes({});
    EXPECT_EQ(changes.take(), std::vector<std::string>{"-0..1"});
    EXPECT_EQ(routes.rowCount(), 0);
}

TEST(DetailRootListModelTest, ARootWithAnotherKeyIsANewRow) {
    DetailRootListModel root;
    ListChanges changes(root);
    // A new model accepts the home root without a signal. It already has a row, as the removal
    // announced for the next root shows.
    root.setRoot({SidebarItem{SidebarItem::Kind::home, {}}});
    EXPECT_TRUE(changes.take().empty());
    root.setRoot({SidebarItem{SidebarItem::Kind::playlist, "A"}});
    root.setRoot({SidebarItem{SidebarItem::Kind::playlist, "B"}});
    // Two changes of root, each a removal and an insertion. The kind is the same in the second, so
    // the playlist's id must be part of the key; otherwise the page of A would stay for B.
    EXPECT_EQ(changes.take(), (std::vector<std::string>{"-0..0", "+0..0", "-0..0", "+0..0"}));
    EXPECT_EQ(root.rowCount(), 1);
    EXPECT_EQ(root.data(root.index(0), DetailRootListModel::pagePropertiesRole),
              (QVariantMap{{"playlistID", "B"}}));
}

// A reload that finds the same albums keeps the cards (with the focus and an open menu).
TEST(AlbumListModelTest, OnlyOtherAlbumsResetTheListAndChangedOnesAreUpdatedInPlace) {
    AlbumListModel albums;
    ListChanges changes(albums);
    // Takes its pairs by value, so the strings can be moved into the albums.
    const auto made = [](std::vector<std::pair<std::string, std::string>> idsAndTitles) {
        std::vector<Album> made;
        for (auto& [id, title] : idsAndTitles) {
            made.push_back(Album{.id = std::move(id), .title = std::move(title)});
        }
        return made;
    };
    // Filling the empty model is already a reset, since the sequence of ids differs.
    albums.setAlbums(made({{"a1", "Blue"}, {"a2", "Red"}, {"a3", "Gold"}}));
    EXPECT_EQ(changes.take(), std::vector<std::string>{"reset"});
    albums.setAlbums(made({{"a1", "Blue"}, {"a2", "Red"}, {"a3", "Gold"}}));
    EXPECT_TRUE(changes.take().empty());
    // The ids and their order are unchanged and only one title differs, so row 1 alone is
    // announced.
    albums.setAlbums(made({{"a1", "Blue"}, {"a2", "Green"}, {"a3", "Gold"}}));
    EXPECT_EQ(changes.take(), std::vector<std::string>{"~1..1"}) << "a grid view keeps its place";
    EXPECT_EQ(albums.data(albums.index(1), AlbumListModel::titleRole), "Green");
    albums.setAlbums(made({{"a1", "Blue"}, {"a3", "Gold"}, {"a2", "Green"}}));
    EXPECT_EQ(changes.take(), std::vector<std::string>{"reset"}) << "another order";
    albums.setAlbums(made({{"a1", "Blue"}, {"a3", "Gold"}}));
    EXPECT_EQ(changes.take(), std::vector<std::string>{"reset"}) << "one album less";
}

TEST(NewPlaylistRequestTest, OnlyADifferentValueIsAnnounced) {
    NewPlaylistRequest request;
    QSignalSpy changed(&request, &NewPlaylistRequest::tracksChanged);
    // An empty list and no list are different values: the first is a pending request for a
    // playlist without tracks, the second (`std::nullopt`) means nothing is asked for.
    request.requestEmptyPlaylist();
    EXPECT_EQ(changed.count(), 1) << "none to an empty list";
    request.setTracks(std::vector<Track>{});
    EXPECT_EQ(changed.count(), 1) << "an equal empty list";
    request.setTracks(std::vector<Track>{bareTrack("t1")});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(request.count(), 1);
    // The first call ends the request and is announced, the second changes nothing: 2 + 1 = 3
    // signals.
    request.setTracks(std::nullopt);
    request.setTracks(std::nullopt);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(request.pending());
}

TEST(ToastListModelTest, RowsComeAndGoOneByOneInTheModelsOrder) {
    ToastListModel toasts;
    ListChanges changes(toasts);
    const Toast a{"a", "Un", false}, b{"b", "Deux", true}, c{"c", "Trois", false};
    toasts.setToasts({a, b});
    toasts.setToasts({a, b, c});
    // Two toasts that arrive together still give two insertions, not one "+0..1", and the second
    // call adds only the row for `c`.
    EXPECT_EQ(changes.take(), (std::vector<std::string>{"+0..0", "+1..1", "+2..2"}));
    toasts.setToasts({b, c});
    EXPECT_EQ(changes.take(), std::vector<std::string>{"-0..0"}) << "the oldest goes, the others stay";
    // After the removal, `b` has moved up to row 0. Its third field is true and gives the warning
    // triangle; `c` has false there and gets the check mark.
    EXPECT_EQ(toasts.data(toasts.index(0), ToastListModel::textRole), "Deux");
    EXPECT_EQ(toasts.data(toasts.index(0), ToastListModel::symbolRole), "exclamationmark.triangle.fill");
    EXPECT_EQ(toasts.data(toasts.index(1), ToastListModel::symbolRole), "checkmark.circle.fill");
}

// View models over a real application model and recorded operations.
class ViewModelTest : public test::ModelFixture {
protected:
    // The members are initialised before this body runs, so `build()` has already made the model
    // that `model` points to.
    ViewModelTest() { actions.settings = &model->settings(); }

    // Must stay the first member: the services and the context below are constructed from it.
    AppModel& app = build();
    test::FakeAppActions actions;
    NewPlaylistRequest request;
    ImportService imports{app};
    AlbumEditService albumEdits{app};
    // No window manager here (null), as these tests open no window.
    AppContext context{app, actions, request, nullptr, imports, albumEdits};
};

TEST_F(ViewModelTest, ADropOpensItsLocalFilesInOneCallEvenWhenNoneIsLeft) {
    MainVM vm;
    vm.setContext(&context);
    vm.drop({QUrl("file:///m/b.flac"), QUrl("sftp://h/x.flac"), QUrl("file:///m/a.txt")});
    vm.drop({QUrl("http://example.org/a.flac")});
    // One call per drop, not per file. The first keeps its two local files in their order, the
    // text file included, so the extension is not judged here; the second drop has only a web
    // address and still gives a call, with an empty list.
    ASSERT_EQ(actions.opened.size(), 2u);
    EXPECT_EQ(actions.opened[0], (QList<QUrl>{QUrl("file:///m/b.flac"), QUrl("file:///m/a.txt")}));
    EXPECT_TRUE(actions.opened[1].isEmpty());
}

TEST_F(ViewModelTest, CreatingPassesTheRequestedIdsAndClearsTheNameOnceDone) {
    MainVM vm;
    vm.setContext(&context);
    // Without a request the message counts zero tracks; it does not fail on the absent list.
    EXPECT_EQ(vm.alertMessage(), u"0 titre(s) y seront ajoutés.");
    request.setTracks(std::vector<Track>{bareTrack("t2"), bareTrack("t1"), bareTrack("t3")});
    EXPECT_TRUE(vm.alertShown());
    EXPECT_EQ(vm.alertMessage(), u"3 titre(s) y seront ajoutés.");
    vm.setNewPlaylistName("   ");
    vm.create();
    ASSERT_EQ(actions.created.size(), 1u);
    EXPECT_EQ(actions.created[0].name, "   ");
    // The ids keep the order of the request; they are not sorted.
    EXPECT_EQ(actions.created[0].trackIDs, (QStringList{"t2", "t1", "t3"}));
    EXPECT_EQ(vm.newPlaylistName(), "   ") << "cleared only once the model is done";
    // The recorded operation holds its callback until the test calls it, which makes the time
    // between request and completion visible.
    actions.created[0].done(std::nullopt);
    EXPECT_EQ(vm.newPlaylistName(), "");
}

TEST_F(ViewModelTest, ACreationThatEndsAfterItsViewWentChangesNothing) {
    auto vm = std::make_unique<MainVM>();
    vm->setContext(&context);
    vm->setNewPlaylistName("Route");
    vm->create();
    // Destroys the view model while the creation is still pending; the callback held by `actions`
    // outlives it.
    vm.reset();
    actions.created.at(0).done(std::nullopt); // would write into a freed view
}

TEST_F(ViewModelTest, ClosingTheAlertEndsAPendingRequestOnly) {
    MainVM vm;
    vm.setContext(&context);
    QSignalSpy changed(&request, &NewPlaylistRequest::tracksChanged);
    vm.closeAlert();
    EXPECT_EQ(changed.count(), 0);
    request.requestEmptyPlaylist();
    vm.closeAlert();
    // One signal for the request and one for its end; closing without a request added none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(request.pending());
}

TEST_F(ViewModelTest, TheToggleWorksOnlyOnlineAndThePromptFollowsBothValues) {
    MainVM vm;
    vm.setContext(&context);
    QSignalSpy filter(&vm, &MainVM::filterChanged);
    EXPECT_TRUE(vm.downloadedOnlyEnabled());
    EXPECT_EQ(vm.searchPrompt(), "Rechercher");
    model->setIsOnline(false);
    EXPECT_FALSE(vm.downloadedOnlyEnabled());
    EXPECT_EQ(vm.searchPrompt(), u"Rechercher dans la musique téléchargée");
    // Back online first, so that the setting alone accounts for the longer prompt.
    model->setIsOnline(true);
    model->settings().setDownloadedOnly(true);
    EXPECT_EQ(vm.searchPrompt(), u"Rechercher dans la musique téléchargée");
    // Offline, online and the setting: one signal for each of the three changes.
    EXPECT_EQ(filter.count(), 3);
}

TEST_F(ViewModelTest, BackRemovesTheTopPageOnly) {
    model->setPath({album("A"), album("B")});
    model->goBack();
    EXPECT_EQ(model->path(), QList<Route>{album("A")});
    model->goBack();
    // Going back on an empty path is allowed and leaves it empty.
    model->goBack();
    EXPECT_TRUE(model->path().isEmpty());
}

TEST_F(ViewModelTest, LeavingOfflineModeStoresTheSettingThenTellsConnectivityThenRefreshes) {
    StatusBannerVM banner;
    banner.setContext(&context);
    model->settings().setForcedOffline(true);
    model->setIsOnline(false);
    EXPECT_EQ(banner.buttonTitle(), "Revenir en ligne");
    banner.activate();
    // The whole list is compared, so the order counts as well: the account is refreshed only after
    // connectivity was told that the forced mode is over.
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"storeForcedOffline(false)", "setConnectivityForcedOffline(false)",
                                        "refreshAccount"}));
    EXPECT_EQ(banner.symbol(), "icloud.slash") << "still offline: the server is out of reach";
    // The model is still offline, so this also shows that an expired session decides the button's
    // action before the lack of connection does.
    model->setSessionExpired(true);
    actions.calls.clear();
    banner.activate();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"signInWithPasskey"});
}

TEST_F(ViewModelTest, AnIndicatorIgnoresTheProgressOfOtherTracks) {
    DownloadIndicatorVM indicator;
    indicator.setContext(&context);
    indicator.setTrackID("t1");
    indicator.setDownloadState("downloading");
    // Created after the setters, so that their own signals are not counted.
    QSignalSpy changed(&indicator, &DownloadIndicatorVM::indicatorChanged);
    model->setLiveProgress({{"t2", LiveProgress{.received = 1, .total = 4}}});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(indicator.symbol(), "arrow.down.circle.dotted");
    // The map replaces the previous one as a whole. Both entries are new, but the indicator
    // announces one change, for its own track: 1 of 2 received gives 0.5.
    model->setLiveProgress(
        {{"t2", LiveProgress{.received = 2, .total = 4}}, {"t1", LiveProgress{.received = 1, .total = 2}}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(indicator.ring());
    EXPECT_DOUBLE_EQ(indicator.fraction(), 0.5);
}

} // namespace
} // namespace lyrelle
