/*
 * Drives the administrator's server status pane through a window against a server double, and
 * checks what it draws and which requests it sends. One round of the pane's loop asks for the
 * health report, then, if that succeeded, for the uploads, and then sleeps ten seconds. The tests
 * control that sleep: they wait until the loop pauses, look at the pane, and release the pause to
 * start the next round. Counts of requests and sleeps show that the loop has ended once the pane
 * is gone, and that it does nothing for an account that is no administrator's.
 */
#include "Library/Format.hpp"
#include "ServerDouble/AdminRoutes.hpp"
#include "Views/Admin/ServerStatusVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QPointer>
#include <nlohmann/json.hpp>

namespace lyrelle {
namespace {

using test::AdminRoutes;
using test::Answer;
using test::Gate;

constexpr const char* healthPath = "/api/v1/admin/health";
constexpr const char* uploadsPath = "/api/v1/admin/uploads";

// An administrator's main window over the server double, with the server status pane a click away.
class ServerStatusViewTest : public test::SessionViewFixture {
protected:
    ServerStatusViewTest() { load(); }
    // Runs before the inherited server and window are torn down. A handler still blocked on a
    // gate, because an assertion left the test early, can then finish instead of holding up the
    // teardown.
    ~ServerStatusViewTest() override {
        for (const auto& gate : gates) {
            gate->open();
        }
    }

    // The selection has to settle before the click, since click() looks the tab up in the scene as
    // it stands at that moment.
    void showPane() {
        app.setSelection(SidebarItem{SidebarItem::Kind::admin, {}});
        settle();
        click("adminTab-server");
    }
    // ASSERT_NE leaves this method alone when the item is missing: the failure is recorded, but
    // the calling test runs on.
    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*item));
        settle();
    }
    // Waits for the loop's pause after a refresh, then lets its results show.
    void awaitPause() {
        // The loop sleeps only after its requests are answered, so waiting for the sleep first
        // means that settle() has the round's results to deliver.
        EXPECT_EQ(sleeper.awaitSleep(), std::chrono::seconds(10));
        settle();
    }

    // A missing item gives an empty string, just as an empty label does; shown() is what tells the
    // two apart. Without `below` the whole window is searched.
    QString text(const QString& name, QQuickItem* below = nullptr) const {
        QQuickItem* item = below ? find(below, name) : find(name);
        return item ? item->property("text").toString() : QString();
    }
    bool shown(const QString& name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Title, summary, then the lines numbered from 0 up to the first number that has no item: a
    // card with cardLine0 to cardLine2 gives five strings.
    QStringList cardTexts(int card) const {
        QQuickItem* shownCard = find(QStringLiteral("serverCard%1").arg(card));
        QStringList texts{text("cardTitle", shownCard), text("cardSummary", shownCard)};
        for (int line = 0; QQuickItem* label = find(shownCard, QStringLiteral("cardLine%1").arg(line));
             ++line) {
            texts.append(label->property("text").toString());
        }
        return texts;
    }
    std::size_t requestsTo(const char* path) const { return server.requestsTo(path).size(); }
    // Counts by prefix, so a request to some other admin route would show up here as well as those
    // to the two paths above.
    std::size_t adminRequests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.path.starts_with("/api/v1/admin/") ? 1 : 0;
        }
        return count;
    }
    // The index keeps ids and texts apart: upload(1, "processing") is "up-1", "piste 1.flac" and
    // "Titre 1".
    static std::string upload(int index, const std::string& status) {
        return nlohmann::json{{"id", "up-" + std::to_string(index)},
                              {"filename", "piste " + std::to_string(index) + ".flac"},
                              {"sizeBytes", 100},
                              {"receivedBytes", 100},
                              {"status", status},
                              {"trackTitle", "Titre " + std::to_string(index)},
                              {"updatedAt", "2025-01-02T03:04:05Z"}}
            .dump();
    }

    AdminRoutes admin{server, auth};
    // A test that blocks a handler puts its gate here, so that the destructor opens it whatever
    // way the test ends.
    std::vector<std::shared_ptr<Gate>> gates;
};

