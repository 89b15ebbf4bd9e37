/*
 * Opens the downloads page in a window and checks what it draws and which operations its buttons
 * start. `seed` writes the rows to the store before `showPage` loads the page, so the first load
 * already finds them. The tests then look items up by object name, compare their texts, and click
 * them. A click changes no download: it ends in `actions`, whose recorded calls are compared in
 * order.
 */
#include "Library/LibraryStore.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/StorageManager.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <algorithm>

namespace lyrelle {
namespace {

// The downloads page in a window over the server double's account, its downloads paused so that
// the rows the test writes stay as written, and the operations recorded.
class DownloadsViewTest : public test::SessionViewFixture {
protected:
    DownloadsViewTest() {
        // Both tests that seed rows and look at the pause button depend on this: it reads
        // "Reprendre", and its click records `setDownloadsPaused(false)`.
        model->setDownloadsPaused(true);
        // At once, rather than in the model's turn.
        model->session()->downloads().pauseAll();
    }

    // t0 running, t1 waiting, t2 paused after a failure, t3 failed, t4 and t5 on this computer.
    void seed() {
        // All six rows have to exist before their states are set. t1 gets no later call and so
        // stays waiting.
        store().enqueueDownloads(std::vector<std::string>{"t0", "t1", "t2", "t3", "t4", "t5"});
        store().setDownloadState("t0", DownloadState::downloading, std::nullopt, false);
        // A paused row that still carries an error is drawn as "Nouvel essai bientôt", with the
        // message under it.
        store().setDownloadState("t2", DownloadState::paused, std::string("Le serveur a répondu 500."), true);
        store().setDownloadState("t3", DownloadState::failed, std::string("Espace disque insuffisant."), true);
        // t4 finishes before t5, and the page lists the latest first, so t5 is row 4 and t4 is row
        // 5. Swapping these two lines would change the rows and the order of the ids passed on
        // deletion.
        store().completeDownload("t4", "Ann/Blue/04.flac", std::nullopt, std::nullopt, 1000);
        store().completeDownload("t5", "Ann/Blue/05.flac", std::nullopt, std::nullopt, 1000);
    }

    QQuickWindow& showPage() {
        QQuickWindow& shown = pageScene("DownloadsView", 1000);
        // Clicks are sent to the centre of an item in window coordinates, so the last row has to
        // lie inside the window too.
        shown.resize(1000, 1000);
        // The rows come from a load that ends after the page is created. Looking for them before
        // `loaded` turns true could find none.
        waitUntil([&] { return find<QObject>(&shown, "downloadsPageVM")->property("loaded").toBool(); },
                  "the first load");
        settle();
        return shown;
    }
    // The visible items named `name`, from the top.
    static std::vector<QQuickItem*> shownItems(QQuickWindow& shown, const QString& name) {
        std::vector<QQuickItem*> found;
        visitTree(&shown, [&](QObject* next) {
            auto* item = qobject_cast<QQuickItem*>(next);
            // `isVisible` is false under a hidden parent as well, so items of a hidden part of the
            // page are left out.
            if (item && item->objectName() == name && item->isVisible()) {
                found.push_back(item);
            }
            // False lets the walk go on, so that all the matches are collected and not just the
            // first.
            return false;
        });
        // The order of the item tree need not be the order on screen. Scene coordinates make items
        // with different parents comparable.
        std::ranges::sort(found, {}, [](QQuickItem* item) { return item->mapToScene({0, 0}).y(); });
        return found;
    }
    static QStringList texts(QQuickWindow& shown, const QString& name) {
        QStringList made;
        for (QQuickItem* item : shownItems(shown, name)) {
            made.append(item->property("text").toString());
        }
        return made;
    }
    // The button named `name` of the row at `row` from the top.
    QQuickItem* rowButton(QQuickWindow& shown, int row, const QString& name) {
        // Rows are counted across the sections, without the headings: 0 to 3 are t0 to t3, then t5
        // and t4. `at` throws when there is no such row, instead of reading past the end.
        return find(shownItems(shown, "downloadRow").at(std::size_t(row)), name);
    }
    void click(QQuickWindow& shown, QQuickItem* item) {
        // A missing item fails the test but returns from this helper alone; the test itself goes
        // on with its next line.
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(&shown, Qt::LeftButton, Qt::NoModifier, centre(*item));
        settle();
    }
};

TEST_F(DownloadsViewTest, TheSectionsListTheDownloadsUnderTheSummaryCard) {
    seed();
    QQuickWindow& shown = showPage();
    EXPECT_EQ(texts(shown, "sectionTitle"), (QStringList{"En cours", "En attente", "Échecs", "Terminés (2)"}));
    EXPECT_EQ(shownItems(shown, "downloadRow").size(), 6u);
    // The first four are the unfinished rows; the texts of the finished ones are not compared.
    EXPECT_EQ(texts(shown, "rowStatus").mid(0, 4),
              (QStringList{"Démarrage…", "En attente", "Nouvel essai bientôt", "Échec"}));
    EXPECT_EQ(texts(shown, "rowError"), (QStringList{"Le serveur a répondu 500.", "Espace disque insuffisant."}));
    EXPECT_EQ(shownItems(shown, "rowProgress").size(), 1u) << "the running row";

    const QStringList captions = texts(shown, "figureCaption");
    EXPECT_EQ(captions.mid(0, 3), (QStringList{"titres sur cet ordinateur", "albums", "utilisés"}));
    EXPECT_TRUE(captions.value(3).startsWith("libres")) << captions.join(", ").toStdString();
    EXPECT_EQ(texts(shown, "figureValue").mid(0, 2), (QStringList{"2", "2"})) << "of two albums";
    EXPECT_EQ(texts(shown, "noticeLabel"), QStringList{"Téléchargements en pause"});
    EXPECT_TRUE(find(&shown, "keepLibraryButton")->isEnabled());
    EXPECT_TRUE(find(&shown, "openFolderButton")->isVisible());
    EXPECT_EQ(find(&shown, "pauseAllButton")->property("text"), "Reprendre");
    EXPECT_TRUE(shownItems(shown, "downloadsEmptyState").empty());
}

TEST_F(DownloadsViewTest, EachButtonStartsItsOperation) {
    seed();
    QQuickWindow& shown = showPage();
    click(shown, rowButton(shown, 0, "stateButton"));
    // The same button acts by the state of its row: it pauses the running t0, resumes the paused
    // t2 and the failed t3, and further down reveals the file of the finished t4.
    click(shown, rowButton(shown, 2, "stateButton"));
    click(shown, rowButton(shown, 3, "stateButton"));
    // The removal is recorded and not carried out, so t1 stays in the list and the row numbers
    // used below still hold.
    click(shown, rowButton(shown, 1, "removalButton"));
    click(shown, rowButton(shown, 4, "removalButton"));
    click(shown, find(&shown, "retryAllButton"));
    click(shown, find(&shown, "pauseAllButton"));
    click(shown, find(&shown, "openFolderButton"));
    const std::string root = model->session()->storage().root().string();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{
                                 "pauseDownload(t0)", "resumeDownload(t2)", "resumeDownload(t3)",
                                 "removeDownload(t1)", "removeDownload(t5)", "retryFailedDownloads",
                                 "setDownloadsPaused(false)", "openFolder(" + root + ")"}))
        << "t5 finished last, so it comes first";

