/*
 * Checks the sidebar at three levels: the rules that turn playlists, a download count and an
 * account into rows, the view model that ties those rows to the application model, and the QML
 * view under mouse and keyboard. State set on `app` flows into the rows, and the user's choices
 * come back as its selection or as calls recorded in `actions`. A creation stays open until the
 * test calls its recorded `done`, which plays the end of the operation. The row numbers rest on
 * seven fixed rows, followed by the playlists, the creation button and, for an administrator, the
 * administration.
 */
#include "Library/Playlist.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "Model/ModelFixture.hpp"
#include "Server/Account.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/FakeAppActions.hpp"
#include "Views/Shell/SidebarRules.hpp"
#include "Views/Shell/SidebarVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QMimeData>
#include <QSignalSpy>

namespace lyrelle {
namespace {

using Kind = SidebarItem::Kind;
using SidebarRules::Row;
using SidebarRules::RowKind;

// The names and the pin are the only fields the sidebar tests vary; the other fields keep their
// defaults.
Playlist playlist(std::string id, std::string name, bool pinned = false) {
    Playlist made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.pinned = pinned;
    return made;
}

Account account(std::string role) {
    return Account{.id = "u1", .email = "ann@example.org", .displayName = "Ann", .role = std::move(role)};
}

SidebarItem item(Kind kind, QString playlistID = {}) {
    return SidebarItem{kind, std::move(playlistID)};
}

// Comparing all titles at once checks the number and order of the rows together, and a failure
// prints the whole list.
std::vector<QString> titles(const std::vector<Row>& rows) {
    std::vector<QString> made;
    for (const Row& row : rows) {
        made.push_back(row.title);
    }
    return made;
}

TEST(SidebarRulesTest, TheSectionsComeInOrderWithTheButtonAfterThePlaylists) {
    // With no playlist and no account there are eight rows: the seven fixed ones at 0 to 6 and the
    // button at 7.
    const auto rows = SidebarRules::rows({}, 0, std::nullopt);
    EXPECT_EQ(titles(rows),
              (std::vector<QString>{"Accueil", "Albums", "Artistes", "Titres", "Favoris", "Écoutés récemment",
                                    "Téléchargements", "Nouvelle liste…"}));
    EXPECT_EQ(rows[0].section, "");
    EXPECT_EQ(rows[5].section, "Bibliothèque");
    EXPECT_EQ(rows[6].section, "Sur cet ordinateur");
    EXPECT_EQ(rows[6].item, item(Kind::downloads));
    EXPECT_EQ(rows[7].section, "Listes de lecture") << "without playlists the section holds the button only";
    EXPECT_EQ(rows[7].kind, RowKind::newPlaylist);
    // The button carries no item, so there is nothing that selecting it could open.
    EXPECT_EQ(rows[7].item, std::nullopt);

    // The second playlist is pinned and comes first by name, yet stays second: neither sorts the
    // rows. Seven fixed rows, two playlists and the button make ten.
    const auto withPlaylists = SidebarRules::rows(
        {playlist("p2", "Zèbre <b>gras</b>"), playlist("p1", "Rock", true)}, 0, std::nullopt);
    ASSERT_EQ(withPlaylists.size(), 10u);
    EXPECT_EQ(withPlaylists[7].title, "Zèbre <b>gras</b>") << "verbatim, in the model's order";
    EXPECT_EQ(withPlaylists[7].item, item(Kind::playlist, "p2"));
    EXPECT_EQ(withPlaylists[8].kind, RowKind::playlist);
    EXPECT_EQ(withPlaylists[9].kind, RowKind::newPlaylist);
}

TEST(SidebarRulesTest, TheAdministrationShowsForTheRoleAdminExactly) {
    // The role is compared exactly, including its case, and a missing account counts as no
    // administrator.
    const std::pair<std::optional<Account>, bool> cases[] = {
        {account("admin"), true}, {account("listener"), false}, {account("Admin"), false},
        {account(""), false},     {std::nullopt, false},
    };
    for (const auto& [who, shown] : cases) {
        const auto rows = SidebarRules::rows({}, 0, who);
        const std::string role = who ? who->role : "(none)";
        // The administration comes after the button, so looking at the last row is enough; without
        // it, that row is the button.
        EXPECT_EQ(rows.back().title == "Administration", shown) << role;
        if (shown) {
            EXPECT_EQ(rows.back().section, "Cluster");
            EXPECT_EQ(rows.back().symbol, "server.rack");
            EXPECT_EQ(rows.back().item, item(Kind::admin));
        }
    }
}

TEST(SidebarRulesTest, TheDownloadsBadgeShowsFromOneRunningDownload) {
    // Zero and negative counts give no badge, and a large count is neither shortened nor grouped:
    // 1234 stays "1234".
    const std::pair<int, QString> cases[] = {{-1, ""}, {0, ""}, {1, "1"}, {3, "3"}, {1234, "1234"}};
    for (const auto& [running, badge] : cases) {
        EXPECT_EQ(SidebarRules::rows({}, running, std::nullopt)[6].badge, badge) << running;
    }
}

TEST(SidebarRulesTest, APinnedPlaylistShowsTheDownloadSymbolAndOffersToStopKeepingIt) {
    // The two playlists take rows 7 and 8. The menu title names the action that would change the
    // current state, so a pinned playlist offers to stop.
    const auto rows = SidebarRules::rows({playlist("p1", "A", true), playlist("p2", "B")}, 0, std::nullopt);
    EXPECT_EQ(rows[7].symbol, "arrow.down.circle");
    EXPECT_TRUE(rows[7].pinned);
    EXPECT_EQ(SidebarRules::keepOfflineTitle(true), "Ne plus garder hors ligne");
    EXPECT_EQ(rows[8].symbol, "music.note.list");
    EXPECT_EQ(SidebarRules::keepOfflineTitle(false), "Télécharger la liste");
    EXPECT_EQ(SidebarRules::deletionTitle("Rock"), "Supprimer « Rock » ?");
    EXPECT_EQ(SidebarRules::deletionTitle(""), "Supprimer «  » ?");
}

TEST(SidebarRulesTest, StepsReachTheButtonAndStopAtTheEnds) {
    const auto rows = SidebarRules::rows({playlist("p1", "A")}, 0, account("admin"));
    // 0 home … 6 downloads, 7 p1, 8 the button, 9 administration.
    const std::tuple<int, int, int> cases[] = {
        {-1, 1, 0}, {-1, -1, 0}, {0, -1, 0}, {0, 1, 1}, {7, 1, 8},
        {8, 1, 9},  {9, -1, 8},  {8, -1, 7}, {9, 1, 9},
    };
    for (const auto& [from, direction, reached] : cases) {
        EXPECT_EQ(SidebarRules::step(rows, from, direction), reached) << from << " " << direction;
    }
}

// The sidebar's view model over a real application model (not started) and recorded operations.
class SidebarVMTest : public test::ModelFixture {
protected:
    // The body runs after all members below are built, so the context is complete when the view
    // model receives it, and the playlists are already in the model.
    SidebarVMTest() {
        app.setPlaylists({playlist("p1", "Rock", true), playlist("p2", "Jazz")});
        vm.setContext(&context);
    }
    // The row of a playlist (after the seven fixed rows).
    static int rowOf(int playlistIndex) { return 7 + playlistIndex; }
    // Seven fixed rows and the constructor's two playlists put the button at 9; another number of
    // playlists there moves it.
    static constexpr int newPlaylistButton = 9;

