/*
 * Loads the real QML windows over the application model and checks what they show. A test sets the
 * model's state directly (phase, selection, search text, route, toasts), lets the event loop
 * settle, then looks items up by object name and reads their properties. Input made with the
 * mouse, keys or drops comes out in the recorded `actions`. The window has to be loaded before an
 * item can be found, and the main view is there only in the ready phase.
 */
#include "Server/MemoryCredentialStore.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QQmlProperty>

namespace lyrelle {
namespace {

using Phase = AppModel::Phase;

// The helpers that look inside the main view dereference what they find, so `openMainView` or an
// equal set-up has to come first.
class MainWindowTest : public test::ViewFixture {
protected:
    // The page at the root of the detail column.
    QQuickItem* rootPage() const {
        // The loaded page is the loader's first child. `value(0)` gives null when there is no
        // child, where `at(0)` would assert.
        auto* loader = find("detailRoot");
        return loader ? loader->childItems().value(0) : nullptr;
    }
    // Throws instead of using ASSERT_NE, because a fatal assertion needs a function that returns
    // void.
    QQuickItem& openMainView() {
        app.setPhase(Phase::ready);
        load();
        QQuickItem* view = find("mainView");
        if (!view) {
            throw std::runtime_error("no main view");
        }
        return *view;
    }
    // Looked up at each call and not kept, since reopening a library replaces the view along with
    // its view model.
    QObject& mainVM() { return *find("mainView")->property("vm").value<QObject*>(); }
    // Sends a drag that enters the middle of the window and drops there; whether the drop target
    // took the drag.
    bool dragAndDrop(QMimeData& data) {
        const QPoint at(window->width() / 2, window->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        // Read between the move and the drop, because a drop ends the drag and resets
        // `containsDrag`. The drop is sent even after a refused drag, so a test can also check
        // that nothing was opened.
        const bool contained = find("fileDropArea")->property("containsDrag").toBool();
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        settle();
        return contained;
    }
};

TEST_F(MainWindowTest, TheSpinnerShowsUntilStartUpEndsThenTheWelcomeScreenWithoutACredential) {
    load();
    EXPECT_NE(find("launchSpinner"), nullptr);
    app.start();
    EXPECT_NE(find("launchSpinner"), nullptr) << "the credential loads off the main thread";
    // `start` only queues the credential's loading. Nothing leaves the launching state until the
    // test runs the queued work itself, which makes the moment before it observable.
    work->runPending();
    settle();
    EXPECT_EQ(find("launchSpinner"), nullptr);
    EXPECT_NE(find("welcomeView"), nullptr);
    EXPECT_EQ(find("mainView"), nullptr);
}

TEST_F(MainWindowTest, EachOpenedLibraryGetsANewMainViewWithAnEmptyPlaylistName) {
    // The QPointer turns null when the view is destroyed. Comparing plain addresses would prove
    // nothing, as a new view may be allocated where the old one was.
    QPointer<QQuickItem> first = &openMainView();
    mainVM().setProperty("newPlaylistName", "Brouillon");
    app.setPhase(Phase::signedOut);
    settle();
    EXPECT_NE(find("welcomeView"), nullptr);
    app.setPhase(Phase::ready);
    settle();
    QQuickItem* second = find("mainView");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first.isNull()) << "the former view is gone";
    EXPECT_EQ(mainVM().property("newPlaylistName").toString(), "");
}

TEST_F(MainWindowTest, TheWindowHasItsSizesAndOneMiniPlayerThatReadsTheSameModel) {
    // Loaded while still launching: the sizes and the title do not wait for a library.
    load();
    EXPECT_EQ(window->minimumWidth(), 940);
    EXPECT_EQ(window->minimumHeight(), 600);
    EXPECT_EQ(window->width(), 1240);
    EXPECT_EQ(window->height(), 800);
    EXPECT_EQ(window->title(), "Lyrelle");

    app.setPhase(Phase::ready);
    settle();
    windows.open("mini");
    QQuickWindow* mini = windows.window("mini");
    ASSERT_NE(mini, nullptr);
    windows.open("mini");
    EXPECT_EQ(windows.window("mini"), mini) << "one mini player";
    EXPECT_EQ(mini->title(), "Mini-lecteur");
    EXPECT_EQ(mini->minimumWidth(), mini->maximumWidth()) << "sized by its content";
    app.settings().setVolume(0.25);
    settle();
    EXPECT_DOUBLE_EQ(find(mini, "volumeSlider")->property("value").toDouble(), 0.25);
    // Both windows have an item named volumeSlider, so each search starts from its own root: the
    // mini player's window for one, the main window's playerVolume for the other. One change of
    // the setting has to reach both.
    EXPECT_DOUBLE_EQ(
        find("playerVolume")->findChild<QQuickItem*>("volumeSlider")->property("value").toDouble(), 0.25);
    EXPECT_EQ(find(mini, "miniTitle")->property("text").toString(), "Aucun titre");
    EXPECT_EQ(find(mini, "miniArtist")->property("text").toString(), " ") << "the line keeps its height";
    EXPECT_FALSE(find(mini, "miniTransport")->isEnabled());
}

TEST_F(MainWindowTest, TheMiniPlayerClosesWithCtrlWAndEscape) {
    load();
    app.setPhase(Phase::ready);
    settle();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> closing[] = {{Qt::Key_W, Qt::ControlModifier},
                                                                 {Qt::Key_Escape, Qt::NoModifier}};
    // Each pass opens the mini player again, as the pass before has just closed it.
    for (const auto& [key, modifiers] : closing) {
        windows.open("mini");
        QQuickWindow* mini = windows.window("mini");
        // Shortcuts act in the active window only, so the key is sent once activation is
        // confirmed.
        mini->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mini));
        QTest::keyClick(mini, key, modifiers);
        settle();
        EXPECT_FALSE(mini->isVisible()) << key;
    }
}

