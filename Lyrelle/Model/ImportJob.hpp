#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lyrelle {

struct ServerUpload;

// One file of the import list, from "En attente" to its outcome, and what the upload's reports do to
// it; `state` is also what the upload loop looks for: a job not `done` whose state is exactly
// "En attente" waits to be sent.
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

    bool isWaiting() const;
    bool canReplace() const;
    // The state, and " — " with the detail when there is one.
    QString stateLine() const;

    // Bytes sent out of `total`; all of them sent, the server analyses the file.
    void applyProgress(std::int64_t sentBytes, std::int64_t totalBytes);
    // The server's verdict; true when the file was added to the library.
    bool applyResult(const ServerUpload& upload);
    // The upload failed with `message`.
    void applyFailure(const QString& message);
    // The server accepted the replacement: the row shows the check and loses its button.
    void applyReplaced();
    // The replacement failed with `message`: the row says so and keeps its button for another try.
    void applyReplaceFailure(const QString& message);

    friend bool operator==(const ImportJob&, const ImportJob&) = default;
};

} // namespace lyrelle