    // Declared first because the services and the context below are built from it.
    AppModel& app = build();
    test::FakeAppActions actions;
    NewPlaylistRequest request;
    ImportService imports{app};
    AlbumEditService albumEdits{app};
    // The null stands where the window manager goes; these tests open no window.
    AppContext context{app, actions, request, nullptr, imports, albumEdits};
    // Declared last so that it is destroyed first, while the context it was given still exists.
    SidebarVM vm;
};

TEST_F(SidebarVMTest, SelectingARowOpensItsSectionAtItsRootAndNoneIsIgnored) {
    // An open album and the playing view are set up first, so that the selection has something to
    // clear.
    app.setPath({Route{Route::Kind::album, "al1"}});
    app.setShowNowPlaying(true);
    QSignalSpy path(&app, &AppModel::pathChanged);
    vm.select(1);
    EXPECT_EQ(app.selection(), item(Kind::albums));
    EXPECT_TRUE(app.path().isEmpty());
    EXPECT_FALSE(app.showNowPlaying());
    // The path is cleared in one change, so its listeners hear of it once.
    EXPECT_EQ(path.count(), 1);

    // Three selections that must do nothing: none at all, the button without an item, and a row
    // past the end.
    vm.setSelection(std::nullopt);
    vm.select(newPlaylistButton);
    vm.select(99);
    EXPECT_EQ(app.selection(), item(Kind::albums));
    vm.select(rowOf(1));
    EXPECT_EQ(app.selection(), item(Kind::playlist, "p2"));
}

TEST_F(SidebarVMTest, TheSelectedRowFollowsTheModelWhoeverSetsIt) {
    SidebarListModel& rows = *vm.rows();
    EXPECT_EQ(rows.selectedRow(), 0) << "home at first";
    app.setSelection(item(Kind::playlist, "p2"));
    EXPECT_EQ(rows.selectedRow(), rowOf(1));
    EXPECT_TRUE(rows.data(rows.index(rowOf(1)), SidebarListModel::selectedRole).toBool());
    EXPECT_FALSE(rows.data(rows.index(0), SidebarListModel::selectedRole).toBool());
    // A step goes through the application's selection: from p2 at row 8 it reaches p1 at row 7.
    vm.step(-1);
    EXPECT_EQ(app.selection(), item(Kind::playlist, "p1"));
    // A selected playlist that isn't listed highlights no row, instead of leaving the highlight on
    // the previous one.
    app.setSelection(item(Kind::playlist, "gone"));
    EXPECT_EQ(rows.selectedRow(), -1);
}

TEST_F(SidebarVMTest, ABadgeOrAPinChangesItsRowOnlyAndNewPlaylistsResetTheList) {
    SidebarListModel& rows = *vm.rows();
    // A reset makes a view rebuild all its rows, so it is kept for rows that come or go. The spies
    // start after the fixture's own setup, so they count only the changes below.
    QSignalSpy reset(&rows, &SidebarListModel::modelReset);
    QSignalSpy changed(&rows, &SidebarListModel::dataChanged);
    app.setActiveDownloads(3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 6);
    EXPECT_EQ(rows.data(rows.index(6), SidebarListModel::badgeRole), "3");
    // The same two playlists in the same order, with only the pin of p1 gone, so one change for
    // row 7 is expected.
    app.setPlaylists({playlist("p1", "Rock"), playlist("p2", "Jazz")});
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), rowOf(0));
    EXPECT_EQ(rows.data(rows.index(rowOf(0)), SidebarListModel::keepOfflineTitleRole),
              "Télécharger la liste");
    EXPECT_EQ(reset.count(), 0);