TEST_F(MainWindowTest, TheDetailRootFollowsTheSearchTextAndTheSelection) {
    openMainView();
    app.setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
    // Two spaces count as no search, so the selected section stays at the root.
    app.setSearchText("  ");
    settle();
    EXPECT_EQ(rootPage()->objectName(), "albumsPage");
    // Without a selection and with a blank search, the root falls back to the home page.
    app.setSelection(std::nullopt);
    settle();
    EXPECT_EQ(rootPage()->objectName(), "homePage");
    app.setSearchText(" a ");
    settle();
    // Watches the page itself: going from " a " to " ab " has to keep this very object, and
    // clearing the text has to destroy it.
    QPointer<QQuickItem> search = rootPage();
    EXPECT_EQ(search->objectName(), "searchPage");
    app.setSearchText(" ab ");
    settle();
    EXPECT_EQ(rootPage(), search.data()) << "kept while the text stays non-blank";
    app.setSearchText("");
    settle();
    EXPECT_EQ(rootPage()->objectName(), "homePage");
    EXPECT_TRUE(search.isNull());
    app.setSearchText(" b ");
    settle();
    EXPECT_EQ(rootPage()->objectName(), "searchPage") << "a new search page";
}

// Both selections are of the playlist kind and differ only in their identifier. That has to be
// enough to rebuild the page, so that no state of list A shows in list B.
TEST_F(MainWindowTest, AnotherPlaylistGetsANewPage) {
    openMainView();
    app.setSelection(SidebarItem{SidebarItem::Kind::playlist, "A"});
    settle();
    QPointer<QQuickItem> pageA = rootPage();
    ASSERT_EQ(pageA->objectName(), "playlistPage");
    EXPECT_EQ(pageA->property("playlistID").toString(), "A");
    app.setSelection(SidebarItem{SidebarItem::Kind::playlist, "B"});
    settle();
    EXPECT_TRUE(pageA.isNull());
    EXPECT_EQ(rootPage()->property("playlistID").toString(), "B");
}

TEST_F(MainWindowTest, PushedPagesCoverTheRootAndBackIsOffered) {
    openMainView();
    QQuickItem* back = find("backButton");
    EXPECT_FALSE(back->isVisible());
    // Two pages are pushed before settling, so the artist ends on top, with the album and the root
    // hidden beneath it.
    app.navigate(Route{Route::Kind::album, "al1"});
    app.navigate(Route{Route::Kind::artist, "ar1"});
    settle();
    QQuickItem* artist = find("artistPage");
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(artist->property("artistID").toString(), "ar1");
    EXPECT_TRUE(artist->isVisible());
    EXPECT_FALSE(find("albumPage")->isVisible()) << "kept below, with its state";
    EXPECT_FALSE(find("detailRoot")->isVisible());
    EXPECT_TRUE(back->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*back));
    EXPECT_EQ(actions.calls, std::vector<std::string>{"goBack"});
}

