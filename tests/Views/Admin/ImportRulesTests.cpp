/*
 * Checks how an import job changes state and how that state becomes its row's line, icon, tint,
 * progress bar and replace button, with neither window nor server. A test builds an `ImportJob`,
 * applies to it what an upload would bring, such as progress, a verdict or a failure, and reads
 * the results. The texts expected are the exact French ones the user sees.
 */
#include "Admin/ServerUpload.hpp"
#include "Model/ImportJob.hpp"
#include "Views/Admin/ImportRules.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using ImportRules::iconOf;

std::string text(const QString& value) {
    return value.toStdString();
}

// Both counts at zero stand for a job whose size is not yet known, which shows no progress.
ImportJob jobWith(std::int64_t sent = 0, std::int64_t total = 0) {
    ImportJob job;
    job.id = 1;
    job.file = "/m/a.flac";
    job.sent = sent;
    job.total = total;
    return job;
}

// An absent `code`, `title` or `detail` stays empty in the upload. The fixed id lets a test see
// that the job took it over.
ServerUpload verdict(std::string status, std::optional<std::string> code = std::nullopt,
                     std::optional<std::string> title = std::nullopt,
                     std::optional<std::string> detail = std::nullopt) {
    ServerUpload upload;
    upload.id = "up-9";
    upload.status = std::move(status);
    upload.errorCode = std::move(code);
    upload.errorDetail = std::move(detail);
    upload.trackTitle = std::move(title);
    return upload;
}

TEST(ImportRulesTest, TheServersVerdictGivesTheRowItsStateIconAndButton) {
    struct Row {
        const char* name;
        ServerUpload upload;
        bool added;
        const char* line;
        const char* symbol;
        Tint tint;
        bool canReplace;
    };
    // Of the duplicates, only `same_track` offers a replacement and turns orange; another kind is
    // shown in green, as nothing is left to do. A status that is neither ready nor duplicate reads
    // as refused, with "erreur inconnue" when it carries no code.
    const Row rows[] = {
        {"added with a title", verdict("ready", std::nullopt, "Intro"), true, "Ajouté — Intro",
         "checkmark.circle.fill", Tint::green, false},
        {"added without a title", verdict("ready"), true, "Ajouté", "checkmark.circle.fill", Tint::green,
         false},
        {"the same track", verdict("duplicate", "same_track", "Intro"), false,
         "Déjà dans la bibliothèque — Intro", "doc.on.doc.fill", Tint::orange, true},
        {"a duplicate of another kind", verdict("duplicate", "same_file"), false, "Déjà dans la bibliothèque",
         "checkmark.circle.fill", Tint::green, false},
        {"refused", verdict("error", "unsupported_type"), false, "Refusé — ce n’est pas un fichier audio",
         "xmark.octagon.fill", Tint::red, false},
        {"cancelled on the server", verdict("cancelled"), false, "Refusé — erreur inconnue",
         "xmark.octagon.fill", Tint::red, false},
    };
    for (const Row& row : rows) {
        // The size is known and all is sent, so the absence of a progress bar below comes from the
        // job being done.
        ImportJob job = jobWith(10, 10);
        // True just for a track that was really added, which duplicates and refusals are not.
        EXPECT_EQ(job.applyResult(row.upload), row.added) << row.name;
        EXPECT_TRUE(job.done) << row.name;
        EXPECT_EQ(job.uploadID, "up-9") << row.name;
        EXPECT_EQ(text(job.stateLine()), row.line) << row.name;
        EXPECT_STREQ(iconOf(job).symbol, row.symbol) << row.name;
        EXPECT_EQ(iconOf(job).tint, row.tint) << row.name;
        EXPECT_EQ(job.canReplace(), row.canReplace) << row.name;
        EXPECT_FALSE(ImportRules::showsProgress(job)) << row.name;
    }
}

TEST(ImportRulesTest, ProgressShowsOnceTheSizeIsKnownAndTurnsToAnalysisWhenAllIsSent) {
    ImportJob job = jobWith();
    EXPECT_EQ(text(job.stateLine()), "En attente");
    EXPECT_TRUE(job.isWaiting());
    EXPECT_FALSE(ImportRules::showsProgress(job));
    // Waiting is told by the state, so leaving "En attente" is enough to end it, before any byte
    // is sent.
    job.state = QStringLiteral("Envoi");
    EXPECT_FALSE(job.isWaiting());
    job.applyProgress(4, 10);
    EXPECT_TRUE(ImportRules::showsProgress(job));
    EXPECT_EQ(text(job.state), "Envoi");
    // 4 of 10 kept "Envoi"; 10 of 10 means that the server now has the whole file and is working
    // on it.
    job.applyProgress(10, 10);
    EXPECT_EQ(text(job.state), "Analyse sur le cluster");
    EXPECT_STREQ(iconOf(job).symbol, "arrow.up.circle");
    EXPECT_EQ(iconOf(job).tint, Tint::secondary);

    ImportJob empty = jobWith();
    // Sent equals total here as well, but a total of 0 gives no share to draw.
    empty.applyProgress(0, 0);
    EXPECT_FALSE(ImportRules::showsProgress(empty));
}

TEST(ImportRulesTest, AFailedReplacementSaysSoAndKeepsTheButtonUntilOneSucceeds) {
    ImportJob job = jobWith();
    job.applyResult(verdict("duplicate", "same_track", "Intro"));

    // The failure takes over the line and the icon, but not the right to replace: the duplicate is
    // still there.
    job.applyReplaceFailure(QStringLiteral("Upload locked"));
    EXPECT_EQ(text(job.stateLine()), "Échec — Upload locked");
    EXPECT_STREQ(iconOf(job).symbol, "xmark.octagon.fill");
    EXPECT_TRUE(job.canReplace());

    job.applyReplaced();
    EXPECT_EQ(text(job.stateLine()), "Remplacement demandé — Intro");
    EXPECT_STREQ(iconOf(job).symbol, "checkmark.circle.fill");
    EXPECT_FALSE(job.canReplace());
}

TEST(ImportRulesTest, AFailedUploadEndsTheJobWithTheErrorAndTheHeaderCountsPlainly) {
    // Stopped at 3 of 10, where a running job would show its bar; being done is what hides it.
    ImportJob job = jobWith(3, 10);
    job.applyFailure(QStringLiteral("serveur injoignable"));
    EXPECT_TRUE(job.done);
    EXPECT_EQ(text(job.stateLine()), "Échec — serveur injoignable");
    EXPECT_FALSE(ImportRules::showsProgress(job));

    EXPECT_EQ(text(ImportRules::header(0, 3)), "0 sur 3 traités");
    // Four digits without the thousands separator that French number formatting would add.
    EXPECT_EQ(text(ImportRules::header(1234, 5678)), "1234 sur 5678 traités");
}

} // namespace
} // namespace lyrelle
