/*
 * Runs uploads as a chain of callbacks from the service. Collected files become jobs and start the
 * loop if it is idle; sendNext uploads the first waiting job, and its success or failure calls
 * sendNext again until none waits and finish closes the loop. Collecting, the loop and a
 * replacement each count as work, and each beginWork needs its endWork, or the service would go on
 * holding the batch.
 */
#include "Model/ImportBatch.hpp"

#include "Admin/ServerUpload.hpp"
#include "Model/AdminRole.hpp"
#include "Model/AppModel.hpp"
#include "Model/ImportService.hpp"

#include <algorithm>

namespace lyrelle {

ImportBatch::ImportBatch(ImportService& service, std::uint64_t id) : service_(&service), id_(id) {}

void ImportBatch::beginWork() {
    // Only the step from 0 to 1 registers the batch. Files collected during a loop take the count
    // from 1 to 2 and back, without touching the service.
    if (work_++ == 0 && service_) {
        service_->keep(shared_from_this());
    }
}

void ImportBatch::endWork() {
    if (--work_ == 0 && service_) {
        // This may let go of the last reference to the batch, so callers make endWork their final
        // step.
        service_->drop(id_);
    }
}

void ImportBatch::setRunning(bool running) {
    if (running_ != running) {
        running_ = running;
        emit runningChanged();
    }
}

// The pointer leads into jobs_ and is good only until jobs are next added or removed; anything
// that waits for an answer keeps the id instead.
ImportJob* ImportBatch::job(std::uint64_t jobID, int* row) {
    const auto found = std::ranges::find(jobs_, jobID, &ImportJob::id);
    if (found == jobs_.end()) {
        return nullptr;
    }
    if (row) {
        *row = int(found - jobs_.begin());
    }
    return &*found;
}

void ImportBatch::changed(std::uint64_t jobID, const std::function<void(ImportJob&)>& change) {
    int row = 0;
    if (ImportJob* found = job(jobID, &row)) {
        change(*found);
        emit jobChanged(row);
    }
}

void ImportBatch::enqueue(const QList<QUrl>& urls) {
    if (!service_) {
        return;
    }
    std::vector<std::filesystem::path> roots;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            roots.emplace_back(url.toLocalFile().toStdString());
        }
    }
    // Ended by collected, which must therefore run even when no file was found.
    beginWork();
    service_->collect(id_, std::move(roots));
}

void ImportBatch::collected(const std::vector<std::filesystem::path>& files) {
    if (!files.empty()) {
        const int first = int(jobs_.size());
        for (const std::filesystem::path& file : files) {
            ImportJob job;
            // Ids only grow and are not reused after clearFinished, so a late answer for a removed
            // job finds nothing.
            job.id = ++lastJobID_;
            job.file = file;
            jobs_.push_back(std::move(job));
        }
        emit appended(first, int(jobs_.size()) - 1);
    }
    if (!running_) {
        // Also with nothing new: jobs left waiting by an account that could not send are taken up.
        runQueue();
    }
    // Comes after runQueue, whose own beginWork keeps the count above zero while the loop takes
    // over.
    endWork();
}

void ImportBatch::runQueue() {
    if (!service_ || !isAdministrator(service_->app())) {
        return;
    }
    setRunning(true);
    beginWork();
    added_ = 0;
    sendNext();
}

void ImportBatch::sendNext() {
    // Searches from the start each time, so jobs appended while the loop runs are sent as well.
    const auto next = std::ranges::find_if(jobs_, &ImportJob::isWaiting);
    if (next == jobs_.end() || !service_) {
        finish();
        return;
    }
    next->state = QStringLiteral("Envoi");
    emit jobChanged(int(next - jobs_.begin()));
    service_->upload(id_, next->id, next->file);
}

void ImportBatch::progressed(std::uint64_t jobID, std::int64_t sent, std::int64_t total) {
    changed(jobID, [&](ImportJob& job) { job.applyProgress(sent, total); });
}

void ImportBatch::uploaded(std::uint64_t jobID, const ServerUpload& upload) {
    changed(jobID, [&](ImportJob& job) { job.applyResult(upload); });
    // Other results leave added_ alone, and with added_ at 0 finish skips the sync and the
    // message.
    if (upload.status == "ready") {
        ++added_;
    }
    sendNext();
}

void ImportBatch::uploadFailed(std::uint64_t jobID, const std::exception_ptr& error) {
    changed(jobID, [&](ImportJob& job) { job.applyFailure(AppModel::errorMessage(error)); });
    // A failed file does not stop the loop; the next waiting job is sent.
    sendNext();
}

void ImportBatch::finish() {
    if (added_ == 0 || !service_) {
        setRunning(false);
        endWork();
        return;
    }
    const QString message =
        QString::number(added_) + QStringLiteral(" fichier(s) ajouté(s) à la bibliothèque.");
    AppModel& app = service_->app();
    // The callback shares ownership of the batch but only watches the application, which may be
    // gone by then. Until it runs, running_ stays true, so newly collected files cannot start a
    // second loop.
    app.performSync(false, [self = shared_from_this(), message, app = QPointer(&app)] {
        if (app) {
            app->toast(message, false);
        }
        self->setRunning(false);
        // Files dropped while the sync ran were left waiting: they make the next batch.
        if (std::ranges::any_of(self->jobs_, &ImportJob::isWaiting)) {
            self->runQueue();
        }
        self->endWork();
    });
}

void ImportBatch::clearFinished() {
    // This also covers the closing sync, during which running_ is still true.
    if (running_) {
        return;
    }
    const auto removed = std::erase_if(jobs_, [](const ImportJob& job) { return job.done; });
    if (removed > 0) {
        emit cleared();
    }
}

void ImportBatch::replace(std::uint64_t jobID) {
    const ImportJob* found = job(jobID);
    if (!found || !found->canReplace() || !service_ || !isAdministrator(service_->app())) {
        return;
    }
    // Counted apart from the loop, so a replacement may overlap one; replaced ends it on success
    // and on failure.
    beginWork();
    service_->replace(id_, jobID, *found->uploadID);
}

void ImportBatch::replaced(std::uint64_t jobID, const std::exception_ptr& error) {
    if (error) {
        changed(jobID, [&](ImportJob& job) { job.applyReplaceFailure(AppModel::errorMessage(error)); });
    } else {
        changed(jobID, [](ImportJob& job) { job.applyReplaced(); });
        if (service_) {
            service_->app().performSync(false);
        }
    }
    endWork();
}

} // namespace lyrelle
