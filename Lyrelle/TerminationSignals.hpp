#pragma once

#include "Base/FileDescriptor.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace lyrelle {

// Turns SIGINT and SIGTERM into a Qt signal on the main thread, through a signalfd, so that Ctrl+C
// and a session's end quit through the event loop instead of killing the process mid-write.
//
// Threading: `blockInEveryThread` runs first thing in main(), before any thread exists, so that
// every thread inherits the blocked mask; the object itself lives on the main thread.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    static void blockInEveryThread();

    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    void received();

private:
    FileDescriptor descriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace lyrelle
