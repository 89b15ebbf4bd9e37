#include "Audio/PlaybackController.hpp"
#include "Views/Library/Albums/AlbumListModel.hpp"
#include "Views/Library/Albums/AlbumsPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <algorithm>

namespace lyrelle {
namespace {

using Kind = SidebarItem::Kind;

// The main window over the server double's synced account, driven by the keyboard alone.
class KeyboardTest : public test::SessionViewFixture {
protected:
    void showMainWindow() {
        load();
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
        settle();
    }

    // Presses Tab until the item named `name` has the focus; false when a round of the window's
    // focus chain never reaches it.
    bool tabTo(const QString& name) {
        for (int presses = 0; presses < 30; ++presses) {
            if (QQuickItem* item = find(name); item && item->hasActiveFocus()) {
                return true;
            }
            press(Qt::Key_Tab);
        }
        return false;
    }

    // Whether `menu` is open with its top left corner on `item` (its edges included).
    static bool openAt(QObject* menu, QQuickItem* item) {
        if (!menu || !menu->property("opened").toBool() || menu->property("count").toInt() == 0) {
            return false;
        }
        auto* parent = menu->property("parent").value<QQuickItem*>();
        const QPointF corner =
            parent->mapToScene(QPointF(menu->property("x").toReal(), menu->property("y").toReal()));
        const QRectF on =
            item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-1, -1, 1, 1);
        return on.contains(corner);
    }
    // The item the list or grid `view` shows for `index`.
    static QQuickItem* shownAt(QQuickItem* view, int index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }

    // The track row that shows the keyboard's ring, or null.
    QQuickItem* ringedRow() const {
        QQuickItem* ringed = nullptr;
        visitTree(window, [&](QObject* next) {
            auto* item = qobject_cast<QQuickItem*>(next);
            if (item && item->objectName() == "trackRow" && item->isVisible() &&
                item->property("keyboardFocus").toBool()) {
                ringed = item;
            }
            return ringed != nullptr;
        });
        return ringed;
    }
    // How many focus marks the window shows: the rings of rows and cards, and the controls that draw
    // where the keyboard is.
    int marksShown() const {
        int marks = 0;
        visitTree(window, [&](QObject* next) {
            if (auto* item = qobject_cast<QQuickItem*>(next); item && item->isVisible()) {
                marks += item->property("keyboardFocus").toBool() + item->property("visualFocus").toBool();
            }
            return false;
        });
        return marks;
    }