    // Cleared so that the comparison below sees the reveal alone. Its path is the storage root
    // followed by the relative path given in `seed`.
    actions.calls.clear();
    click(shown, rowButton(shown, 5, "stateButton"));
    EXPECT_EQ(actions.calls, std::vector<std::string>{"reveal(" + root + "/Ann/Blue/04.flac)"});
}

TEST_F(DownloadsViewTest, DeletingEverythingAsksFirstAndCountsEveryFinishedDownload) {
    seed();
    QQuickWindow& shown = showPage();
    click(shown, find(&shown, "deleteAllButton"));
    QObject* dialog = find<QObject>(&shown, "deleteAllDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("title"), "Supprimer tous les téléchargements de cet ordinateur ?");
    QQuickItem* confirm = find(&shown, "confirmationAction");
    EXPECT_EQ(confirm->property("text"), "Supprimer 2 fichiers");
    // Opening the dialog must start nothing; the removal is recorded once the confirmation is
    // clicked.
    EXPECT_TRUE(actions.calls.empty());
    click(shown, confirm);
    // The ids are those of the two finished rows, latest first. The four unfinished ones are not
    // passed.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"removeDownloadsUnpinningLibrary([t5, t4])"});
}

TEST_F(DownloadsViewTest, KeepingTheWholeLibraryShowsTheEstimateAndAsks) {
    QQuickWindow& shown = showPage();
    struct Case {
        const char* name;
        std::int64_t free;
        bool enabled;
    };
    // Both cases need 1,000,000,000. The second has 1,499,999,999 free, more than that, and is
    // still refused: the page wants a margin beyond the download itself.
    for (const Case& c : {Case{"room", 2'000'000'000, true}, Case{"no room", 1'499'999'999, false}}) {
        // Set before the click, because the fake answers the estimate from inside the call.
        actions.estimate = {1'000'000'000, c.free, 240};
        actions.calls.clear();
        click(shown, find(&shown, "keepLibraryButton"));
        QObject* dialog = find<QObject>(&shown, "keepLibraryDialog");
        ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->property("visible").toBool()) << c.name;
        QQuickItem* confirm = find(&shown, "keepLibraryConfirm");
        EXPECT_TRUE(confirm->property("text").toString().startsWith("Télécharger 240 titres (")) << c.name;
        EXPECT_EQ(confirm->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(find(&shown, "keepLibraryMessage")->property("text").toString().startsWith("Il faut "), !c.enabled)
            << c.name;
        // The confirm button is disabled without room, so that case leaves through cancel. Either
        // way the dialog must be closed before the next case opens it again.
        click(shown, c.enabled ? confirm : find(&shown, "keepLibraryCancel"));
        EXPECT_FALSE(dialog->property("visible").toBool()) << c.name;
        const std::vector<std::string> expected =
            c.enabled ? std::vector<std::string>{"libraryDownloadEstimate", "pinLibrary"}
                      : std::vector<std::string>{"libraryDownloadEstimate"};
        EXPECT_EQ(actions.calls, expected) << c.name;
    }
}

TEST_F(DownloadsViewTest, AnAccountWithoutDownloadsShowsTheEmptyStateUnderTheCard) {
    QQuickWindow& shown = showPage();
    EXPECT_TRUE(shownItems(shown, "sectionTitle").empty());
    EXPECT_EQ(texts(shown, "emptyTitle"), QStringList{"Rien de téléchargé"});
    EXPECT_EQ(texts(shown, "figureValue").mid(0, 2), (QStringList{"0", "0"}));
    // `find` also returns hidden items, which is why visibility is asked here, while `shownItems`
    // has already filtered on it.
    EXPECT_FALSE(find(&shown, "pauseAllButton")->isVisible());
    // The page the shell shows for the downloads section.
    EXPECT_EQ(find(&shown, "page")->property("title"), "Téléchargements");
}

} // namespace
} // namespace lyrelle
