#pragma once

// How the application model runs work on its open session: the blocking part on the session's
// workers, the result applied on the main thread unless the session was torn down meanwhile.

#include "Model/AppModel.hpp"
#include "Model/MainThread.hpp"
#include "Model/OpenSession.hpp"

#include <QPointer>
#include <utility>

namespace lyrelle {

template <class Job, class Apply> void AppModel::onSession(WorkerPool& workers, Job job, Apply apply) {
    workers.post([guard = QPointer<OpenSession>(open_.get()), session = open_->session, model = this,
                  job = std::move(job), apply = std::move(apply)]() mutable {
        postToMain(guard, [model, result = job(*session), apply = std::move(apply)](OpenSession&) mutable {
            apply(*model, std::move(result));
        });
    });
}

template <class Job, class Apply> void AppModel::inSession(Job job, Apply apply) {
    onSession(*open_->work, std::move(job), std::move(apply));
}

template <class Job, class Apply> void AppModel::inSessionOrder(Job job, Apply apply) {
    onSession(*open_->serialWork, std::move(job), std::move(apply));
}

} // namespace lyrelle
