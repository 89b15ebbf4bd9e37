#pragma once

#include "Model/ImportJob.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

namespace lyrelle {

class ImportService;
struct ServerUpload;

// The jobs of one import pane and its upload loop: files become waiting jobs in the order they were
// dropped, the loop sends them one at a time until none waits, and a batch that added files ends
// with one sync pass and one message. Only an administrator's loop sends anything.
//
// Owned by shared pointers: the pane's model holds its batch, and the service holds it while work
// is on its way, so that the loop finishes after the pane is gone.
//
// Threading: main thread only.
class ImportBatch : public QObject, public std::enable_shared_from_this<ImportBatch> {
    Q_OBJECT

public:
    ImportBatch(ImportService& service, std::uint64_t id);

    std::uint64_t id() const { return id_; }
    const std::vector<ImportJob>& jobs() const { return jobs_; }
    // From the start of a loop to the end of its closing sync and message.
    bool running() const { return running_; }

    // Appends the importable files at or below the local files among `urls` (collected off the main
    // thread, in the order the calls were made), then starts the loop unless it runs.
    void enqueue(const QList<QUrl>& urls);
    // Removes the finished jobs; the others keep their order.
    void clearFinished();
    // Asks the server to let the duplicate of the job `jobID` replace the track it holds.
    void replace(std::uint64_t jobID);

signals:
    void appended(int first, int last);
    void jobChanged(int row);
    void cleared();
    void runningChanged();

private:
    friend class ImportService;

    // Work on its way keeps the batch in the service.
    void beginWork();
    void endWork();
    void setRunning(bool running);
    ImportJob* job(std::uint64_t jobID, int* row = nullptr);
    void changed(std::uint64_t jobID, const std::function<void(ImportJob&)>& change);

    void collected(const std::vector<std::filesystem::path>& files);
    void runQueue();
    void sendNext();
    void progressed(std::uint64_t jobID, std::int64_t sent, std::int64_t total);
    void uploaded(std::uint64_t jobID, const ServerUpload& upload);
    void uploadFailed(std::uint64_t jobID, const std::exception_ptr& error);
    void finish();
    void replaced(std::uint64_t jobID, const std::exception_ptr& error);

    QPointer<ImportService> service_;
    const std::uint64_t id_;
    std::vector<ImportJob> jobs_;
    std::uint64_t lastJobID_ = 0;
    bool running_ = false;
    int added_ = 0;
    int work_ = 0;
};

} // namespace lyrelle
