/*
 * Drives the administration section of the main window, above all its import pane: files are
 * dropped on it, the server double answers with the verdict set for each file name, and rows,
 * header and toasts are checked. The fixture sets the usual verdicts before it loads the session,
 * and the tests then open the section themselves. Dropped files are real ones in a temporary
 * folder, with filler content. A gate holds back an answer where a batch must be seen half done,
 * and the fixture opens the gates it was given when it is destroyed.
 */
#include "ServerDouble/AdminRoutes.hpp"
#include "Views/ViewFixture.hpp"

#include <QMimeData>
#include <fstream>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using test::AdminRoutes;
using test::Answer;
using test::Gate;

// The main window of an administrator's session, over the server double's administration routes.
class AdminViewTest : public test::SessionViewFixture {
protected:
    // Verdicts go by file name, so a test picks its outcome by the name it drops: `added.flac` is
    // accepted, `twice.flac` is a duplicate that can be replaced, `text.flac` is refused.
    AdminViewTest() {
        admin.setAnalysis({"ready"});
        admin.setOutcome("added.flac", {.status = "ready", .trackTitle = "Intro"});
        admin.setOutcome("twice.flac",
                         {.status = "duplicate", .errorCode = "same_track", .trackTitle = "Intro"});
        admin.setOutcome("text.flac", {.status = "error", .errorCode = "unsupported_type"});
        load();
    }
    // Runs before the base class and its server are destroyed. A test that returned early on a
    // failed ASSERT would otherwise leave an answer waiting at a closed gate.
    ~AdminViewTest() override {
        for (const auto& gate : gates) {
            gate->open();
        }
    }

    void openSection(SidebarItem::Kind kind = SidebarItem::Kind::admin) {
        app.setSelection(SidebarItem{kind, {}});
        settle();
    }
    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*item));
        settle();
    }

    // `name` may hold a folder, as in "album/twice.flac", hence the directories made first.
    QUrl file(const std::string& name) {
        const fs::path path = music / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(100, 'x');
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }
    // Drags `urls` over the drop zone and drops them there; whether the zone took the drag.
    bool drop(const QList<QUrl>& urls) {
        // The events keep a pointer to this data, so it has to outlive all three of them.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = centre(*find("dropZoneSymbol"));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        // Has to be read between the move and the drop, because the drop ends the targeting.
        const bool targeted = find("importPane")->property("targeted").toBool();
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        settle();
        return targeted;
    }
    QString text(const QString& name, QQuickItem* below = nullptr) const {
        QQuickItem* item = below ? find(below, name) : find(name);
        return item ? item->property("text").toString() : QString();
    }
    QQuickItem* row(int index) const { return find(QStringLiteral("importRow%1").arg(index)); }
    QStringList toastTexts() const {
        QStringList texts;
        for (const Toast& toast : app.toasts()) {
            texts.append(toast.text);
        }
        return texts;
    }
    std::size_t created() const {
        std::size_t count = 0;
        for (const auto& request : server.requestsTo("/api/v1/admin/uploads")) {
            // Creating an upload is a POST; other requests to the same path are left out.
            count += request.method == "POST" ? 1 : 0;
        }
        return count;
    }

    AdminRoutes admin{server, auth};
    test::TempDir music;
    // Gates to open at the end whatever happens. A test that holds an answer back adds its gate
    // here before using it.
    std::vector<std::shared_ptr<Gate>> gates;
};

TEST_F(AdminViewTest, TheSectionOpensOnImportEachTimeAndOfflineReplacesOnlyThePane) {
    openSection();
    EXPECT_EQ(find("adminTabs")->property("currentIndex").toInt(), 0);
    ASSERT_NE(find("importPane"), nullptr);
    EXPECT_EQ(text("pageTitle"), "Administration");

    click("adminTab-albums");
    EXPECT_EQ(find("importPane"), nullptr);
    EXPECT_NE(find("albumsPane"), nullptr);
    click("adminTab-server");
    EXPECT_NE(find("serverPane"), nullptr);

    openSection(SidebarItem::Kind::home);
    openSection();
    // The section was left on the server tab: coming back starts on the first tab again instead of
    // remembering it.
    EXPECT_EQ(find("adminTabs")->property("currentIndex").toInt(), 0);
    ASSERT_NE(find("importPane"), nullptr);

    // A pane shown before going offline is gone once back online.
    drop({file("notes.txt"), file("added.flac")});
    // Two files were dropped and one is listed: `notes.txt` gets no row.
    settleUntil([&] { return find<QObject>("importPaneVM")->property("count").toInt() == 1; },
                "the file is listed");
    app.setIsOnline(false);
    settle();
    EXPECT_EQ(find("importPane"), nullptr);
    ASSERT_NE(find("adminOffline"), nullptr);
    click("adminTab-albums");
    // The tabs still work offline: the index moves to 1 while the notice stays in place of the
    // pane.
    EXPECT_EQ(find("adminTabs")->property("currentIndex").toInt(), 1);
    EXPECT_NE(find("adminOffline"), nullptr);
    click("adminTab-import");
    app.setIsOnline(true);
    settle();
    ASSERT_NE(find("importPane"), nullptr);
    // The pane is built anew once online, so the file listed before has gone with the old one.
    EXPECT_EQ(find<QObject>("importPaneVM")->property("count").toInt(), 0);
    EXPECT_FALSE(find("importHeader")->isVisible());
}

