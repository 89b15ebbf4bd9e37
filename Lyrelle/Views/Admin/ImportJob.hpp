#pragma once

#include "Views/Common/Tint.hpp"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lyrelle {

struct ServerUpload;

// One file of the import list, from "En attente" to its outcome; `state` is also what the upload
// loop looks for: a job not `done` whose state is exactly "En attente" waits to be sent.
struct ImportJob {
    // Unique in its batch; changes find their job by it, never by a position.
    std::uint64_t id = 0;
    std::filesystem::path file;
    std::int64_t sent = 0;
    // The file's size as the upload reports it; 0 until the first report.
    std::int64_t total = 0;
    QString state = QStringLiteral("En attente");
    QString detail;
    // The track's title in the server's verdict, shown again once a replacement was asked for.
    QString title;
    std::optional<std::string> uploadID;
    bool done = false;
    // Refused by the server, or the upload failed.
    bool failed = false;
    // The server holds the same track, and this file may replace it.
    bool duplicate = false;

    friend bool operator==(const ImportJob&, const ImportJob&) = default;
};

// How a job's row looks and what the upload's reports do to it.
namespace ImportRules {

struct Icon {
    const char* symbol;
    Tint tint;
};

bool isWaiting(const ImportJob& job);
// The first rule that holds: failed, duplicate, done, otherwise on its way.
Icon iconOf(const ImportJob& job);
// The state, and " — " with the detail when there is one.
QString stateLine(const ImportJob& job);
// The progress bar shows while the job is not done and its size is known and above 0.
bool showsProgress(const ImportJob& job);
bool canReplace(const ImportJob& job);
// "n sur m traités".
QString header(std::int64_t treated, std::int64_t total);

// Bytes sent out of `total`; all of them sent, the server analyses the file.
void applyProgress(ImportJob& job, std::int64_t sent, std::int64_t total);
// The server's verdict; true when the file was added to the library.
bool applyResult(ImportJob& job, const ServerUpload& upload);
// The upload failed with `message`.
void applyFailure(ImportJob& job, const QString& message);
// The server accepted the replacement: the row shows the check and loses its button.
void applyReplaced(ImportJob& job);
// The replacement failed with `message`: the row says so and keeps its button for another try.
void applyReplaceFailure(ImportJob& job, const QString& message);

} // namespace ImportRules
} // namespace lyrelle