    app.setPlaylists({playlist("p2", "Jazz")});
    app.setAccount(account("admin"));
    // One reset for the playlist that left and one for the administration row that came.
    EXPECT_EQ(reset.count(), 2);
    // Seven fixed rows, one playlist, the button and the administration.
    EXPECT_EQ(rows.rowCount(), 10);
}

// The pinned p1 is unpinned and p2 is pinned. An ID that isn't listed, or an empty one, leads to
// no call at all.
TEST_F(SidebarVMTest, TheMenuActsOnItsPlaylistWhileItIsListed) {
    vm.play("p1");
    vm.toggleKeepOffline("p1");
    vm.toggleKeepOffline("p2");
    vm.play("gone"); // deleted while the menu was open
    vm.toggleKeepOffline("");
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"playPlaylist(p1)", "unpinPlaylist(p1)", "pinPlaylist(p2)"}));
}

TEST_F(SidebarVMTest, CreatingStartsWithAnEmptyNameAndShowsTheNewPlaylistOnlyWhenOneIsMade) {
    QSignalSpy creating(&vm, &SidebarVM::creatingChanged);
    // Fills the shared name field through a rename first, to show that starting a creation empties
    // it.
    vm.startRenaming("p1");
    EXPECT_EQ(vm.newName(), "Rock");
    vm.endRenaming();
    vm.startCreating();
    EXPECT_TRUE(vm.creating());
    EXPECT_EQ(vm.newName(), "") << "also after a rename filled the field";

    app.setSelection(item(Kind::albums));
    app.setPath({Route{Route::Kind::album, "al1"}});
    app.setShowNowPlaying(true);
    vm.setNewName("   ");
    vm.create();
    ASSERT_EQ(actions.created.size(), 1u);
    EXPECT_EQ(actions.created[0].name, "   ") << "the model trims";
    EXPECT_TRUE(actions.created[0].trackIDs.isEmpty());
    // A `done` without an ID means that no playlist was made, so the selection and the playing
    // view stay as they are.
    actions.created[0].done(std::nullopt);
    EXPECT_EQ(app.selection(), item(Kind::albums)) << "nothing made: nothing changes";
    EXPECT_TRUE(app.showNowPlaying());

    vm.setNewName("Nuit");
    vm.create();
    // The alert closes before the creation ends, so showing the new playlist can't depend on the
    // alert still being open.
    vm.endCreating();
    EXPECT_FALSE(vm.creating());
    EXPECT_EQ(vm.newName(), "Nuit") << "kept until the next alert";
    // Index 1 is the second creation; the blank name was recorded at 0.
    actions.created[1].done(QStringLiteral("local-9"));
    EXPECT_EQ(app.selection(), item(Kind::playlist, "local-9"));
    EXPECT_TRUE(app.path().isEmpty());
    EXPECT_FALSE(app.showNowPlaying());
    // Once for the start and once for the end; neither the renaming nor create() itself changes
    // the state.
    EXPECT_EQ(creating.count(), 2);
}

