/*
 * Draws one cover and its backdrop under two sessions in turn and compares the colours, so that
 * artwork cached in the process for one account can't show under the next. show() builds a fresh
 * window, waits for both pictures and samples a pixel of each. The test runs it once per account,
 * with the sign-out, a new answer for the same id and the second sign-in between.
 */
#include "Model/EncodedImage.hpp"
#include "ServerDouble/ArtRoute.hpp"
#include "ServerDouble/AuthRoutes.hpp"
#include "Views/Artwork/ArtworkItem.hpp"
#include "Views/NowPlaying/BackdropCache.hpp"
#include "Views/NowPlaying/BackdropSourceVM.hpp"
#include "Views/ViewFixture.hpp"

namespace lyrelle {
namespace {

// Which of red and blue `colour` is nearer to.
std::string redOrBlue(const QColor& colour) {
    // Compares channels instead of testing for pure red or blue because the covers are sent as
    // JPEG, whose lossy coding can shift a colour slightly.
    return colour.red() > colour.blue() ? "red" : "blue";
}

// Two accounts of one server sign in after each other in one process; the server's cover
// "both-accounts" (an id no other test draws) is red for the first and blue for the second.
class SessionArtworkCacheTest : public test::SessionViewFixture {
protected:
    // A window showing the cover and making its backdrop; what it shows, once made.
    struct Shown {
        std::string cover;
        std::string backdrop;
    };
    Shown show() {
        QQuickWindow& shown = scene(R"(
            Window {
                width: 200; height: 200; color: "white"
                ArtworkItem { objectName: "cover"; x: 20; y: 20; size: 90; artworkID: "both-accounts" }
                BackdropSourceVM { objectName: "backdrop"; context: AppContext; artworkID: "both-accounts" }
            })");
        auto* cover = find<ArtworkItem>(&shown, QStringLiteral("cover"));
        auto* backdrop = find<BackdropSourceVM>(&shown, QStringLiteral("backdrop"));
        waitUntil(
            [&] {
                settle();
                return cover->hasImage() && !backdrop->source().isEmpty();
            },
            "the cover and its backdrop show");
        ArtworkItem::renderers().waitForDone();
        settle();
        // The cover spans 20 to 110 both ways, so its centre is 20 + 90 / 2 = 65. The backdrop is
        // read straight from the shared cache, not from the window.
        const Shown seen{
            redOrBlue(shown.grabWindow().pixelColor(65, 65)),
            redOrBlue(BackdropCache::shared().image(QStringLiteral("both-accounts")).pixelColor(8, 8))};
        // The colours are already copied into seen; deleting the window takes its items along, so
        // the next call starts with new ones.
        delete &shown;
        return seen;
    }

    test::ArtRoute art{server};
};

TEST_F(SessionArtworkCacheTest, NothingOfTheCoversOfAnAccountThatSignedOutShowsForTheNext) {
    art.answer("both-accounts",
               test::Answer::text(200, test::encodedImage(Qt::red, {64, 64}, "JPG"), "image/jpeg"));
    const Shown first = show();
    EXPECT_EQ(first.cover, "red");
    EXPECT_EQ(first.backdrop, "red");

    app.signOut();
    waitUntil([&] { return app.phase() == AppModel::Phase::signedOut; }, "signed out");
    // Swapped only after the sign-out has finished, so that blue can't reach the first session.
    art.answer("both-accounts",
               test::Answer::text(200, test::encodedImage(Qt::blue, {64, 64}, "JPG"), "image/jpeg"));
    // The server has to know this session before the client adopts a credential with the same
    // tokens.
    auth.addSession(
        "sess-2", "csrf-2",
        R"({"id":"u2","email":"bob@example.org","displayName":"Bob","role":"listener","isOwner":false})");
    app.api()->adopt(Credential{.serverURL = server.baseURL(),
                                .sessionToken = "sess-2",
                                .csrfToken = "csrf-2",
                                .account = Account{.id = "u2", .role = "listener"},
                                .expiresAt = std::nullopt});
    app.completeSignIn(Account{.id = "u2", .role = "listener"});
    waitUntil(
        [&] { return app.phase() == AppModel::Phase::ready && app.account() && app.account()->id == "u2"; },
        "the second account opens");
    const Shown second = show();
    EXPECT_EQ(second.cover, "blue");
    EXPECT_EQ(second.backdrop, "blue");
}

} // namespace
} // namespace lyrelle
