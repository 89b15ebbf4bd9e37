/*
 * Drives the administrator's albums pane and its editor sheet, mostly with simulated clicks and
 * key presses, and judges the outcome twice: by what the items show and by the requests the server
 * double recorded. The fixture's constructor loads the session, opens the pane and waits for the
 * list, so a test starts with `albums` in the order of the rows. Row 0 and `albums[0]` are then
 * the same album, which `openEditor` and `writesTo` rely on. Tests that need a special answer
 * register it before the click that sends the request, and wait with `settleUntil` for effects
 * that arrive later.
 */
#include "Base/FileDescriptor.hpp"
#include "Library/LibraryStore.hpp"
#include "ServerDouble/AdminRoutes.hpp"
#include "Views/ViewFixture.hpp"

#include <QImage>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace lyrelle {
namespace {

using test::AdminRoutes;
using test::Answer;

// The albums pane of an administrator's session, over the server double: three albums of two
// artists, seven tracks.
class AdminAlbumsViewTest : public test::SessionViewFixture {
protected:
    // The order matters: the tab is clicked in the section that the selection shows, and `albums`
    // has to be read before the wait, whose target is its size.
    AdminAlbumsViewTest() {
        load();
        app.setSelection(SidebarItem{SidebarItem::Kind::admin, {}});
        settle();
        click("adminTab-albums");
        albums = store().albums(AlbumSort::artist, false, 100);
        settleUntil([&] { return shownRows() == int(albums.size()); }, "the albums are listed");
    }

    // Settles after the click, so the caller sees its direct effects. With `below`, the search
    // stays inside that item, as needed for names that rows share. The ASSERT returns from this
    // helper alone: a missing item is recorded as a failure while the calling test goes on.
    void click(const QString& name, QQuickItem* below = nullptr) {
        QQuickItem* item = below ? find(below, name) : find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*item));
        settle();
    }
    // Replaces the text of the field `name` as the user would.
    void type(const QString& name, const QString& text) {
        // The click gives the field the focus, then select-all and Backspace empty it, so an empty
        // `text` leaves the field cleared.
        click(name);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const QChar character : text) {
            // The character travels as the event's text, with no key code, so accented letters
            // need no matching key on a keyboard layout.
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
        settle();
    }
    // Counts the rows left after filtering, not the albums in the store.
    int shownRows() const { return find("adminAlbumList")->property("count").toInt(); }
    QQuickItem* row(int index) const { return find(QStringLiteral("adminAlbumRow%1").arg(index)); }
    // A missing item reads as an empty text, just like an item that shows none, so an empty result
    // does not prove that the item exists.
    QString text(const QString& name, QQuickItem* below = nullptr) const {
        QQuickItem* item = below ? find(below, name) : find(name);
        return item ? item->property("text").toString() : QString();
    }
    bool sheetOpen() const { return find<QObject>("albumEditorSheet")->property("opened").toBool(); }
    // Null once the sheet has closed after a save, so fetch it again at each use rather than keep
    // the pointer.
    QObject* editor() const { return find<QObject>("albumEditorVM"); }
    // Opens the editor of the first album.
    void openEditor() {
        click("editAlbumButton", row(0));
        settleUntil([&] { return sheetOpen() && editor(); }, "the editor opens");
    }
    // `below` is what follows the album's id in the path: empty for the album itself, "/artwork"
    // for its cover, "/delete" for its deletion. The album is `albums[0]`, the one `openEditor`
    // opens.
    std::vector<test::RecordedRequest> writesTo(const std::string& below) const {
        return server.requestsTo("/api/v1/admin/albums/" + albums[0].id + below);
    }
    // The requests that wrote to any album.
    std::size_t albumWrites() const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            // Neither the method nor the album is looked at, so a stray request to another album
            // would be counted too. That is what lets a count of 0 or 1 prove that nothing else
            // was sent.
            count += request.path.starts_with("/api/v1/admin/albums/") ? 1 : 0;
        }
        return count;
    }

    // Member initialisers run before the constructor's body, so this is in place when `load` is
    // called.
    AdminRoutes admin{server, auth};
    // Taken once by the constructor and not refreshed by later syncs: after a save or a deletion
    // it still holds the albums as they were.
    std::vector<Album> albums;
};