TEST_F(SidebarVMTest, ACreationEndingAfterTheSidebarWentStillShowsThePlaylist) {
    auto gone = std::make_unique<SidebarVM>();
    gone->setContext(&context);
    gone->setNewName("Nuit");
    gone->create();
    // The recorded `done` outlives the view model here, so it must reach the application model
    // without going through the destroyed object.
    gone.reset();
    actions.created.at(0).done(QStringLiteral("p9"));
    EXPECT_EQ(app.selection(), item(Kind::playlist, "p9"));
}

TEST_F(SidebarVMTest, RenamingFillsTheNameAndCancellingCallsNothing) {
    vm.startRenaming("p2");
    EXPECT_TRUE(vm.renaming());
    EXPECT_EQ(vm.newName(), "Jazz");
    vm.endRenaming();
    EXPECT_FALSE(vm.renaming());
    // Ending the renaming forgets its playlist, so a late rename() has no target and makes no
    // call.
    vm.rename();
    EXPECT_TRUE(actions.calls.empty()) << "cancelled: no rename";

    vm.startRenaming("p2");
    vm.setNewName("Jazz du soir");
    // The rename has to come before endRenaming(), which drops the target.
    vm.rename();
    vm.endRenaming();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"renamePlaylist(p2, Jazz du soir)"});
}

TEST_F(SidebarVMTest, TheDeleteConfirmationNamesThePlaylistAndDeletesOnlyOnConfirmation) {
    vm.startDeleting("p1");
    EXPECT_TRUE(vm.deleting());
    EXPECT_EQ(vm.deletionTitle(), "Supprimer « Rock » ?");
    vm.endDeleting();
    // As with renaming, ending the question forgets the playlist, so a confirmation after it
    // deletes nothing.
    vm.confirmDeletion();
    EXPECT_TRUE(actions.calls.empty());
    vm.startDeleting("p1");
    vm.confirmDeletion();
    vm.endDeleting();
    EXPECT_FALSE(vm.deleting());
    EXPECT_EQ(actions.calls, std::vector<std::string>{"deletePlaylist(p1)"});
}

TEST_F(SidebarVMTest, ADropOnAPlaylistHandsItsLinesOverAndNothingElseTakesAny) {
    // The dropped text holds one track ID per line. The unknown "zz" is passed on as it is, while
    // a drop without a playlist or with only blank lines makes no call.
    vm.drop("p2", "t1\nzz\nt2");
    vm.drop("", "t1");
    vm.drop("p1", "\n\n");
    EXPECT_EQ(actions.calls, std::vector<std::string>{"addTracksToPlaylist(p2, [t1, zz, t2])"});
    EXPECT_EQ(app.selection(), item(Kind::home)) << "a drop selects nothing";
}

// The sidebar in a window of its own, over two playlists (the first kept offline).
class SidebarViewTest : public test::ViewFixture {
protected:
    // Gives eleven rows: Rock at 7, Jazz at 8, the button at 9 and the administration at 10.
    SidebarViewTest() {
        app.setPlaylists({playlist("p1", "Rock", true), playlist("p2", "Jazz")});
        app.setAccount(Account{.id = "u1", .displayName = "Ann", .role = "admin"});
    }

