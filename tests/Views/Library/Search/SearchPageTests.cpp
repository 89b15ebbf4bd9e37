#include "Library/LibraryStore.hpp"
#include "Model/HeldStoreBridge.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Views/Library/Search/SearchRules.hpp"
#include "Views/Library/Search/SearchVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QTest>

namespace lyrelle {
namespace {

TEST(SearchRulesTest, TaskIDAndEmptyState) {
    EXPECT_EQ(SearchRules::taskID(" abc", 42, false), " abc-42-false");
    EXPECT_EQ(SearchRules::taskID("a-1", 0, true), "a-1-0-true");

    struct Case {
        bool empty;
        const char16_t* searched;
        const char16_t* text;
        bool shows;
    };
    const Case cases[] = {
        {true, u"xyz", u"xyz", true},
        // A newer text is pending: the older results (or none) stay, without the empty state.
        {true, u"xy", u"xyz", false},
        {true, u"", u"xyz", false},
        // Compared untrimmed.
        {true, u"xyz", u"xyz ", false},
        {false, u"xyz", u"xyz", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            SearchRules::showsEmptyState(c.empty, QString::fromUtf16(c.searched), QString::fromUtf16(c.text)),
            c.shows)
            << QString::fromUtf16(c.searched).toStdString() << " / "
            << QString::fromUtf16(c.text).toStdString();
    }
    EXPECT_EQ(SearchRules::emptyTitle("xyz"), u"Aucun résultat pour « xyz »");
    EXPECT_EQ(SearchRules::emptyMessage(true),
              u"La recherche porte sur la musique téléchargée sur cet ordinateur.");
    EXPECT_EQ(SearchRules::emptyMessage(false), u"Vérifiez l’orthographe, ou essayez un autre mot.");
}

// The server double's account with, written here: the artist "Orbite" and its album "Boucles" of 90
// tracks "Boucle 1" to "Boucle 90", the first one downloaded, and the artist "Quasar" without albums.
class SearchPageTest : public test::SessionViewFixture {
protected:
    SearchPageTest() {
        store().transaction([](SQLiteConnection& db) {
            test::CatalogueWriter writer(db);
            writer.add(test::ArtistRow{.id = "arO", .name = "Orbite"});
            writer.add(test::ArtistRow{.id = "arQ", .name = "Quasar"});
            writer.add(test::AlbumRow{.id = "alB", .title = "Boucles", .artistID = "arO"});
            std::vector<std::string> ids;
            for (int i = 1; i <= 90; ++i) {
                ids.push_back("b" + std::to_string(i));
                writer.add(test::TrackRow{.id = ids.back(),
                                          .title = "Boucle " + std::to_string(i),
                                          .trackNo = i,
                                          .artistID = "arO",
                                          .albumID = "alB"});
            }
            writer.add(test::DownloadRow{.trackID = "b1", .state = "done", .relativePath = "Orbite/01.flac"});
            LibraryStore::reindexSearch(db, ids, {}, {});
        });
        app.setIsOnline(true);
    }

    // A page whose searches wait for the test, with the debounce ended by hand.
    void makePage() {
        vm = std::make_unique<SearchVM>();
        vm->setStoreBridge(bridge);
        vm->setContext(&context);
    }
    // Ends the debounce and answers the search it sent.
    void searchNow() {
        vm->endDebounce();
        ASSERT_EQ(bridge.held.size(), 1U);
        bridge.answer(0);
    }
    std::vector<std::string> trackIDs() const {
        std::vector<std::string> ids;
        for (const Track& track : vm->tracks()->rows()->tracks()) {
            ids.push_back(track.id);
        }
        return ids;
    }

