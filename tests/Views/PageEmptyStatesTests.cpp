/*
 * Builds each library page under two conditions that both limit it to downloads, the
 * downloaded-only setting and being offline, and reads the title and message of its empty state.
 * The flags are set before the page is made, so the state has to come from the page's first load
 * and not from a later change.
 */
#include "Model/AppSettings.hpp"
#include "Views/ViewFixture.hpp"

namespace lyrelle {
namespace {

// The library pages made while the downloaded-only filter is already in effect, over the server
// double's account, of which nothing is downloaded: each shows its empty state whole.
class PageEmptyStatesTest : public test::SessionViewFixture {};

TEST_F(PageEmptyStatesTest, APageMadeWithTheFilterOnShowsItsTitleAndMessage) {
    const struct {
        const char* page;
        const char* emptyState;
        const char* title;
        const char* message;
    } pages[] = {
        {"AlbumsPage", "albumsEmptyState", "Aucun album téléchargé",
         "Téléchargez un album pour l’écouter sans connexion : ouvrez-le et choisissez « Télécharger "
         "l’album »."},
        {"ArtistsView", "artistsEmptyState", "Aucun artiste téléchargé", ""},
        {"TracksView", "tracksEmptyState", "Aucun titre téléchargé", ""},
    };
    for (const bool offline : {false, true}) {
        // One cause at a time: the first pass is online with the setting on, the second offline
        // with it off.
        app.settings().setDownloadedOnly(!offline);
        app.setIsOnline(!offline);
        for (const auto& each : pages) {
            SCOPED_TRACE(std::string(each.page) + (offline ? " offline" : " downloaded only"));
            QQuickWindow& shown = pageScene(each.page, 900);
            QQuickItem* empty = find(&shown, each.emptyState);
            waitUntil([&] { return empty->isVisible(); }, "the empty state");
            settle();
            EXPECT_EQ(find(empty, "emptyTitle")->property("text").toString().toStdString(), each.title);
            QQuickItem* message = find(empty, "emptyMessage");
            // An empty message must hide its item, not just leave it blank.
            EXPECT_EQ(message->isVisible(), *each.message != '\0');
            EXPECT_EQ(message->property("text").toString().toStdString(), each.message);
            // Ends this page before the next is made. `empty` and `message` lie inside the scene
            // and must not be used after this.
            delete &shown;
        }
    }
}

} // namespace
} // namespace lyrelle