TEST_F(AdminAlbumsViewTest, ListsEveryAlbumInTheStoresOrderAndFiltersOnTitleAndArtist) {
    ASSERT_EQ(albums.size(), 3U);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(text("albumTitle", row(index)).toStdString(), albums[std::size_t(index)].title);
    }
    const Album& first = albums[0];
    EXPECT_EQ(text("albumDetail", row(0)).toStdString(),
              first.artistName + " · " + (first.year ? std::to_string(*first.year) : "année inconnue") +
                  " · " + first.genre.value_or("sans genre") + " · " + std::to_string(first.trackCount) +
                  " titres");
    // Every album of the double has its artwork.
    EXPECT_FALSE(find(row(0), "missingCover")->isVisible());

    // Upper case on purpose: the match has to ignore case, and leave the one album whose title was
    // typed.
    type("albumFilter", QString::fromStdString(albums[2].title).toUpper());
    EXPECT_EQ(shownRows(), 1);
    EXPECT_EQ(text("albumTitle", row(0)).toStdString(), albums[2].title);
    // Blanks count as text to look for, not as an empty filter, so they match no album here.
    // Clearing the field brings all three back.
    type("albumFilter", QStringLiteral("   "));
    EXPECT_EQ(shownRows(), 0);
    type("albumFilter", QString());
    EXPECT_EQ(shownRows(), 3);
}

TEST_F(AdminAlbumsViewTest, ASaveSendsTitleArtistAndGenreWithTheYearEnteredThenSyncsOnceAndCloses) {
    const Album& album = albums[0];
    // The body expected when no year is sent. An album without a genre is expected to send an
    // empty string, not to drop the key.
    const nlohmann::json tags{
        {"title", album.title}, {"artist", album.artistName}, {"genre", album.genre.value_or("")}};
    openEditor();
    EXPECT_EQ(text("titleField").toStdString(), album.title);
    EXPECT_EQ(text("artistField").toStdString(), album.artistName);
    // The second half of the test clears the year, which is a change only for an album that has
    // one.
    ASSERT_TRUE(album.year);
    // Read after the editor is open, so that syncs made while loading are left out of the
    // comparison.
    const std::size_t syncs = syncRequests();

    type("yearField", QStringLiteral("1999"));
    click("saveAlbumButton");
    settleUntil([&] { return !sheetOpen(); }, "the sheet closes");
    auto patches = writesTo("");
    ASSERT_EQ(patches.size(), 1U);
    nlohmann::json withYear = tags;
    // A JSON number: the text "1999" would not compare equal to it.
    withYear["year"] = 1999;
    EXPECT_EQ(nlohmann::json::parse(patches[0].body), withYear);
    EXPECT_EQ(albumWrites(), 1U);
    EXPECT_EQ(syncRequests(), syncs + 1);
    EXPECT_EQ(editor(), nullptr);

    // A cleared year is a change too, sent without any year.
    openEditor();
    type("yearField", QString());
    click("saveAlbumButton");
    settleUntil([&] { return !sheetOpen(); }, "the sheet closes again");
    patches = writesTo("");
    ASSERT_EQ(patches.size(), 2U);
    // Whole objects are compared, so a `year` sent as null or as an empty string would fail here.
    EXPECT_EQ(nlohmann::json::parse(patches[1].body), tags);
}

TEST_F(AdminAlbumsViewTest, AYearOutOfRangeIsRefusedOnReturnWithNothingSent) {
    openEditor();
    // Four characters, one of them a letter: a check on the length alone would accept it.
    type("yearField", QStringLiteral("19a9"));
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(text("editorError"), "L’année doit être un nombre à quatre chiffres.");
    EXPECT_TRUE(find("editorError")->isVisible());
    EXPECT_TRUE(sheetOpen());
    EXPECT_FALSE(editor()->property("busy").toBool());

    // Blanks alone for a title leave nothing to save.
    type("titleField", QStringLiteral("  "));
    EXPECT_FALSE(find("saveAlbumButton")->isEnabled());
    // Return is a second way to save, so a disabled button does not prove that the key is refused
    // as well.
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(albumWrites(), 0U);

    // Escape closes the sheet.
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheetOpen());
}

