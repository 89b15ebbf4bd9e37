/*
 * Opens the window's real dialogs to check that "Annuler" keeps to one side of the action and that
 * typing works as soon as a name alert opens. Each test starts with showWindow, which creates the
 * playlist and makes the window active. Dialogs are then found by walking the object tree and
 * driven by method calls, keys or clicks, with settle() before results are read. Those come from
 * properties, positions on screen and the recorded actions.calls.
 */
#include "Library/LibraryStore.hpp"
#include "Views/ViewFixture.hpp"

#include <QQuickItem>
#include <map>

namespace lyrelle {
namespace {

// The main window over the server double's account with a playlist's page at the root and an album's
// page pushed on it: every dialog of the window and its pages is made.
class DialogsTest : public test::SessionViewFixture {
protected:
    void showWindow() {
        // The playlist is created and selected before load(), so the window comes up on its page.
        playlistID = QString::fromStdString(store().createPlaylist("Liste", {}));
        app.setSelection(SidebarItem{SidebarItem::Kind::playlist, playlistID});
        load();
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        waitUntil([&] { return find("playlistMenuButton") != nullptr; }, "the playlist's page");
        settle();
    }
    // Every object of `type` below `root`, once each.
    static std::vector<QObject*> collect(QObject* root, const char* type) {
        std::vector<QObject*> found;
        visitTree(root, [&](QObject* next) {
            // inherits compares class names along the whole base chain, so types derived from the
            // named one are found too.
            if (next->inherits(type)) {
                found.push_back(next);
            }
            return false;
        });
        return found;
    }
    // Keys go to the window, not to a chosen field, so the text lands wherever the focus is.
    // Callers settle afterwards.
    void type(const std::string& text) {
        for (const char typed : text) {
            QTest::keyClick(window, typed);
        }
    }
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*item));
        settle();
    }

    QString playlistID;
};

TEST_F(DialogsTest, EveryDialogPutsAnnulerOnTheSameSideOfItsAction) {
    showWindow();
    app.navigate(Route{Route::Kind::album, "al0"});
    waitUntil([&] { return find<QObject>("removeDownloadDialog") != nullptr; }, "the album's page");
    settle();

    const std::vector<QObject*> dialogs = collect(window, "QQuickDialog");
    // For each dialog's name, whether "Annuler" comes before the action.
    std::map<std::string, bool> cancelFirst;
    for (QObject* dialog : dialogs) {
        const std::string name = dialog->objectName().toStdString();
        QMetaObject::invokeMethod(dialog, "open");
        settle();
        const std::vector<QObject*> buttons =
            collect(dialog->property("footer").value<QQuickItem*>(), "QQuickAbstractButton");
        ASSERT_EQ(buttons.size(), 2u) << name;
        // The order in the object tree need not be the order on screen, so the text tells the
        // buttons apart and the scene positions below tell their sides.
        const bool cancelIsFirst = buttons[0]->property("text") == "Annuler";
        auto* cancel = qobject_cast<QQuickItem*>(buttons[cancelIsFirst ? 0 : 1]);
        auto* action = qobject_cast<QQuickItem*>(buttons[cancelIsFirst ? 1 : 0]);
        // Had neither button read "Annuler", the second would have been taken for it; this check
        // catches that.
        EXPECT_EQ(cancel->property("text").toString(), "Annuler") << name;
        EXPECT_GT(action->width(), 0) << name;
        // Dialogs with the same name share one entry, and the last one measured stays.
        cancelFirst[name] = cancel->mapToScene({0, 0}).x() < action->mapToScene({0, 0}).x();
        QMetaObject::invokeMethod(dialog, "close");
        settle();
    }
    EXPECT_EQ(cancelFirst.size(), 5u) << "the names of the two playlist alerts and of the three confirmations";
    // No side is prescribed: each dialog must only agree with the first by name.
    for (const auto& [name, first] : cancelFirst) {
        EXPECT_EQ(first, cancelFirst.begin()->second) << name << " against " << cancelFirst.begin()->first;
    }
}

TEST_F(DialogsTest, TheNameAlertsTakeWhatIsTypedAsTheyOpen) {
    showWindow();
    // "Nouvelle liste de lecture", asked for by the menu command.
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    settle();
    auto* creation = find<QObject>(find("mainView"), "newPlaylistAlert");
    ASSERT_TRUE(creation->property("opened").toBool());
    // Nothing clicks the field first, so this passes only if opening the alert gave it the focus.
    type("Jazz");
    settle();
    EXPECT_EQ(find(creation, "nameField")->property("text").toString(), "Jazz");
    EXPECT_EQ(find("mainView")->property("vm").value<QObject*>()->property("newPlaylistName").toString(), "Jazz");
    QMetaObject::invokeMethod(creation, "close");
    settle();

    // "Renommer…" from the playlist page's menu: what is typed replaces the name.
    click(find("playlistMenuButton"));
    click(find("playlistRename"));
    // Stays null when no dialog below the detail area has the name, which the check after the loop
    // reports.
    QObject* renaming = nullptr;
    for (QObject* dialog : collect(find("detailRoot"), "QQuickDialog")) {
        if (dialog->objectName() == "renameDialog") {
            renaming = dialog;
        }
    }
    ASSERT_NE(renaming, nullptr);
    ASSERT_TRUE(renaming->property("opened").toBool());
    // Typed without clearing the field: the exact "Nuit" expected below would not come out if
    // "Liste" were still in it.
    type("Nuit");
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(renaming->property("opened").toBool());
    EXPECT_EQ(actions.calls.back(), "renamePlaylist(" + playlistID.toStdString() + ", Nuit)");
}

} // namespace
} // namespace lyrelle