// One request with a limit of 200 brings all 45 uploads, yet only rows 0 to 39 are drawn. Two
// released pauses make three rounds in all: three health and three uploads requests, the six
// counted at the end, and 20 seconds on the clock.
TEST_F(ServerStatusViewTest, RefreshesEveryTenSecondsWhileShownAndNeverOnceGone) {
    for (int index = 0; index < 45; ++index) {
        admin.addUpload(upload(index, index == 1 ? "processing" : "ready"));
    }
    showPane();
    awaitPause();

    EXPECT_EQ(requestsTo(healthPath), 1U);
    EXPECT_EQ(server.requestsTo(uploadsPath).at(0).query, "filter=all&limit=200");
    EXPECT_FALSE(shown("serverProgress"));
    EXPECT_FALSE(shown("serverError"));
    // Only the title, the summary and the first line are compared here; the other two cards are
    // compared whole.
    EXPECT_EQ(cardTexts(0).mid(0, 3),
              (QStringList{"Stockage", "Disponible",
                           QString::fromStdString(Format::bytes(1'200'000'000'000) + " libres sur " +
                                                  Format::bytes(2'000'000'000'000))}));
    EXPECT_TRUE(find(find("serverCard0"), "cardBar")->isVisible());
    EXPECT_FALSE(find(find("serverCard1"), "cardBar")->isVisible());
    EXPECT_EQ(cardTexts(1), (QStringList{"Bibliothèque", "1234 titres", "98 albums · 40 artistes",
                                         "Durée totale : 100 h 0 min", "1 rendus en erreur"}));
    EXPECT_EQ(cardTexts(2), (QStringList{"Traitement", "Actif", "Dernier signe de vie il y a 42 s",
                                         "Paroles : local", "Sauvegarde : dernière le 2025-01-02"}));
    EXPECT_TRUE(shown("recentUploadsHeading"));
    EXPECT_EQ(text("uploadFileName", find("uploadRow0")), "piste 0.flac");
    EXPECT_EQ(text("uploadDetail", find("uploadRow1")), "Titre 1");
    EXPECT_EQ(find(find("uploadRow1"), "uploadSymbol")->property("name").toString(), "clock");
    EXPECT_NE(find("uploadRow39"), nullptr);
    EXPECT_EQ(find("uploadRow40"), nullptr);

    // Each pause moves the clock by ten seconds: one health and one uploads request each time.
    const Timestamp start = clock.now();
    for (std::size_t round = 2; round <= 3; ++round) {
        sleeper.release();
        awaitPause();
        EXPECT_EQ(requestsTo(healthPath), round);
        EXPECT_EQ(requestsTo(uploadsPath), round);
    }
    EXPECT_DOUBLE_EQ(clock.now().secondsSince1970 - start.secondsSince1970, 20);

    click("adminTab-albums");
    EXPECT_EQ(find("serverPane"), nullptr);
    // Read once the pane has gone: a loop that had survived it would sleep or send again during
    // the settle below and change one of the counts.
    const std::int64_t sleeps = sleeper.sleepCount();
    settle();
    EXPECT_EQ(adminRequests(), 6U);
    EXPECT_EQ(sleeper.sleepCount(), sleeps);
}

TEST_F(ServerStatusViewTest, AFailureShowsOnlyBeforeTheFirstReport) {
    // The text replaced is 12 characters long. With 1.5 in its place the JSON still parses, but
    // the count is no whole number, so an answer with status 200 fails all the same.
    std::string undecodable = AdminRoutes::fullHealth;
    undecodable.replace(undecodable.find(R"("files":1234)"), 12, R"("files":1.5)");
    server.onSequence("GET", healthPath,
                      {Answer::json(200, undecodable), Answer::json(200, AdminRoutes::fullHealth),
                       Answer::envelope(500, "internal", "Erreur interne"),
                       Answer::json(200, AdminRoutes::fullHealth)});
    showPane();
    awaitPause();

    EXPECT_TRUE(shown("serverError"));
    EXPECT_FALSE(shown("serverProgress"));
    EXPECT_FALSE(shown("serverCards"));
    const QString line = text("serverErrorText");
    EXPECT_TRUE(line.startsWith("État du serveur indisponible : ")) << line.toStdString();
    EXPECT_GT(line.size(), QStringLiteral("État du serveur indisponible : ").size());
    // A failed report sends no uploads request.
    EXPECT_EQ(requestsTo(uploadsPath), 0U);

    sleeper.release();
    awaitPause();
    EXPECT_FALSE(shown("serverError"));
    EXPECT_TRUE(shown("serverCards"));
    const QStringList cards = cardTexts(2);

    // The server goes down: the report stays as it was, without a message, until it answers again.
    admin.addUpload(upload(0, "ready"));
    sleeper.release();
    awaitPause();
    // The view model keeps the error while the view hides it. A QPointer turns null when its
    // object is destroyed, so the comparison after the next round cannot be met by a new object at
    // the old address.
    QPointer statusVM = find<QObject>("serverStatusVM");
    EXPECT_EQ(statusVM->property("error").toString(), "État du serveur indisponible : Erreur interne");
    EXPECT_FALSE(shown("serverError"));
    EXPECT_EQ(cardTexts(2), cards);
    EXPECT_FALSE(shown("recentUploadsHeading"));

    sleeper.release();
    awaitPause();
    ASSERT_EQ(find<QObject>("serverStatusVM"), statusVM.data()) << "the same pane";
    EXPECT_EQ(statusVM->property("error").toString(), "");
    EXPECT_TRUE(shown("recentUploadsHeading"));
}