    // Points `window` at the new scene. The click and press helpers act on that member, so a test
    // needs this or load() before them.
    QQuickWindow& sidebar() {
        window = &scene(R"(
            ApplicationWindow { width: 240; height: 720; SidebarView { anchors.fill: parent } })");
        return *window;
    }
    // The row of the list showing `title`.
    QQuickItem* row(const QString& title) const {
        auto* list = find("sidebarList");
        // The rows' items are children of the list's content item, where other items may stand
        // too; those have no matching title and are passed over.
        for (QQuickItem* shown : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (shown->property("title").toString() == title) {
                return shown;
            }
        }
        return nullptr;
    }
    // A null item fails the check and ends only this helper. Settling afterwards lets popups and
    // bindings catch up before the test looks at them.
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(window, button, Qt::NoModifier, centre(*item));
        settle();
    }
    // Qt reports `opened` only once the opening transition is over, so this is asked after the
    // window has settled.
    bool opened(const QString& popup) const { return find<QObject>(popup)->property("opened").toBool(); }
    void press(Qt::Key key) {
        QTest::keyClick(window, key);
        settle();
    }
    // The titles of the rows that show the keyboard's ring, one line each.
    QString ringed() const {
        // Collects every ringed row, so a second ring left behind adds a line and fails the
        // comparison.
        QStringList titles;
        for (QQuickItem* shown :
             find("sidebarList")->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (QQuickItem* ring = find(shown, "focusFrame"); ring && ring->isVisible()) {
                titles.append(shown->property("title").toString());
            }
        }
        return titles.join('\n');
    }
};

TEST_F(SidebarViewTest, ClicksSelectRowsAndTheHighlightFollowsTheModel) {
    sidebar();
    app.setPath({Route{Route::Kind::album, "al1"}});
    click(row("Albums"));
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::albums, {}}));
    EXPECT_TRUE(app.path().isEmpty());
    EXPECT_TRUE(row("Albums")->property("highlighted").toBool());
    EXPECT_FALSE(row("Accueil")->property("highlighted").toBool());

    app.setSelection(SidebarItem{Kind::playlist, "p2"});
    settle();
    EXPECT_TRUE(row("Jazz")->property("highlighted").toBool());
    EXPECT_FALSE(row("Albums")->property("highlighted").toBool());

    click(row("Nouvelle liste…"));
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::playlist, "p2"})) << "the button selects nothing";
    EXPECT_TRUE(opened("newPlaylistDialog"));
}

TEST_F(SidebarViewTest, TheArrowsSelectRowsAndReachTheButtonWhichReturnOrSpacePresses) {
    sidebar().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    click(row("Jazz"));
    // The keyboard's row and the selection part here: the ring moves on to the button at row 9
    // while p2 at row 8 stays selected.
    press(Qt::Key_Down);
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::playlist, "p2"})) << "the button selects nothing";
    EXPECT_EQ(ringed(), "Nouvelle liste…");
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        press(key);
        EXPECT_TRUE(opened("newPlaylistDialog")) << key;
        press(Qt::Key_Escape);
        // The dialog must be closed before the next round, or its key would go to the dialog
        // instead of the button.
        ASSERT_FALSE(opened("newPlaylistDialog"));
        EXPECT_EQ(ringed(), "Nouvelle liste…") << "the keyboard is back on the button";
    }
    // From the button at 9, Down selects the administration at 10. Up returns to the button, and
    // two more steps pass p2 at 8 and select p1 at 7.
    press(Qt::Key_Down);
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::admin, {}}));
    press(Qt::Key_Up);
    EXPECT_EQ(ringed(), "Nouvelle liste…");
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::playlist, "p1"}));
    press(Qt::Key_Return);
    EXPECT_FALSE(opened("newPlaylistDialog")) << "a selected row is open already";
}

TEST_F(SidebarViewTest, AClickLeavesNoRingTheKeyboardBringsItBack) {
    sidebar().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    click(row("Albums"));
    // The click does give the list the keyboard focus, so the ring can't depend on focus alone; it
    // appears with the next key.
    ASSERT_TRUE(find("sidebarList")->hasActiveFocus());
    EXPECT_EQ(ringed(), "");
    press(Qt::Key_Down);
    EXPECT_EQ(ringed(), "Artistes");
    click(row("Titres"));
    EXPECT_EQ(ringed(), "");
}

