/*
 * Connects desktop events to the model. Files that arrive while the model is launching wait in a
 * queue, which a phase change empties into the opener; menu actions go directly to the player.
 * Quitting hands the blocking stop of the downloads to a worker thread, which posts back to the
 * main thread to emit readyToQuit.
 */
#include "Model/AppShell.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/MainThread.hpp"
#include "Server/Connectivity.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/DownloadManager.hpp"

#include <QPointer>
#include <utility>

namespace lyrelle {

AppShell::AppShell(AppModel& model, FileOpener openFiles, std::chrono::milliseconds downloadsSettle,
                   QObject* parent)
    : QObject(parent), model_(model), openFiles_(std::move(openFiles)), downloadsSettle_(downloadsSettle) {
    // Start-up has finished once the model shows the welcome screen or the main window.
    connect(&model_, &AppModel::phaseChanged, this, [this] {
        // Later phase changes come through here too; the flush then finds an empty queue and
        // returns.
        if (model_.phase() != AppModel::Phase::launching) {
            flushPendingFiles();
        }
    });
}

AppShell::~AppShell() = default;

void AppShell::openFiles(const QList<QUrl>& files) {
    if (model_.phase() != AppModel::Phase::launching) {
        openFiles_(files);
        return;
    }
    pendingFiles_.append(files);
}

void AppShell::flushPendingFiles() {
    if (pendingFiles_.isEmpty()) {
        return;
    }
    // The queue is emptied before the opener runs, so a flush started from inside the opener
    // cannot hand over the same files twice.
    const QList<QUrl> files = std::exchange(pendingFiles_, {});
    openFiles_(files);
}

void AppShell::wake() {
    model_.refreshOutputDevices();
    if (model_.connectivity().isOnline()) {
        model_.performSync(false);
    }
}

std::vector<DockMenuItem> AppShell::dockMenu() const {
    return dockMenuItems(model_.playback());
}

void AppShell::perform(DockMenuItem::Action action) {
    PlaybackController& playback = model_.playback();
    switch (action) {
    case DockMenuItem::Action::none:
        return;
    case DockMenuItem::Action::toggle:
        playback.togglePlay();
        return;
    case DockMenuItem::Action::next:
        playback.next();
        return;
    case DockMenuItem::Action::previous:
        playback.previous();
        return;
    }
}

void AppShell::quit() {
    // The flag is never reset. A second pass would assign over stoppingDownloads_, and that
    // assignment joins the running thread, blocking the main thread.
    if (quitting_) {
        return;
    }
    quitting_ = true;
    // This share moves into the worker, so the session outlives both calls there even if the model
    // lets go of it.
    std::shared_ptr<LibrarySession> session = model_.session();
    if (!session) {
        emit readyToQuit();
        return;
    }
    // Stopping waits on the store and the transfers: off the main thread.
    stoppingDownloads_ =
        std::jthread([guard = QPointer(this), session = std::move(session), settle = downloadsSettle_] {
            session->downloads().stop();
            session->downloads().awaitTransfers(settle);
            postToMain(guard, [](AppShell& shell) { emit shell.readyToQuit(); });
        });
}

} // namespace lyrelle
