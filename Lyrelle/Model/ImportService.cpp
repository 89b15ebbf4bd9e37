/*
 * Runs the import's blocking work on two serial queues and brings the outcomes back to the main
 * thread. Walks and replace requests share `walker_`, so a replacement waits behind a walk already
 * queued, while uploads go one after another through `sender_`. Tasks carry batch and job ids
 * instead of pointers: the closure posted back looks the batch up in `busy_` and does nothing when
 * it is not there. A batch therefore has to be kept until its last result has come in.
 */
#include "Model/ImportService.hpp"

#include "Model/AppModel.hpp"
#include "Model/ImportBatch.hpp"
#include "Model/MainThread.hpp"

#include <utility>

namespace lyrelle {

ImportService::ImportService(AppModel& app) : ImportService(app, Options{}) {}

ImportService::ImportService(AppModel& app, Options options) : app_(app), options_(std::move(options)) {}

ImportService::~ImportService() {
    // Comes before the members are destroyed: joining the queues' threads would otherwise wait for
    // the running upload to reach its end.
    stopping_.request_stop();
}

std::shared_ptr<ImportBatch> ImportService::newBatch() {
    // Counted up before use, so the first batch gets 1 and a late result cannot reach a newer
    // batch by a reused id.
    return std::make_shared<ImportBatch>(*this, ++lastBatchID_);
}

void ImportService::keep(const std::shared_ptr<ImportBatch>& batch) {
    busy_[batch->id()] = batch;
}

void ImportService::drop(std::uint64_t batchID) {
    // Outlives the erase: the batch may be what calls this.
    const auto kept = busy_.find(batchID);
    // Dropping a batch that is not kept changes nothing, so a second call does no harm.
    if (kept != busy_.end()) {
        const std::shared_ptr<ImportBatch> last = std::move(kept->second);
        busy_.erase(kept);
    }
}

ImportBatch* ImportService::batch(std::uint64_t batchID) const {
    const auto kept = busy_.find(batchID);
    return kept == busy_.end() ? nullptr : kept->second.get();
}

void ImportService::collect(std::uint64_t batchID, std::vector<std::filesystem::path> roots) {
    // The task owns copies of the collector and the roots, so the walk reads no member of the
    // service from its own thread.
    walker_.post([guard = QPointer(this), collect = options_.collect, batchID, roots = std::move(roots)] {
        std::vector<std::filesystem::path> files;
        try {
            files = collect(roots);
        } catch (const std::exception&) {
            // Nothing collected: what could not be walked is left out.
        }
        // Posted with an empty list too when the collector threw, so the batch still learns that
        // its walk is over.
        postToMain(guard, [batchID, files = std::move(files)](ImportService& service) {
            if (ImportBatch* batch = service.batch(batchID)) {
                batch->collected(files);
            }
        });
    });
}

void ImportService::upload(std::uint64_t batchID, std::uint64_t jobID, std::filesystem::path file) {
    // Fetched here on the main thread and used later on the sender's: it has to stay valid until
    // that queue has been joined.
    APIClient* api = app_.api();
    sender_.post([guard = QPointer(this), api, batchID, jobID, file = std::move(file),
                  options = options_.upload, stop = stopping_.get_token()] {
        // The outer lambda refers to the task's captures, but the inner one copies its values, as
        // it runs once this call may have returned.
        const auto progress = [&](std::int64_t sent, std::int64_t total) {
            postToMain(guard, [batchID, jobID, sent, total](ImportService& service) {
                if (ImportBatch* batch = service.batch(batchID)) {
                    batch->progressed(jobID, sent, total);
                }
            });
        };
        try {
            const ServerUpload result = AdminAPI(*api).upload(file, progress, stop, options);
            postToMain(guard, [batchID, jobID, result](ImportService& service) {
                if (ImportBatch* batch = service.batch(batchID)) {
                    batch->uploaded(jobID, result);
                }
            });
        } catch (...) {
            // The exception pointer is taken inside the handler, where the exception is still
            // current, and keeps it alive until the main thread reads it.
            postToMain(guard, [batchID, jobID, error = std::current_exception()](ImportService& service) {
                if (ImportBatch* batch = service.batch(batchID)) {
                    batch->uploadFailed(jobID, error);
                }
            });
        }
    });
}

void ImportService::replace(std::uint64_t batchID, std::uint64_t jobID, std::string uploadID) {
    APIClient* api = app_.api();
    walker_.post([guard = QPointer(this), api, batchID, jobID, uploadID = std::move(uploadID),
                  stop = stopping_.get_token()] {
        // Stays null when the request went through; the batch hears of both outcomes by the same
        // call.
        std::exception_ptr error;
        try {
            AdminAPI(*api).replaceUpload(uploadID, stop);
        } catch (...) {
            error = std::current_exception();
        }
        postToMain(guard, [batchID, jobID, error](ImportService& service) {
            if (ImportBatch* batch = service.batch(batchID)) {
                batch->replaced(jobID, error);
            }
        });
    });
}

} // namespace lyrelle