TEST_F(AdminViewTest, DroppedFilesShowTheirVerdictsAndTheBatchGoesOnWhenThePaneIsGone) {
    openSection();
    const auto held = std::make_shared<Gate>();
    gates.push_back(held);
    // Files are sent one at a time in the order of their names, not of the drop: `added.flac`,
    // `text.flac`, `twice.flac`. Holding the second freezes the batch with one row finished, one
    // being sent and one waiting, hence "1 sur 3" below. The web address among the dropped URLs
    // gets no row.
    admin.holdCreation("text.flac", held);
    const std::size_t syncsBefore = syncRequests();

    EXPECT_TRUE(drop({file("album/twice.flac"), file("album/text.flac"), file("album/added.flac"),
                      QUrl(QStringLiteral("https://example.org/x.flac"))}));
    EXPECT_FALSE(find("importPane")->property("targeted").toBool());
    settleUntil([&] { return held->waitForWaiters(1, std::chrono::milliseconds(0)); },
                "the second file is sent");

    EXPECT_EQ(text("importHeader"), "1 sur 3 traités");
    EXPECT_FALSE(find("clearListButton")->isEnabled());
    EXPECT_EQ(text("jobFileName", row(0)), "added.flac");
    EXPECT_EQ(text("jobState", row(0)), "Ajouté — Intro");
    EXPECT_EQ(find(row(0), "jobIcon")->property("name").toString(), "checkmark.circle.fill");
    EXPECT_FALSE(find(row(0), "jobProgress")->isVisible());
    EXPECT_EQ(text("jobState", row(1)), "Envoi");
    EXPECT_EQ(text("jobState", row(2)), "En attente");
    EXPECT_EQ(find(row(2), "jobIcon")->property("name").toString(), "arrow.up.circle");

    // Leaving for another pane drops this one; its batch goes on.
    click("adminTab-albums");
    // Opened after the pane has gone, so the rest of the batch runs without it.
    held->open();
    settleUntil([&] { return !toastTexts().isEmpty(); }, "the batch's message");
    // Of the three files one is refused and one is a duplicate, so a single file counts as added.
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("1 fichier(s) ajouté(s) à la bibliothèque.")});
    EXPECT_EQ(created(), 3U);
    // One sync for the whole batch, not one per file.
    EXPECT_EQ(syncRequests(), syncsBefore + 1);

    click("adminTab-import");
    EXPECT_EQ(find<QObject>("importPaneVM")->property("count").toInt(), 0);
}

TEST_F(AdminViewTest, AFailedReplacementShowsTheFailureAndKeepsItsButton) {
    openSection();
    drop({file("twice.flac")});
    settleUntil([&] { return text("jobState", row(0)) == "Déjà dans la bibliothèque — Intro"; },
                "the verdict");
    EXPECT_EQ(find(row(0), "jobIcon")->property("name").toString(), "doc.on.doc.fill");
    ASSERT_TRUE(find(row(0), "replaceButton")->isVisible());

    // Set after the verdict is shown, so it affects the replacement alone.
    admin.answerReplace(Answer::envelope(409, "locked", "Upload locked"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*find(row(0), "replaceButton")));
    settleUntil([&] { return text("jobState", row(0)) == "Échec — Upload locked"; }, "the failure shows");
    // The button has to survive the failure, or the user could not try again.
    EXPECT_TRUE(find(row(0), "replaceButton")->isVisible());
    EXPECT_EQ(find(row(0), "jobIcon")->property("name").toString(), "xmark.octagon.fill");

    EXPECT_TRUE(find("clearListButton")->isEnabled());
    click("clearListButton");
    EXPECT_FALSE(find("importHeader")->isVisible());
}

// A file's name and what the server says of it show as they are written, markup included.
TEST_F(AdminViewTest, AFilesNameAndTheServersVerdictShowAsTheyAreWritten) {
    const std::string markup = "<font color=red size=7>";
    admin.setOutcome(markup + ".flac", {.status = "ready", .trackTitle = markup + "Intro"});
    openSection();
    drop({file(markup + ".flac")});
    const QString written = QString::fromStdString(markup);
    settleUntil([&] { return text("jobState", row(0)) == "Ajouté — " + written + "Intro"; }, "the verdict");
    EXPECT_EQ(text("jobFileName", row(0)), written + ".flac");
    const std::vector<QQuickItem*> texts = textsHolding(row(0), written);
    // The two are the file's name and the verdict line with the track's title. The count keeps the
    // loop below from passing on an empty list.
    EXPECT_EQ(texts.size(), 2U);
    for (QQuickItem* shownText : texts) {
        EXPECT_TRUE(showsAsWritten(*shownText)) << shownText->property("text").toString().toStdString();
    }
}

} // namespace
} // namespace lyrelle
