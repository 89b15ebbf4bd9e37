#pragma once

#include "Model/DockMenu.hpp"

#include <QList>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <thread>

namespace lyrelle {

class AppModel;

// What the application does for the desktop around its windows: files handed to it (held back
// while the model starts), the wake from sleep, the actions of the icon's menu, and the one way to
// quit, which stops the downloads first.
//
// Threading: main thread. The quit stops the downloads on a thread of its own and comes back to
// the main thread to announce `readyToQuit`. `model` must outlive the shell.
class AppShell final : public QObject {
    Q_OBJECT

public:
    // Plays files from disk (the model's opening of local files).
    using FileOpener = std::function<void(const QList<QUrl>& files)>;

    // Longest wait, at quit, for the stopped downloads to write their rows.
    static constexpr std::chrono::milliseconds defaultDownloadsSettle{1000};

    AppShell(AppModel& model, FileOpener openFiles,
             std::chrono::milliseconds downloadsSettle = defaultDownloadsSettle, QObject* parent = nullptr);
    ~AppShell() override;

    // Files opened with the application: to the model at once once it has started, otherwise queued
    // until start-up has finished.
    void openFiles(const QList<QUrl>& files);
    // Hands the queued files over in arrival order and empties the queue. Runs by itself once
    // start-up has finished.
    void flushPendingFiles();
    const QList<QUrl>& pendingFiles() const { return pendingFiles_; }

    // After a sleep: the output devices are listed again and, when the server is reachable, a sync
    // runs.
    void wake();

    // The player's entries of the icon's menu, and what they do.
    std::vector<DockMenuItem> dockMenu() const;
    void perform(DockMenuItem::Action action);

    // With a library session open: stops the downloads, waits (at most the settle time) for their
    // rows to be written, then announces `readyToQuit`; otherwise announces it at once. Later
    // requests while one runs change nothing.
    void quit();

signals:
    // A window should come to the front (the icon was clicked, the desktop asked).
    void raiseRequested();
    void readyToQuit();

private:
    AppModel& model_;
    const FileOpener openFiles_;
    const std::chrono::milliseconds downloadsSettle_;
    QList<QUrl> pendingFiles_;
    bool quitting_ = false;
    // Last, so that it is joined before the rest goes.
    std::jthread stoppingDownloads_;
};

} // namespace lyrelle