TEST_F(AdminAlbumsViewTest, WhileASaveRunsOnlyCancelWorksAndTheSaveCompletesAfterTheSheetClosed) {
    const auto held = std::make_shared<test::Gate>();
    Answer answer = Answer::json(200, "{}");
    // The answer waits at the gate before its first byte, which keeps the save running for as long
    // as the test needs to look at the sheet.
    answer.heldBeforeHead(held);
    server.on("PATCH", "/api/v1/admin/albums/" + albums[0].id, answer);
    openEditor();
    const std::size_t syncs = syncRequests();
    type("genreField", QStringLiteral("Jazz"));
    click("saveAlbumButton");
    // A zero timeout makes this a mere poll. Blocking here would stop the event loop that
    // `settleUntil` keeps turning while the request leaves.
    settleUntil([&] { return held->waitForWaiters(1, std::chrono::milliseconds(0)); }, "the patch is sent");

    EXPECT_TRUE(editor()->property("busy").toBool());
    EXPECT_TRUE(find("editorBusy")->isVisible());
    EXPECT_FALSE(find("saveAlbumButton")->isEnabled());
    EXPECT_FALSE(find("deleteAlbumButton")->isEnabled());
    EXPECT_TRUE(find("cancelEditButton")->isEnabled());
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheetOpen());

    // Opened only now that the sheet is closed, so the sync that follows shows that the save does
    // not need the sheet to finish.
    held->open();
    settleUntil([&] { return syncRequests() == syncs + 1; }, "the save syncs all the same");
    EXPECT_EQ(writesTo("").size(), 1U);
}

TEST_F(AdminAlbumsViewTest, ARefusedSaveShowsTheClustersReasonAndKeepsTheFields) {
    server.on("PATCH", "/api/v1/admin/albums/" + albums[0].id,
              Answer::envelope(409, "conflict", "Un album porte déjà ce titre"));
    openEditor();
    const std::size_t syncs = syncRequests();
    type("genreField", QStringLiteral("Jazz"));
    click("saveAlbumButton");
    settleUntil([&] { return !text("editorError").isEmpty(); }, "the refusal shows");

    EXPECT_EQ(text("editorError"), "Le cluster a refusé la modification : Un album porte déjà ce titre");
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(text("genreField"), "Jazz");
    EXPECT_TRUE(find("saveAlbumButton")->isEnabled());
    // Nothing changed on the server, so a refused save must not start a sync.
    EXPECT_EQ(syncRequests(), syncs);
}

TEST_F(AdminAlbumsViewTest, ANewCoverAloneIsSentByteExactWithoutATagPatch) {
    std::string bytes;
    // 7919 is odd, so each run of 256 bytes holds all 256 values: 0, 239, 222 and so on, zeros and
    // line ends included. A conversion to text or a cut at a zero byte would show. The largest
    // product, about 2.4 billion, still fits a 32-bit unsigned.
    for (unsigned at = 0; at < 300000; ++at) {
        bytes.push_back(char(at * 7919U % 256U));
    }
    const std::filesystem::path cover = folder / "cover.webp";
    std::ofstream(cover, std::ios::binary) << bytes;
    const std::filesystem::path readable = folder / "cover.png";
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(readable.string())));
    openEditor();
    const std::size_t syncs = syncRequests();
    // Set straight on the editor's object. This first choice is a real image, to see the preview
    // change; the second replaces it and is the one sent.
    editor()->setProperty("newCover", QUrl::fromLocalFile(QString::fromStdString(readable.string())));
    settleUntil([&] { return find("chosenCover")->isVisible(); }, "the chosen image shows");
    EXPECT_FALSE(find("currentCover")->isVisible());
    editor()->setProperty("newCover", QUrl::fromLocalFile(QString::fromStdString(cover.string())));
    settle();
    // Not an image Qt reads here: the album's artwork stays in the preview, the file is still sent.
    EXPECT_TRUE(find("currentCover")->isVisible());
    click("saveAlbumButton");
    settleUntil([&] { return !sheetOpen(); }, "the sheet closes");

    const auto uploads = writesTo("/artwork");
    ASSERT_EQ(uploads.size(), 1U);
    EXPECT_EQ(uploads[0].method, "PUT");
    // A plain comparison, since EXPECT_EQ would print both 300000-byte bodies on a failure.
    EXPECT_TRUE(uploads[0].body == bytes);
    // The upload is the one write: with no tag changed, no PATCH goes with it.
    EXPECT_EQ(albumWrites(), 1U);
    EXPECT_EQ(syncRequests(), syncs + 1);
}