// What the server writes shows as it is written, markup included: its error message, the kinds
// and the lyrics mode of its report, the names and titles of its uploads.
TEST_F(ServerStatusViewTest, TheServersTextsShowAsTheyAreWritten) {
    // Holds no quote or backslash, so it can be pasted into the report's raw JSON. Both texts
    // replaced below are 14 characters long. The error answer comes first in the sequence because
    // a message shows only until the first report.
    const std::string markup = "<font color=red size=7>";
    std::string health = AdminRoutes::fullHealth;
    health.replace(health.find(R"("kind":"other")"), 14, R"("kind":")" + markup + R"(autre")");
    health.replace(health.find(R"("mode":"local")"), 14, R"("mode":")" + markup + R"(local")");
    server.onSequence("GET", healthPath,
                      {Answer::envelope(500, "internal", markup + "Erreur"), Answer::json(200, health)});
    admin.addUpload(nlohmann::json{{"id", "up-1"},
                                   {"filename", markup + "piste.flac"},
                                   {"sizeBytes", 100},
                                   {"receivedBytes", 100},
                                   {"status", "ready"},
                                   {"trackTitle", markup + "Titre"},
                                   {"updatedAt", "2025-01-02T03:04:05Z"}}
                        .dump());
    const QString written = QString::fromStdString(markup);
    showPane();
    awaitPause();
    ASSERT_TRUE(shown("serverError"));
    EXPECT_TRUE(text("serverErrorText").endsWith(written + "Erreur"));
    EXPECT_TRUE(showsAsWritten(*find("serverErrorText")));

    sleeper.release();
    awaitPause();
    ASSERT_TRUE(shown("serverCards"));
    const std::vector<QQuickItem*> texts = textsHolding(find("serverPane"), written);
    EXPECT_EQ(texts.size(), 4U) << "a kind, the lyrics mode, a file name and a title";
    for (QQuickItem* shownText : texts) {
        EXPECT_TRUE(showsAsWritten(*shownText)) << shownText->property("text").toString().toStdString();
    }
}

TEST_F(ServerStatusViewTest, APaneRemovedDuringARequestSendsNothingMore) {
    const auto held = std::make_shared<Gate>();
    gates.push_back(held);
    server.on("GET", healthPath, [held](const test::RecordedRequest&) {
        held->wait();
        return Answer::json(200, AdminRoutes::fullHealth);
    });
    showPane();
    // Polls with no wait of its own, so that the event loop keeps running and the pane can send
    // its request and draw its progress.
    settleUntil([&] { return held->waitForWaiters(1, std::chrono::milliseconds(0)); },
                "the report is asked for");
    EXPECT_TRUE(shown("serverProgress"));

    click("adminTab-import");
    EXPECT_EQ(find("serverPane"), nullptr);
    held->open();
    settle();
    // The one request is the held report: its late answer led neither to an uploads request nor to
    // a pause.
    EXPECT_EQ(adminRequests(), 1U);
    EXPECT_EQ(sleeper.sleepCount(), 0);
}

TEST_F(ServerStatusViewTest, AnAccountThatIsNotAnAdministratorsSendsNothing) {
    app.setAccount(Account{.id = "u1", .role = "listener"});
    {
        // Uses the view model without a pane. Its scope ends before the counts are read, so they
        // cover its destruction too.
        ServerStatusVM statusVM;
        statusVM.setContext(&context);
        settle();
        EXPECT_FALSE(statusVM.hasReport());
        EXPECT_EQ(statusVM.error(), "");
    }
    EXPECT_EQ(adminRequests(), 0U);
    EXPECT_EQ(sleeper.sleepCount(), 0);
}

} // namespace
} // namespace lyrelle