TEST_F(MainWindowTest, NowPlayingHidesTheToolbarAndToastsStayAboveIt) {
    openMainView();
    app.setToasts({Toast{"t1", "Liste créée", false}});
    app.setShowNowPlaying(true);
    settle();
    EXPECT_FALSE(find("mainToolbar")->isVisible());
    QQuickItem* nowPlaying = find("nowPlayingView");
    ASSERT_NE(nowPlaying, nullptr);
    EXPECT_TRUE(nowPlaying->isVisible());
    QQuickItem* overlay = find("toastOverlay");
    EXPECT_TRUE(overlay->isVisible());
    // An item's z orders it among its siblings only, so the overlay is compared with the
    // grandparent of the now-playing view and not with the view itself.
    EXPECT_GT(overlay->z(), nowPlaying->parentItem()->parentItem()->z());

    // In the picture: the toast's background over the now-playing page, beside its symbol.
    QQuickItem* toast = find("toastRow");
    ASSERT_NE(toast, nullptr);
    const QImage picture = window->grabWindow();
    // Takes a point 4 pixels inside the toast's left edge at half its height. The second point
    // lies 40 pixels further left, so 36 pixels outside the toast. If the page were painted over
    // the toast, both points could show the same colour.
    const QPoint inToast = toast->mapToScene(QPointF(4, toast->height() / 2)).toPoint();
    const QPoint besideToast = inToast - QPoint(40, 0);
    EXPECT_NE(picture.pixelColor(inToast), picture.pixelColor(besideToast));

    app.setShowNowPlaying(false);
    settle();
    EXPECT_TRUE(find("mainToolbar")->isVisible());
    // The view is removed and not merely hidden, unlike the toolbar, which stays and becomes
    // visible again.
    EXPECT_EQ(find("nowPlayingView"), nullptr);
}

TEST_F(MainWindowTest, DropsTakeFileURLsOnlyAndForwardThemAll) {
    openMainView();
    window->show();
    QMimeData text;
    // The text equals a track's identifier, yet a drag without URLs is refused and its drop opens
    // nothing.
    text.setText("t1");
    EXPECT_FALSE(dragAndDrop(text));
    EXPECT_TRUE(actions.opened.empty());

    QMimeData files;
    // One audio file and one text file: the view does not filter by extension, so both URLs arrive
    // together in a single call.
    files.setUrls({QUrl::fromLocalFile("/music/a.flac"), QUrl::fromLocalFile("/music/notes.txt")});
    EXPECT_TRUE(dragAndDrop(files));
    ASSERT_EQ(actions.opened.size(), 1u);
    EXPECT_EQ(actions.opened[0], files.urls()) << "the model keeps the audio files";
}

TEST_F(MainWindowTest, ControlNAsksForAPlaylistWithoutTracksAndCreateClosesTheAlert) {
    openMainView();
    window->show();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    settle();
    auto* alert = find<QObject>(find("mainView"), "newPlaylistAlert");
    ASSERT_NE(alert, nullptr);
    // Either property will do, because a popup becomes visible before its opening transition ends
    // and `opened` turns true.
    EXPECT_TRUE(alert->property("opened").toBool() || alert->property("visible").toBool());
    EXPECT_EQ(find(alert, "alertMessage")->property("text").toString(), u"0 titre(s) y seront ajoutés.");

    // Three spaces are passed on exactly as typed: the view neither trims a blank name nor holds
    // it back.
    mainVM().setProperty("newPlaylistName", "   ");
    settle();
    QQuickItem* create = find(alert, "nameConfirm");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*create));
    settle();
    ASSERT_EQ(actions.created.size(), 1u);
    EXPECT_EQ(actions.created[0].name, "   ");
    EXPECT_TRUE(actions.created[0].trackIDs.isEmpty());
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_FALSE(request.pending());
    // The recorder only keeps the completion callback, so the test has to call it. The alert is
    // already closed by then and does not wait for the answer.
    actions.created[0].done(std::nullopt);
    EXPECT_EQ(find<QQuickItem>(alert, "nameField")->property("text").toString(), "");
}

// Not a check: pictures of the main window for a person to look at, written into the test folder:
// with its banner and an album pushed, and with the now-playing view open under a toast (states
// that the application itself reaches only once the album cards and the player bar exist).
TEST_F(MainWindowTest, DrawsTheMainWindowWithAnAlbumAndWithNowPlaying) {
    openMainView();
    window->show();
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    // Saving an image does not create missing folders, so the path is made first.
    folder.mkpath(".");
    app.settings().setForcedOffline(true);
    app.navigate(Route{Route::Kind::album, "al1"});
    settle();
    EXPECT_TRUE(window->grabWindow().save(folder.filePath("main-album.png")));
    // Builds on the first picture: the offline setting and the pushed album are still in place
    // under the now-playing view.
    app.setToasts({Toast{"t1", "Ajouté à « Route »", false}});
    app.setShowNowPlaying(true);
    settle();
    EXPECT_TRUE(window->grabWindow().save(folder.filePath("now-playing.png")));
}

} // namespace
} // namespace lyrelle
