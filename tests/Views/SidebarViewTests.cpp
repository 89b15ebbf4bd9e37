/*
 * Exercises the sidebar with synthetic mouse, key and drag events, then reads the outcome in three
 * places: the app model, the list of recorded actions, and the properties of the QML items. The
 * fixture fills the model before a window exists. Tests then open the sidebar alone, or the whole
 * main window for the drop test, and find rows by their visible title. Actions are recorded rather
 * than carried out, so a test completes a creation itself by calling the stored callback.
 */
#include "Library/Account.hpp"
#include "Library/Playlist.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QMimeData>

namespace lyrelle {
namespace {

using Kind = SidebarItem::Kind;

Playlist playlist(std::string id, std::string name, bool pinned = false) {
    Playlist made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.pinned = pinned;
    return made;
}

// The sidebar in a window of its own, over two playlists (the first kept offline).
class SidebarViewTest : public test::ViewFixture {
protected:
    // The tests depend on these values: the pinned state of "Rock" changes its menu wording, and
    // the admin role goes with the administration row that the arrow keys reach.
    SidebarViewTest() {
        app.setPlaylists({playlist("p1", "Rock", true), playlist("p2", "Jazz")});
        app.setAccount(Account{.id = "u1", .displayName = "Ann", .role = "admin"});
    }

    QQuickWindow& sidebar() {
        // Stores the window for click(), which sends its events there, so tests that click open
        // the sidebar first.
        window = &scene(R"(
            ApplicationWindow { width: 240; height: 720; SidebarView { anchors.fill: parent } })");
        return *window;
    }
    // The row of the list showing `title`.
    QQuickItem* row(const QString& title) const {
        auto* list = find("sidebarList");
        // Looks through the items the list holds at this moment; a title without an item gives
        // null, which click() reports as a failure.
        for (QQuickItem* shown : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (shown->property("title").toString() == title) {
                return shown;
            }
        }
        return nullptr;
    }
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        // A fatal assertion in a helper leaves the helper alone, so the calling test carries on
        // after a missing row.
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(window, button, Qt::NoModifier, centre(*item));
        settle();
    }
    // Popups are not QQuickItems, hence the lookup as QObject.
    bool opened(const QString& popup) const { return find<QObject>(popup)->property("opened").toBool(); }
};

TEST_F(SidebarViewTest, ClicksSelectRowsAndTheHighlightFollowsTheModel) {
    sidebar();
    // Starts with an album page open, so that the click can be seen to empty the path as well as
    // change the selection.
    app.setPath({Route{Route::Kind::album, "al1"}});
    click(row("Albums"));
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::albums, {}}));
    EXPECT_TRUE(app.path().isEmpty());
    EXPECT_TRUE(row("Albums")->property("highlighted").toBool());
    EXPECT_FALSE(row("Accueil")->property("highlighted").toBool());

    // Changes the model without a click, proving that the highlight is read from the selection and
    // not kept by the row.
    app.setSelection(SidebarItem{Kind::playlist, "p2"});
    settle();
    EXPECT_TRUE(row("Jazz")->property("highlighted").toBool());
    EXPECT_FALSE(row("Albums")->property("highlighted").toBool());

    click(row("Nouvelle liste…"));
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::playlist, "p2"})) << "the button selects nothing";
    EXPECT_TRUE(opened("newPlaylistDialog"));
}

TEST_F(SidebarViewTest, ArrowKeysMoveTheSelectionOverSelectableRows) {
    // Key events need an active window to reach the focused item.
    sidebar().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    click(row("Jazz"));
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::admin, {}})) << "over the button";
    // From the administration row, the first press skips the button back to "Jazz" and the second
    // reaches "Rock".
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::playlist, "p1"}));
}

