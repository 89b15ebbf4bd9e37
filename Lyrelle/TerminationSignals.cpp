/*
 * Blocks the two termination signals and reads them from a descriptor watched by the event loop.
 * Blocking has to come first, since an unblocked signal would take its default action and end the
 * process.
 */
#include "TerminationSignals.hpp"

#include <csignal>
#include <stdexcept>
#include <sys/signalfd.h>
#include <unistd.h>

namespace lyrelle {
namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void TerminationSignals::blockInEveryThread() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    const sigset_t set = terminationSet();
    descriptor_ = FileDescriptor(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!descriptor_) {
        throw std::runtime_error("signalfd failed");
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        // Drains the queue until the non-blocking read finds nothing, so signals pending together
        // give one received().
        while (::read(descriptor_.get(), &info, sizeof info) == ssize_t(sizeof info)) {
        }
        emit received();
    });
}

} // namespace lyrelle