    // The focus rings shown below `root`.
    static int ringsShown(QQuickItem* root) {
        int shown = 0;
        for (QQuickItem* child : root->childItems()) {
            shown += (child->objectName() == "focusFrame" && child->isVisible()) + ringsShown(child);
        }
        return shown;
    }
};

TEST_F(KeyboardTest, TabAndTheArrowsOpenEachSectionThenAnAlbumFromTheGrid) {
    showMainWindow();
    ASSERT_TRUE(tabTo("sidebarList")) << "Tab reaches the sidebar";

    std::vector<Kind> opened;
    for (int step = 0; step < 6; ++step) {
        press(Qt::Key_Down);
        opened.push_back(app.selection()->kind);
    }
    EXPECT_EQ(ringsShown(find("sidebarList")), 1) << "the selected row shows the keyboard";
    EXPECT_EQ(opened, (std::vector<Kind>{Kind::albums, Kind::artists, Kind::tracks, Kind::favorites,
                                         Kind::history, Kind::downloads}));
    while (app.selection()->kind != Kind::albums) {
        press(Qt::Key_Up);
    }

    auto* pageVM = find<AlbumsPageVM>("albumsPageVM");
    ASSERT_NE(pageVM, nullptr);
    waitUntil([&] { return pageVM->loaded(); }, "the albums' first load");
    settle();
    ASSERT_GE(pageVM->albums()->albums().size(), 2u);
    ASSERT_TRUE(tabTo("albumGrid")) << "Tab goes on from the sidebar into the page";
    QQuickItem* grid = find("albumGrid");
    EXPECT_EQ(grid->property("currentIndex").toInt(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(grid->property("currentIndex").toInt(), 1);
    EXPECT_EQ(ringsShown(grid), 1);
    // Not a check: a picture of the keyboard's place for a person to look at.
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    folder.mkpath(".");
    EXPECT_TRUE(window->grabWindow().save(folder.filePath("keyboard-album-grid.png")));

    press(Qt::Key_Return);
    EXPECT_EQ(actions.calls,
              std::vector<std::string>{"navigate(album " + pageVM->albums()->albums()[1].id + ")"})
        << "the album under the ring opens, and only that";
}

// The window opens with the keys in the sidebar. Tab goes on through the toolbar, down into the
// page, then the player bar, and only then to the sync button below the sidebar; Shift+Tab (Backtab,
// as the desktop sends it) the other way.
TEST_F(KeyboardTest, TheSidebarHasTheKeysAtFirstAndTabGoesThroughTheToolbarThenThePage) {
    showMainWindow();
    EXPECT_TRUE(find("sidebarList")->hasActiveFocus()) << "the keys go to the sidebar at once";
    press(Qt::Key_Down);
    ASSERT_EQ(app.selection()->kind, Kind::albums) << "the arrows move through the sections at once";
    auto* pageVM = find<AlbumsPageVM>("albumsPageVM");
    ASSERT_NE(pageVM, nullptr);
    waitUntil([&] { return pageVM->loaded(); }, "the albums' first load");
    settle();

    // The named items that have the focus (or hold the item that has it), key after key, until the
    // sidebar has it again.
    const auto round = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        std::vector<std::string> names;
        do {
            press(key, modifiers);
            QQuickItem* focus = window->activeFocusItem();
            while (focus && focus->objectName().isEmpty()) {
                focus = focus->parentItem();
            }
            names.push_back(focus ? focus->objectName().toStdString() : "");
        } while (names.back() != "sidebarList" && names.size() < 20);
        return names;
    };
    const std::vector<std::string> forward = round(Qt::Key_Tab, Qt::NoModifier);
    // The player bar's queue and mini player buttons and its volume: its other controls wait for a
    // current track.
    EXPECT_EQ(forward, (std::vector<std::string>{"albumSortButton", "downloadedOnlyToggle", "searchField",
                                                 "albumGrid", "playerQueueButton", "playerMiniButton",
                                                 "volumeSlider", "syncButton", "sidebarList"}));
    std::vector<std::string> backward = round(Qt::Key_Backtab, Qt::ShiftModifier);
    std::reverse(backward.begin(), backward.end() - 1);
    EXPECT_EQ(backward, forward);

    // Offline, the sync button cannot be used: Tab and Shift+Tab pass it by.
    app.setIsOnline(false);
    settle();
    ASSERT_FALSE(find("syncButton")->isEnabled());
    ASSERT_TRUE(tabTo("volumeSlider"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(find("sidebarList")->hasActiveFocus());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(find("volumeSlider")->hasActiveFocus());
}

// A search typed, Tab goes to its results, where Return acts on what the keys are on: never to the
// sync button, where Return would start a sync.
TEST_F(KeyboardTest, TabFromTheSearchFieldGoesToTheResults) {
    showMainWindow();
    ASSERT_TRUE(tabTo("searchField"));
    for (const char letter : std::string_view("nuit")) {
        QTest::keyClick(window, letter);
    }
    settle();
    QQuickItem* results = find("searchPage");
    ASSERT_NE(results, nullptr);
    waitUntil([&] { return find("tracksSection")->isVisible(); }, "the search's results");
    settle();
    press(Qt::Key_Tab);
    EXPECT_TRUE(results->isAncestorOf(window->activeFocusItem()))
        << window->activeFocusItem()->objectName().toStdString();
    press(Qt::Key_Return);
    EXPECT_EQ(std::ranges::count(actions.calls, "performSync"), 0);
    ASSERT_EQ(actions.calls.size(), 1u);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(find("searchField")->hasActiveFocus()) << "and back";
}

// Alt and the underlined letter of a menu's title open that menu, with its items; Escape gives the
// keys back to where they were. From the search field too, which types nothing of it.
TEST_F(KeyboardTest, AltAndTheLetterOfAMenusTitleOpenIt) {
    showMainWindow();
    QQuickItem* sidebar = find("sidebarList");
    ASSERT_TRUE(tabTo("sidebarList"));
    const std::pair<Qt::Key, QString> menus[] = {{Qt::Key_F, "fileMenu"},
                                                 {Qt::Key_A, "viewMenu"},
                                                 {Qt::Key_L, "playbackMenu"},
                                                 {Qt::Key_B, "libraryMenu"}};
    for (const auto& [letter, name] : menus) {
        auto* menu = find<QObject>(name);
        press(letter, Qt::AltModifier);
        EXPECT_TRUE(menu->property("opened").toBool()) << name.toStdString();
        EXPECT_GT(menu->property("count").toInt(), 0) << name.toStdString();
        press(Qt::Key_Escape);
        EXPECT_FALSE(menu->property("visible").toBool()) << name.toStdString();
        EXPECT_TRUE(sidebar->hasActiveFocus()) << name.toStdString();
    }

    ASSERT_TRUE(tabTo("searchField"));
    press(Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(find<QObject>("playbackMenu")->property("opened").toBool());
    EXPECT_EQ(find("searchField")->property("text").toString(), "");
    press(Qt::Key_Escape);
    EXPECT_TRUE(find("searchField")->hasActiveFocus());
}

TEST_F(KeyboardTest, TheArrowsReachNewPlaylistInTheSidebarAndReturnOpensItsAlert) {
    showMainWindow();
    ASSERT_TRUE(tabTo("sidebarList"));
    QQuickItem* button = find("newPlaylistButton");
    ASSERT_NE(button, nullptr);
    for (int presses = 0; presses < 20 && ringsShown(button) == 0; ++presses) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(ringsShown(button), 1);
    const auto selected = app.selection();
    press(Qt::Key_Return);
    EXPECT_TRUE(find<QObject>("newPlaylistDialog")->property("opened").toBool());
    EXPECT_EQ(app.selection(), selected);
}

TEST_F(KeyboardTest, ReturnPlaysTheTrackRowUnderTheRingAndSpaceStillPlaysOrPauses) {
    app.setSelection(SidebarItem{Kind::tracks, {}});
    showMainWindow();
    auto* list = find("trackList");
    ASSERT_NE(list, nullptr);
    waitUntil([&] { return list->property("count").toInt() >= 2; }, "the tracks' first load");
    settle();
    ASSERT_TRUE(tabTo("trackList"));
    press(Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), 1);
    int ringed = 0;
    for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        ringed += row->property("keyboardFocus").toBool();
    }
    EXPECT_EQ(ringed, 1);
    press(Qt::Key_Return);
    ASSERT_EQ(actions.calls.size(), 1u);
    EXPECT_TRUE(actions.calls[0].starts_with("play(")) << actions.calls[0];
    EXPECT_TRUE(actions.calls[0].ends_with(", 1)")) << "the second row";

    // A track current and paused in the real player: a list takes no Space, so it plays.
    test::ManualResolver resolver;
    resolver.serve(app.playback());
    Track track;
    track.id = "t1";
    app.playback().play({track}, 0, false);
    app.playback().pause();
    press(Qt::Key_Space);
    EXPECT_TRUE(app.playback().isPlaying());
    EXPECT_EQ(list->property("currentIndex").toInt(), 1);
    EXPECT_EQ(actions.calls.size(), 1u);
}

// The Menu key and Shift+F10 open the menu a right click opens, at the card or row under the ring.
TEST_F(KeyboardTest, TheMenuKeysOpenTheMenuOfTheCardOrRowUnderTheRingAtIt) {
    app.setSelection(SidebarItem{Kind::albums, {}});
    showMainWindow();
    auto* pageVM = find<AlbumsPageVM>("albumsPageVM");
    ASSERT_NE(pageVM, nullptr);
    waitUntil([&] { return pageVM->loaded(); }, "the albums' first load");
    settle();
    ASSERT_TRUE(tabTo("albumGrid"));
    press(Qt::Key_Right);
    QQuickItem* card = find(shownAt(find("albumGrid"), 1), "albumCard");
    ASSERT_NE(card, nullptr);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> menuKeys[] = {{Qt::Key_Menu, Qt::NoModifier},
                                                                  {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : menuKeys) {
        press(key, modifiers);
        EXPECT_TRUE(openAt(find<QObject>(card, "albumMenu"), card)) << key;
        press(Qt::Key_Escape);
    }
    EXPECT_TRUE(actions.calls.empty()) << "opening a menu does nothing else";

    app.setSelection(SidebarItem{Kind::tracks, {}});
    settle();
    QQuickItem* list = find("trackList");
    ASSERT_NE(list, nullptr);
    waitUntil([&] { return list->property("count").toInt() >= 2; }, "the tracks' first load");
    settle();
    ASSERT_TRUE(tabTo("trackList"));
    press(Qt::Key_Down);
    QQuickItem* row = shownAt(list, 1);
    for (const auto& [key, modifiers] : menuKeys) {
        press(key, modifiers);
        EXPECT_TRUE(openAt(find<QObject>(row, "trackMenu"), row)) << key;
        press(Qt::Key_Escape);
    }
    EXPECT_TRUE(actions.calls.empty());
}

// One focus mark at a time, on what has the keys, on the pages with track rows: Tab onto a row, Tab
// on (to the buttons of the page's header, or beyond the page), Shift+Tab back to the row; Return then
// plays the row under the ring.
TEST_F(KeyboardTest, OneFocusMarkAtATimeOnEachPageWithTrackRows) {
    showMainWindow();
    const std::pair<const char*, std::function<void()>> pages[] = {
        {"album",
         [&] {
             app.setPath({Route{Route::Kind::album, "al0"}});
         }},
        {"artist",
         [&] {
             app.setPath({Route{Route::Kind::artist, "ar0"}});
         }},
        {"tracks",
         [&] {
             app.setPath({});
             app.setSelection(SidebarItem{Kind::tracks, {}});
         }},
    };
    for (const auto& [page, open] : pages) {
        open();
        settle();
        waitUntil([&] { return find("trackRow") != nullptr; }, page);
        settle();
        QQuickItem* row = nullptr;
        for (int presses = 0; presses < 30 && !row; ++presses) {
            press(Qt::Key_Tab);
            row = ringedRow();
        }
        ASSERT_NE(row, nullptr) << page;
        // The row, or the list's item that holds it.
        const auto rowHasTheKeys = [&] {
            QQuickItem* focus = window->activeFocusItem();
            return focus && (focus == row || focus->isAncestorOf(row));
        };
        EXPECT_TRUE(rowHasTheKeys()) << page;
        EXPECT_EQ(marksShown(), 1) << page;
        press(Qt::Key_Tab);
        EXPECT_EQ(ringedRow(), nullptr) << page;
        EXPECT_EQ(marksShown(), 1) << page;
        // A highlighted button ("Lire") draws no focus of its own: its ring does.
        if (QQuickItem* focus = window->activeFocusItem(); focus->property("highlighted").toBool()) {
            QQuickItem* ring = find(focus, "focusFrame");
            EXPECT_TRUE(ring && ring->isVisible()) << page;
        }
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(ringedRow(), row) << page;
        EXPECT_TRUE(rowHasTheKeys()) << page;
        EXPECT_EQ(marksShown(), 1) << page;

        actions.calls.clear();
        press(Qt::Key_Return);
        ASSERT_EQ(actions.calls.size(), 1u) << page;
        EXPECT_TRUE(actions.calls[0].starts_with("play(")) << page << ": " << actions.calls[0];
        // Back to the sidebar for the next page.
        find("sidebarList")->forceActiveFocus();
    }
}

} // namespace
} // namespace lyrelle