TEST_F(SidebarViewTest, ThePlaylistMenuHasItsItemsAndRenamingCanBeCancelled) {
    sidebar();
    click(row("Albums"), Qt::RightButton);
    EXPECT_FALSE(opened("playlistMenu")) << "only playlists have a menu";
    click(row("Rock"), Qt::RightButton);
    ASSERT_TRUE(opened("playlistMenu"));
    auto* menu = find<QObject>("playlistMenu");
    std::vector<QString> entries;
    // Separators count as menu items, so they take an index here and appear as "—" in the expected
    // list.
    for (int at = 0; at < menu->property("count").toInt(); ++at) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, at));
        entries.push_back(entry->inherits("QQuickMenuSeparator") ? "—" : entry->property("text").toString());
    }
    EXPECT_EQ(entries,
              (std::vector<QString>{"Lire", "—", "Ne plus garder hors ligne", "Renommer…", "Supprimer…"}));

    click(find("menuRename"));
    EXPECT_FALSE(opened("playlistMenu"));
    ASSERT_TRUE(opened("renameDialog"));
    auto* renameDialog = find<QObject>("renameDialog");
    // The creation dialog has a "nameField" too, so the search is limited to the dialog under
    // test.
    EXPECT_EQ(find(renameDialog, "nameField")->property("text").toString(), "Rock");
    click(find(renameDialog, "nameCancel"));
    EXPECT_FALSE(opened("renameDialog"));
    EXPECT_FALSE(find("sidebar")->property("vm").value<QObject*>()->property("renaming").toBool());

    click(row("Jazz"), Qt::RightButton);
    // "Jazz" is not pinned, so the same item that offered to stop keeping "Rock" offline now
    // offers the download.
    EXPECT_EQ(find("menuKeepOffline")->property("text").toString(), "Télécharger la liste");
    click(find("menuKeepOffline"));
    // The list holds this single call, which also shows that the cancelled rename sent nothing.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"pinPlaylist(p2)"});
}

TEST_F(SidebarViewTest, CreatingAndDeletingGoThroughTheirDialogs) {
    sidebar().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    click(row("Nouvelle liste…"));
    auto* creation = find<QObject>("newPlaylistDialog");
    QQuickItem* field = find(creation, "nameField");
    EXPECT_EQ(field->property("text").toString(), "");
    // Without focus in the field, the typed letters would go elsewhere.
    field->forceActiveFocus();
    for (const char typed : std::string("Nuit")) {
        QTest::keyClick(window, typed);
    }
    click(find(creation, "nameConfirm"));
    EXPECT_FALSE(opened("newPlaylistDialog"));
    ASSERT_EQ(actions.created.size(), 1u);
    EXPECT_EQ(actions.created[0].name, "Nuit");
    // Plays the part of the finished creation: the callback receives the new id, and the selection
    // must move to that playlist.
    actions.created[0].done(QStringLiteral("p3"));
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::playlist, "p3"}));

    click(row("Rock"), Qt::RightButton);
    click(find("menuDelete"));
    auto* deletion = find<QObject>("deleteDialog");
    ASSERT_TRUE(opened("deleteDialog"));
    EXPECT_EQ(deletion->property("title").toString(), "Supprimer « Rock » ?");
    EXPECT_EQ(find(deletion, "deleteMessage")->property("text").toString(),
              "Les titres restent dans votre bibliothèque et sur cet ordinateur.");
    click(find(deletion, "deleteConfirm"));
    EXPECT_FALSE(opened("deleteDialog"));
    EXPECT_EQ(actions.calls.back(), "deletePlaylist(p1)");
}

TEST_F(SidebarViewTest, TextDroppedOnAPlaylistRowOfTheMainWindowIsAdded) {
    app.setPhase(AppModel::Phase::ready);
    load();
    window->show();
    settle();
    QQuickItem* target = row("Jazz");
    ASSERT_NE(target, nullptr);
    // Carries plain text and no URLs, the text being a track id. The drag events only point to
    // this object, so it has to outlive them.
    QMimeData data;
    data.setText("t1");
    const QPoint at = centre(*target);
    // Enter, move and drop are sent in the order of a real drag; the drop area must report the
    // drag before the drop is delivered.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    EXPECT_TRUE(find(target, "playlistDropArea")->property("containsDrag").toBool());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    settle();
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(actions.calls, std::vector<std::string>{"addTracksToPlaylist(p2, [t1])"});
    EXPECT_TRUE(actions.opened.empty()) << "not taken for files";
}

// Not a check: the sidebar with a running download, a playlist kept offline, a selected playlist and
// the administration, for a person to look at, written into the test folder.
TEST_F(SidebarViewTest, DrawsTheSidebar) {
    app.setActiveDownloads(3);
    app.setLastSync(Timestamp{1773147900});
    app.setSelection(SidebarItem{Kind::playlist, "p2"});
    sidebar();
    // Falls back to the system's temporary folder when the variable is not set.
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    folder.mkpath(".");
    EXPECT_TRUE(window->grabWindow().save(folder.filePath("sidebar.png")));
}

} // namespace
} // namespace lyrelle