TEST_F(AdminAlbumsViewTest, DeletingAfterTheConfirmationRemovesTheAlbumOnceSynced) {
    const std::string gone = albums[0].id;
    std::vector<std::string> tracks;
    for (const Track& track : store().albumTracks(gone, false)) {
        tracks.push_back(track.id);
    }
    // `gone` and `tracks` are copied because the server belongs to the fixture and outlives this
    // body's locals. The handler empties the double's library, so the sync after the deletion
    // finds the album missing.
    server.on("POST", "/api/v1/admin/albums/" + gone + "/delete",
              [&, gone, tracks](const test::RecordedRequest&) {
                  // As the server does: the album goes with its tracks.
                  for (const std::string& track : tracks) {
                      routes.remove("track", track);
                  }
                  routes.remove("album", gone);
                  return Answer::json(200, "{}");
              });
    openEditor();
    click("deleteAlbumButton");
    QObject* confirmation = find<QObject>("confirmDeleteAlbum");
    ASSERT_TRUE(confirmation->property("opened").toBool());
    EXPECT_EQ(confirmation->property("title").toString().toStdString(),
              "Supprimer « " + albums[0].title + " » du cluster ?");
    EXPECT_EQ(text("confirmationAction"),
              QStringLiteral("Supprimer %1 titres et leurs fichiers").arg(albums[0].trackCount));
    click("confirmationAction");
    settleUntil([&] { return !sheetOpen(); }, "the sheet closes");
    // A separate wait, as the list shrinks when the sync has reached the store, not necessarily
    // when the sheet closes.
    settleUntil([&] { return shownRows() == 2; }, "the album leaves the list");

    const auto deletions = writesTo("/delete");
    ASSERT_EQ(deletions.size(), 1U);
    EXPECT_EQ(nlohmann::json::parse(deletions[0].body), (nlohmann::json{{"confirm", true}}));
    EXPECT_NE(text("albumTitle", row(0)).toStdString(), albums[0].title);
}

TEST_F(AdminAlbumsViewTest, SomeoneNoLongerAdministratorSavesAndDeletesNothing) {
    openEditor();
    type("titleField", QStringLiteral("Autre"));
    // The role changes with the sheet open and a title already edited, so there is something to
    // save and the refusal comes from the role.
    app.setAccount(Account{.id = "u1", .role = "listener"});
    click("saveAlbumButton");
    // Called directly, past the confirmation, to show that the deletion itself checks the role.
    QMetaObject::invokeMethod(editor(), "deleteAlbum");
    settle();
    EXPECT_FALSE(editor()->property("busy").toBool());
    EXPECT_TRUE(text("editorError").isEmpty());
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(albumWrites(), 0U);
}

// A pipe chosen as the cover would wait for a writer: in the window as the editor looks at the
// file, then on the editors' queue as it is sent.
TEST_F(AdminAlbumsViewTest, APipeChosenAsTheCoverIsRefusedAndTheNextSaveGoesThrough) {
    const std::filesystem::path full = folder / "full.jpg";
    const std::filesystem::path idle = folder / "idle.jpg";
    ASSERT_EQ(::mkfifo(full.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(idle.c_str(), 0600), 0);
    // Held open and full, so that reading it cannot wait whatever the editor does.
    const FileDescriptor writer(::open(full.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    ASSERT_TRUE(writer);
    const std::string filling(4096, 'x');
    while (::write(writer.get(), filling.data(), filling.size()) > 0) {
    }
    const auto chooseAndSave = [&](const std::filesystem::path& cover) {
        editor()->setProperty("newCover", QUrl::fromLocalFile(QString::fromStdString(cover.string())));
        click("saveAlbumButton");
        // A save that succeeds may already have removed the editor, so the null test has to come
        // before `busy` is read.
        settleUntil([&] { return !editor() || !editor()->property("busy").toBool(); }, "the save ends");
    };
    openEditor();
    chooseAndSave(full);
    ASSERT_TRUE(sheetOpen());
    const QString refused =
        QStringLiteral("Le cluster a refusé la modification : Ce n’est pas un fichier ordinaire.");
    EXPECT_EQ(text("editorError"), refused);
    // Nobody writes to this one.
    chooseAndSave(idle);
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(text("editorError"), refused);
    EXPECT_FALSE(find("chosenCover")->isVisible());
    EXPECT_EQ(albumWrites(), 0U);

    const std::filesystem::path cover = folder / "cover.png";
    // Three bytes that are no image, but in an ordinary file, which is enough to be sent. The
    // upload also shows that the pipes left nothing blocking later saves.
    std::ofstream(cover, std::ios::binary) << "png";
    chooseAndSave(cover);
    settleUntil([&] { return !sheetOpen(); }, "the sheet closes");
    EXPECT_EQ(writesTo("/artwork").size(), 1U);
}
} // namespace
} // namespace lyrelle
