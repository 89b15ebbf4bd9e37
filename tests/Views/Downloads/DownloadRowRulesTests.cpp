/*
 * Checks the rules that turn one download, and its live progress when a transfer reports some,
 * into the texts, figures and buttons of a row. The rules are called directly, without a model or
 * a page, through rowOf(). Each table lists a download with the row expected of it, and a loop
 * compares them field by field. The main rule is one of precedence: a live entry overrides what
 * the stored state and error would show.
 */
#include "Views/Common/ByteCountText.hpp"
#include "Views/Common/DateTexts.hpp"
#include "Views/Downloads/DownloadRowRules.hpp"

#include <QDateTime>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using DownloadRowRules::Detail;
using DownloadRowRules::StateAction;

// 17 December 2026, 14:05 in Paris.
const Timestamp completed{
    double(QDateTime(QDate(2026, 12, 17), QTime(14, 5), QTimeZone("Europe/Paris")).toMSecsSinceEpoch()) /
    1000};

// No bytes received, no error and no completion date: the cases set those they need on a copy. The
// round total keeps the fractions easy to check.
DownloadItem item(DownloadState state) {
    return DownloadItem{.trackID = "t1",
                        .title = "Clair de lune",
                        .artistName = "Debussy",
                        .albumTitle = "Suite bergamasque",
                        .state = state,
                        .bytesTotal = 4'000'000};
}

// Language and time zone are fixed, so that the expected dates do not depend on the machine that
// runs the tests.
DownloadRowRules::Row rowOf(const DownloadItem& shown, const std::optional<LiveProgress>& live = {}) {
    return DownloadRowRules::row(shown, live, QLocale("fr_FR"), QTimeZone("Europe/Paris"));
}

