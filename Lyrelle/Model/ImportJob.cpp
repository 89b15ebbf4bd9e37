/*
 * Turns what an upload reports into the French texts and the flags of one row of the import list.
 * A new job waits, takes progress reports, and is closed by applyResult or applyFailure, which set
 * `done`. The two replace methods come after that: they change the texts, `failed` and
 * `duplicate`, and leave `done` set, so the row does not go back to waiting.
 */
#include "Model/ImportJob.hpp"

#include "Admin/ServerUpload.hpp"
#include "Model/UploadErrorText.hpp"

namespace lyrelle {
namespace {

// Has to match the default of `state` in the header, or isWaiting would be false for a new job.
const QString waiting = QStringLiteral("En attente");

QString titleOf(const ServerUpload& upload) {
    return upload.trackTitle ? QString::fromStdString(*upload.trackTitle) : QString();
}

} // namespace

bool ImportJob::isWaiting() const {
    return !done && state == waiting;
}

bool ImportJob::canReplace() const {
    return duplicate && uploadID.has_value();
}

QString ImportJob::stateLine() const {
    return detail.isEmpty() ? state : state + QStringLiteral(" — ") + detail;
}

void ImportJob::applyProgress(std::int64_t sentBytes, std::int64_t totalBytes) {
    sent = sentBytes;
    total = totalBytes;
    // Holds for 0 of 0 as well, so an empty file gets this text at once; a partial report leaves
    // `state` as it was.
    if (sentBytes >= totalBytes) {
        state = QStringLiteral("Analyse sur le cluster");
    }
}

bool ImportJob::applyResult(const ServerUpload& upload) {
    done = true;
    uploadID = upload.id;
    if (upload.status == "ready") {
        state = QStringLiteral("Ajouté");
        title = detail = titleOf(upload);
        return true;
    }
    if (upload.status == "duplicate") {
        state = QStringLiteral("Déjà dans la bibliothèque");
        title = detail = titleOf(upload);
        // Another error code still shows the row as a duplicate, but canReplace stays false.
        duplicate = upload.errorCode == "same_track";
        return false;
    }
    state = QStringLiteral("Refusé");
    detail = uploadErrorText(upload.errorCode, upload.errorDetail);
    failed = true;
    return false;
}

void ImportJob::applyFailure(const QString& message) {
    done = true;
    failed = true;
    state = QStringLiteral("Échec");
    detail = message;
}

void ImportJob::applyReplaced() {
    state = QStringLiteral("Remplacement demandé");
    // An earlier failed replacement may have left its message in `detail`; `title` still has the
    // track.
    detail = title;
    duplicate = false;
    failed = false;
}

void ImportJob::applyReplaceFailure(const QString& message) {
    state = QStringLiteral("Échec");
    detail = message;
    failed = true;
}

} // namespace lyrelle