    test::HeldStoreBridge bridge{store()};
    std::unique_ptr<SearchVM> vm;
};

TEST_F(SearchPageTest, QuickChangesSearchOnceForTheLastTextAndTheOldResultsStayMeanwhile) {
    app.setSearchText("b");
    makePage();
    for (const char* typed :
         {"bo", "bou", "bouc", "boucl", "boucle", "boucle ", "boucle 1", "boucle 2", "boucle", "Boucle"}) {
        app.setSearchText(typed);
    }
    EXPECT_TRUE(vm->searchPending());
    EXPECT_TRUE(bridge.held.empty()) << "nothing reaches the store within the debounce";
    searchNow();
    EXPECT_EQ(vm->searched(), "Boucle");
    EXPECT_EQ(trackIDs().size(), 80U) << "the store's limit";
    EXPECT_TRUE(vm->hasAlbums());
    EXPECT_TRUE(vm->hasTracks());
    EXPECT_FALSE(vm->hasArtists());
    EXPECT_FALSE(vm->searchPending());
    EXPECT_TRUE(bridge.held.empty());

    // A text that finds nothing: until its search ends the results of the text before stay.
    app.setSearchText("xyz");
    EXPECT_FALSE(vm->showsEmptyState());
    EXPECT_EQ(trackIDs().size(), 80U);
    searchNow();
    EXPECT_TRUE(vm->showsEmptyState());
    EXPECT_EQ(vm->emptyTitle(), u"Aucun résultat pour « xyz »");
    EXPECT_EQ(vm->emptyMessage(), u"Vérifiez l’orthographe, ou essayez un autre mot.");
    // Typing on from an empty result shows an empty page, not the empty state, while it waits.
    app.setSearchText("xyzw");
    EXPECT_FALSE(vm->showsEmptyState());
    EXPECT_FALSE(vm->hasArtists() || vm->hasAlbums() || vm->hasTracks());
}

TEST_F(SearchPageTest, ARevisionOrTheFilterSearchesTheSameTextAgain) {
    app.setSearchText("boucle");
    makePage();
    searchNow();
    ASSERT_EQ(trackIDs().size(), 80U);

    // The library changed: the same text, searched again, replaces the results.
    store().transaction([](SQLiteConnection& db) { db.exec("DELETE FROM search"); });
    app.setLibraryRevision(app.libraryRevision() + 1);
    EXPECT_TRUE(bridge.held.empty());
    searchNow();
    EXPECT_TRUE(trackIDs().empty());
    EXPECT_TRUE(vm->hasAlbums()) << "albums are matched by their title, not through the index";

    store().transaction([](SQLiteConnection& db) {
        std::vector<std::string> ids;
        for (int i = 1; i <= 90; ++i) {
            ids.push_back("b" + std::to_string(i));
        }
        LibraryStore::reindexSearch(db, ids, {}, {});
    });
    app.setLibraryRevision(app.libraryRevision() + 1);
    searchNow();
    ASSERT_EQ(trackIDs().size(), 80U);

    // The toggle: the message follows at once, the new search takes the downloaded track alone.
    app.setSearchText("xyz");
    searchNow();
    ASSERT_TRUE(vm->showsEmptyState());
    app.settings().setDownloadedOnly(true);
    EXPECT_EQ(vm->emptyMessage(), u"La recherche porte sur la musique téléchargée sur cet ordinateur.");
    app.setSearchText("boucle");
    searchNow();
    EXPECT_EQ(trackIDs(), std::vector<std::string>{"b1"});
    // The server out of reach filters as the toggle does; the toggle off and back online does not.
    app.settings().setDownloadedOnly(false);
    searchNow();
    EXPECT_EQ(trackIDs().size(), 80U);
    app.setIsOnline(false);
    searchNow();
    EXPECT_EQ(trackIDs(), std::vector<std::string>{"b1"});
}

TEST_F(SearchPageTest, AnOlderAnswerArrivingLastLeavesTheNewerResults) {
    app.setSearchText("quasar");
    makePage();
    vm->endDebounce();
    app.setSearchText("boucle");
    vm->endDebounce();
    ASSERT_EQ(bridge.held.size(), 2U);
    // Superseded before its turn came: it never reaches the store.
    bridge.answer(0);
    EXPECT_EQ(vm->searched(), "");

    app.setSearchText("quasar");
    vm->endDebounce();
    ASSERT_EQ(bridge.held.size(), 2U);
    // The older read already runs in the store when it is superseded; the newer one answers first.
    bridge.held.front().stop = {};
    bridge.answer(1);
    EXPECT_EQ(vm->searched(), "quasar");
    bridge.answer(0);
    EXPECT_EQ(vm->searched(), "quasar");
    EXPECT_TRUE(vm->hasArtists());
    EXPECT_FALSE(vm->hasTracks());
}

TEST_F(SearchPageTest, RowsPlayTheWholeResultListAndArtistCellsOpenTheArtist) {
    app.setSearchText("boucle");
    makePage();
    searchNow();
    vm->tracks()->activate(4);
    std::vector<std::string> ids = trackIDs();
    QString all;
    for (const std::string& id : ids) {
        all += (all.isEmpty() ? "" : ", ") + QString::fromStdString(id);
    }
    ASSERT_EQ(actions.calls.size(), 1U);
    EXPECT_EQ(actions.calls.front(), ("play([" + all + "], 4)").toStdString());

    actions.calls.clear();
    app.setSearchText("quasar");
    searchNow();
    vm->openArtist(0);
    EXPECT_EQ(actions.calls, std::vector<std::string>{"navigate(artist arQ)"});
}

// Without a session nothing is searched and nothing changes.
class SearchWithoutSessionTest : public test::ViewFixture {};

TEST_F(SearchWithoutSessionTest, NoSessionSearchesNothing) {
    app.setSearchText("boucle");
    SearchVM vm;
    vm.setContext(&context);
    vm.endDebounce();
    EXPECT_EQ(vm.searched(), "");
    EXPECT_FALSE(vm.showsEmptyState());
}

// The page in the main window, typed into from the toolbar's field, with the real debounce.
TEST_F(SearchPageTest, TypingShowsTheSectionsAndThenTheEmptyState) {
    load();
    const auto type = [&](const char* text) {
        for (const char* key = text; *key; ++key) {
            QTest::keyClick(window, *key);
        }
    };
    QQuickItem* field = find("searchField");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    type("quasar");
    waitUntil([&] { return find("artistCell") && find("artistCell")->isVisible(); }, "the artist found");
    settle();
    EXPECT_FALSE(find("albumsSection")->isVisible());
    EXPECT_FALSE(find("tracksSection")->isVisible());
    EXPECT_FALSE(find("searchEmptyState")->isVisible());
    EXPECT_EQ(find("artistName")->property("text").toString(), "Quasar");
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*find("artistCell")));
    EXPECT_EQ(actions.calls, std::vector<std::string>{"navigate(artist arQ)"});

    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(window, Qt::Key_Backspace);
    }
    // An empty field shows the home page again: the former search page and its sections must be gone
    // before the next one is looked at.
    waitUntil([&] { return find("searchPage") == nullptr; }, "the former search page goes");
    type("boucle");
    waitUntil([&] { return find("tracksSection") && find("tracksSection")->isVisible(); },
              "the tracks found");
    settle();
    EXPECT_TRUE(find("albumsSection")->isVisible());
    EXPECT_FALSE(find("artistsSection")->isVisible());
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "Recherche");
    // The fifth row.
    QQuickItem* fifth = nullptr;
    int seen = 0;
    for (QQuickItem* item : find("tracksSection")->childItems()) {
        if (item->objectName() == "trackRow" && seen++ == 4) {
            fifth = item;
        }
    }
    ASSERT_NE(fifth, nullptr);
    actions.calls.clear();
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre(*fifth));
    ASSERT_EQ(actions.calls.size(), 1U);
    EXPECT_TRUE(actions.calls.front().ends_with("], 4)")) << actions.calls.front();

    type("xyz");
    waitUntil([&] { return find("searchEmptyState")->isVisible(); }, "the empty state");
    EXPECT_EQ(find("emptyTitle")->property("text").toString(), u"Aucun résultat pour « bouclexyz »");
    EXPECT_FALSE(find("searchResults")->isVisible());
}

} // namespace
} // namespace lyrelle
