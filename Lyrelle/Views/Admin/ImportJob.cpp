/*
 * Maps upload events to what an import row shows. The apply functions write the job's state, texts
 * and flags; the others derive the icon, progress bar and replace button from them. A verdict or a
 * failure marks the job done, and a replacement then changes the outcome without reopening it.
 */
#include "Views/Admin/ImportJob.hpp"

#include "Admin/ServerUpload.hpp"
#include "Views/Admin/UploadErrorText.hpp"

namespace lyrelle::ImportRules {
namespace {

// Must stay equal to the initial `state` in ImportJob, or new jobs would not count as waiting.
const QString waiting = QStringLiteral("En attente");

QString titleOf(const ServerUpload& upload) {
    return upload.trackTitle ? QString::fromStdString(*upload.trackTitle) : QString();
}

} // namespace

bool isWaiting(const ImportJob& job) {
    return !job.done && job.state == waiting;
}

Icon iconOf(const ImportJob& job) {
    // The order matters: refused and duplicate jobs are done as well, and would show the green
    // check if `done` were tested first.
    if (job.failed) {
        return {"xmark.octagon.fill", Tint::red};
    }
    if (job.duplicate) {
        return {"doc.on.doc.fill", Tint::orange};
    }
    if (job.done) {
        return {"checkmark.circle.fill", Tint::green};
    }
    return {"arrow.up.circle", Tint::secondary};
}

QString stateLine(const ImportJob& job) {
    return job.detail.isEmpty() ? job.state : job.state + QStringLiteral(" — ") + job.detail;
}

bool showsProgress(const ImportJob& job) {
    return !job.done && job.total > 0;
}

bool canReplace(const ImportJob& job) {
    return job.duplicate && job.uploadID.has_value();
}

QString header(std::int64_t treated, std::int64_t total) {
    return QString::number(treated) + QStringLiteral(" sur ") + QString::number(total) +
           QStringLiteral(" traités");
}

void applyProgress(ImportJob& job, std::int64_t sent, std::int64_t total) {
    job.sent = sent;
    job.total = total;
    // An empty file meets this at its first report, 0 of 0, and never shows a progress bar.
    if (sent >= total) {
        job.state = QStringLiteral("Analyse sur le cluster");
    }
}

bool applyResult(ImportJob& job, const ServerUpload& upload) {
    job.done = true;
    job.uploadID = upload.id;
    if (upload.status == "ready") {
        job.state = QStringLiteral("Ajouté");
        job.title = job.detail = titleOf(upload);
        return true;
    }
    if (upload.status == "duplicate") {
        job.state = QStringLiteral("Déjà dans la bibliothèque");
        job.title = job.detail = titleOf(upload);
        // Only "same_track" offers a replacement; another duplicate shows the check, without the
        // button.
        job.duplicate = upload.errorCode == "same_track";
        return false;
    }
    // Any other status counts as a refusal.
    job.state = QStringLiteral("Refusé");
    job.detail = uploadErrorText(upload.errorCode, upload.errorDetail);
    job.failed = true;
    return false;
}

void applyFailure(ImportJob& job, const QString& message) {
    job.done = true;
    job.failed = true;
    job.state = QStringLiteral("Échec");
    job.detail = message;
}

void applyReplaced(ImportJob& job) {
    job.state = QStringLiteral("Remplacement demandé");
    // Brings back the title, which a failed attempt had replaced with its message.
    job.detail = job.title;
    job.duplicate = false;
    // Clears an earlier failed attempt, whose red icon would otherwise hide the check.
    job.failed = false;
}

// `duplicate` and `uploadID` are left alone, which is what keeps `canReplace` true; the icon turns
// red because `failed` is tested first.
void applyReplaceFailure(ImportJob& job, const QString& message) {
    job.state = QStringLiteral("Échec");
    job.detail = message;
    job.failed = true;
}

} // namespace lyrelle::ImportRules
