#include "Support/PrivateBus.hpp"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lyrelle::test {

PrivateBus::PrivateBus() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        failure_ = "pipe failed";
        return;
    }
    daemon_ = fork();
    if (daemon_ == 0) {
        // Ends with the test, also when the test dies before its destructors run.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The daemon writes its address on descriptor 3, then a newline.
        if (ends[1] == 3) {
            fcntl(3, F_SETFD, 0);
        } else {
            dup2(ends[1], 3);
        }
        // Its complaints about resource limits it may not raise are noise here; and it must not hold
        // the test's output open.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    if (daemon_ < 0) {
        close(ends[0]);
        failure_ = "fork failed";
        return;
    }
    std::string line;
    char c = 0;
    while (read(ends[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    close(ends[0]);
    if (line.empty()) {
        failure_ = "dbus-daemon did not start (is it installed?)";
        return;
    }
    address_ = line;
}

PrivateBus::~PrivateBus() {
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
}

} // namespace lyrelle::test