TEST_F(SidebarViewTest, ThePlaylistMenuHasItsItemsAndRenamingCanBeCancelled) {
    sidebar();
    click(row("Albums"), Qt::RightButton);
    EXPECT_FALSE(opened("playlistMenu")) << "only playlists have a menu";
    const auto before = app.selection();
    click(row("Rock"), Qt::RightButton);
    ASSERT_TRUE(opened("playlistMenu"));
    EXPECT_EQ(app.selection(), before) << "the menu acts on its row without selecting it";
    auto* menu = find<QObject>("playlistMenu");
    std::vector<QString> entries;
    for (int at = 0; at < menu->property("count").toInt(); ++at) {
        QQuickItem* entry = nullptr;
        // The return argument must name the exact type that itemAt returns, or the call isn't made
        // and `entry` stays null.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, at));
        entries.push_back(entry->inherits("QQuickMenuSeparator") ? "—" : entry->property("text").toString());
    }
    EXPECT_EQ(entries,
              (std::vector<QString>{"Lire", "—", "Ne plus garder hors ligne", "Renommer…", "Supprimer…"}));
    EXPECT_EQ(test::misalignedItems(menu), "") << "the red one's included";

    click(find("menuRename"));
    EXPECT_FALSE(opened("playlistMenu"));
    ASSERT_TRUE(opened("renameDialog"));
    // The creation dialog has a "nameField" too, so the names are looked up inside this dialog and
    // not in the whole window.
    auto* renameDialog = find<QObject>("renameDialog");
    EXPECT_EQ(find(renameDialog, "nameField")->property("text").toString(), "Rock");
    click(find(renameDialog, "nameCancel"));
    EXPECT_FALSE(opened("renameDialog"));
    // Cancelling must reach the view model as well as close the dialog, since it is the view model
    // that remembers which playlist is being renamed.
    EXPECT_FALSE(find("sidebar")->property("vm").value<QObject*>()->property("renaming").toBool());

    click(row("Jazz"), Qt::RightButton);
    EXPECT_EQ(find("menuKeepOffline")->property("text").toString(), "Télécharger la liste");
    click(find("menuKeepOffline"));
    // This being the only call also shows that the cancelled rename asked for nothing.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"pinPlaylist(p2)"});
}

TEST_F(SidebarViewTest, CreatingAndDeletingGoThroughTheirDialogs) {
    sidebar().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    click(row("Nouvelle liste…"));
    auto* creation = find<QObject>("newPlaylistDialog");
    QQuickItem* field = find(creation, "nameField");
    EXPECT_EQ(field->property("text").toString(), "");
    // The key clicks go to the window, which hands them to the focused item, so the field needs
    // the focus first.
    field->forceActiveFocus();
    for (const char typed : std::string("Nuit")) {
        QTest::keyClick(window, typed);
    }
    click(find(creation, "nameConfirm"));
    EXPECT_FALSE(opened("newPlaylistDialog"));
    ASSERT_EQ(actions.created.size(), 1u);
    EXPECT_EQ(actions.created[0].name, "Nuit");
    // Plays the end of the creation by hand; the selection follows although the dialog has already
    // closed.
    actions.created[0].done(QStringLiteral("p3"));
    EXPECT_EQ(app.selection(), (SidebarItem{Kind::playlist, "p3"}));

    click(row("Rock"), Qt::RightButton);
    click(find("menuDelete"));
    auto* deletion = find<QObject>("deleteDialog");
    ASSERT_TRUE(opened("deleteDialog"));
    EXPECT_EQ(deletion->property("title").toString(), "Supprimer « Rock » ?");
    EXPECT_EQ(find(deletion, "confirmationMessage")->property("text").toString(),
              "Les titres restent dans votre bibliothèque et sur cet ordinateur.");
    click(find(deletion, "confirmationAction"));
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
    // The drag events below only point to this data, so it must outlive them.
    QMimeData data;
    data.setText("t1");
    const QPoint at = centre(*target);
    // The events follow the order of a real drag: an area must have been entered before it can
    // receive the drop.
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
    // The state is set before the scene is made, so the picture shows it from the first frame.
    app.setActiveDownloads(3);
    app.setLastSync(Timestamp{1773147900});
    app.setSelection(SidebarItem{Kind::playlist, "p2"});
    sidebar();
    // Without the environment variable the picture goes below the system's temporary folder.
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    folder.mkpath(".");
    // Only the saving is checked here, not what the picture shows.
    EXPECT_TRUE(window->grabWindow().save(folder.filePath("sidebar.png")));
}

} // namespace
} // namespace lyrelle