TEST(DownloadRowRulesTest, TheThirdLineAndTheFiguresFollowTheStateAndTheLiveEntry) {
    struct Case {
        const char* name;
        DownloadItem item;
        std::optional<LiveProgress> live;
        Detail detail;
        // A share from 0 to 1, and 0 where the third line is not a progress bar.
        double progress;
        QString error;
        QString sizes;
        QString status;
    };
    // Once some bytes are there, the sizes read "received / total" even though nothing runs; with
    // none, only the total shows. No bar is drawn, so the progress stays 0 and not 0.25.
    DownloadItem queuedWithBytes = item(DownloadState::queued);
    queuedWithBytes.bytesReceived = 1'000'000;
    // Without a live entry the stored bytes serve: 1,000,000 of 4,000,000 gives 0.25, and the
    // status says that the transfer is starting because no speed is known.
    DownloadItem downloading = item(DownloadState::downloading);
    downloading.bytesReceived = 1'000'000;
    // A pause that carries an error is a retry to come: the status changes from "En pause" to
    // "Nouvel essai bientôt", and the error takes the third line.
    DownloadItem pausedWithError = item(DownloadState::paused);
    pausedWithError.error = "Le serveur a répondu 500.";
    DownloadItem failed = item(DownloadState::failed);
    failed.error = "Ce titre n’est plus disponible sur le serveur.";
    // On a finished download an error can only concern its deletion, so the text gets a prefix
    // that says so. The status stays the completion date, since the file is still there.
    DownloadItem doneUndeletable = item(DownloadState::done);
    doneUndeletable.bytesReceived = 4'000'000;
    doneUndeletable.error = "Le disque est en lecture seule.";
    doneUndeletable.completedAt = completed;
    // Without a completion date the status falls back to the plain word "Terminé". All bytes are
    // received, and the sizes show one figure instead of the same one twice.
    DownloadItem doneUndated = item(DownloadState::done);
    doneUndated.bytesReceived = 4'000'000;
    // A total of 0 means an unknown size: the progress must be 0 and not the result of a division
    // by zero.
    DownloadItem downloadingNoSize = item(DownloadState::downloading);
    downloadingNoSize.bytesTotal = 0;
    downloadingNoSize.bytesReceived = 500;
    // The live cases at the end take their bytes from the live entry, not from the item. 5,000,000
    // of 4,000,000 would be 1.25 and is capped at 1, though the sizes still show the real figures.
    // A speed of 0 gives "…" instead of a rate. The last case has a stored error that the live
    // entry hides: 1 of 2 bytes gives 0.5 and the error is empty.
    const Case cases[] = {
        {"queued",
         item(DownloadState::queued),
         {},
         Detail::none,
         0,
         "",
         byteCountText(4'000'000),
         "En attente"},
        {"queued with bytes from before",
         queuedWithBytes,
         {},
         Detail::none,
         0,
         "",
         byteCountText(1'000'000) + " / " + byteCountText(4'000'000),
         "En attente"},
        {"downloading, no live entry yet",
         downloading,
         {},
         Detail::progress,
         0.25,
         "",
         byteCountText(1'000'000) + " / " + byteCountText(4'000'000),
         "Démarrage…"},
        {"downloading without a size",
         downloadingNoSize,
         {},
         Detail::progress,
         0,
         "",
         byteCountText(500) + " / " + byteCountText(0),
         "Démarrage…"},
        {"paused",
         item(DownloadState::paused),
         {},
         Detail::none,
         0,
         "",
         byteCountText(4'000'000),
         "En pause"},
        {"paused after a failure",
         pausedWithError,
         {},
         Detail::error,
         0,
         "Le serveur a répondu 500.",
         byteCountText(4'000'000),
         "Nouvel essai bientôt"},
        {"failed",
         failed,
         {},
         Detail::error,
         0,
         "Ce titre n’est plus disponible sur le serveur.",
         byteCountText(4'000'000),
         "Échec"},
        {"done, its file not deleted",
         doneUndeletable,
         {},
         Detail::error,
         0,
         "Suppression impossible : Le disque est en lecture seule.",
         byteCountText(4'000'000),
         "17 déc. 2026, 14:05"},
        {"done without a date", doneUndated, {}, Detail::none, 0, "", byteCountText(4'000'000), "Terminé"},
        {"live", downloading, LiveProgress{3'000'000, 4'000'000, 250'000.7}, Detail::progress, 0.75, "",
         byteCountText(3'000'000) + " / " + byteCountText(4'000'000), byteCountText(250'000) + "/s"},
        {"live, size and speed unknown", downloading, LiveProgress{2'000, 0, 0}, Detail::progress, 0, "",
         byteCountText(2'000) + " / " + byteCountText(0), "…"},
        {"live past its size", downloading, LiveProgress{5'000'000, 4'000'000, 10}, Detail::progress, 1, "",
         byteCountText(5'000'000) + " / " + byteCountText(4'000'000), byteCountText(10) + "/s"},
        {"live while the row says paused with an error", pausedWithError, LiveProgress{1, 2, 1},
         Detail::progress, 0.5, "", byteCountText(1) + " / " + byteCountText(2), byteCountText(1) + "/s"},
    };
    // The case's name goes with each expectation, because a failure inside the loop would
    // otherwise not tell which row of the table it is about.
    for (const Case& c : cases) {
        const DownloadRowRules::Row made = rowOf(c.item, c.live);
        EXPECT_EQ(made.detail, c.detail) << c.name;
        EXPECT_DOUBLE_EQ(made.progress, c.progress) << c.name;
        EXPECT_EQ(made.error, c.error) << c.name;
        EXPECT_EQ(made.sizes, c.sizes) << c.name;
        EXPECT_EQ(made.status, c.status) << c.name;
        // An entry makes the row live whatever its figures, even with size and speed at 0.
        EXPECT_EQ(made.live, c.live.has_value()) << c.name;
    }
}

TEST(DownloadRowRulesTest, EachStateHasItsButtons) {
    struct Case {
        DownloadState state;
        QString symbol;
        QString text;
        StateAction action;
        QString removalSymbol;
        QString removalText;
    };
    // Queued and running downloads share their buttons. Paused and failed ones share the action,
    // resume, and differ only in symbol and wording. Only a finished one has a file to reveal, and
    // its removal deletes that file instead of cancelling a transfer.
    const Case cases[] = {
        {DownloadState::queued, "pause.fill", "Mettre en pause", StateAction::pause, "xmark", "Annuler"},
        {DownloadState::downloading, "pause.fill", "Mettre en pause", StateAction::pause, "xmark", "Annuler"},
        {DownloadState::paused, "play.fill", "Reprendre", StateAction::resume, "xmark", "Annuler"},
        {DownloadState::failed, "arrow.clockwise", "Réessayer", StateAction::resume, "xmark", "Annuler"},
        {DownloadState::done, "magnifyingglass", "Afficher dans le gestionnaire de fichiers",
         StateAction::reveal, "trash", "Supprimer le fichier"},
    };
    for (const Case& c : cases) {
        const DownloadRowRules::Row made = rowOf(item(c.state));
        const std::string name(text(c.state));
        EXPECT_EQ(made.stateSymbol, c.symbol) << name;
        EXPECT_EQ(made.stateText, c.text) << name;
        EXPECT_EQ(made.stateAction, c.action) << name;
        EXPECT_EQ(made.removalSymbol, c.removalSymbol) << name;
        EXPECT_EQ(made.removalText, c.removalText) << name;
    }
}

TEST(DownloadRowRulesTest, TitleAndSubtitleLeaveOutWhatTheCatalogueNoLongerHas) {
    EXPECT_EQ(rowOf(item(DownloadState::queued)).title, "Clair de lune");
    EXPECT_EQ(rowOf(item(DownloadState::queued)).subtitle, "Debussy — Suite bergamasque");

    DownloadItem noArtist = item(DownloadState::queued);
    // The dash belongs to the pair: with one name missing, the other stands alone without a
    // separator.
    noArtist.artistName.clear();
    EXPECT_EQ(rowOf(noArtist).subtitle, "Suite bergamasque");

    // An item with neither title nor names still gets a row that can be read and removed: a fixed
    // title, and an empty subtitle rather than a lone dash.
    DownloadItem removed{.trackID = "t9", .state = DownloadState::failed};
    EXPECT_EQ(rowOf(removed).title, "Titre retiré du cluster");
    EXPECT_EQ(rowOf(removed).subtitle, "");
}

} // namespace
} // namespace lyrelle
