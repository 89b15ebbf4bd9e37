// The second process of the tests that kill a session mid-download: it opens Ann's session on the
// server double, starts the downloads and queues "t1", writes "ready" once it has reached the step
// its mode names, and then waits there to be killed.
//   lyrelle-download-child backoff <base URL> <data folder> <music folder>
//     ready once t1's download failed and waits out its back-off (paused with its failure text)
//   lyrelle-download-child install <base URL> <data folder> <music folder>
//     ready once t1's file is installed in the library folder, its row not yet done
//   lyrelle-download-child remove-before|remove-after <base URL> <data folder> <music folder>
//     removes t1's finished download instead, ready just before or just after its file is deleted

#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/DownloadManager.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/WatchedFileOps.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void readyToDie() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    while (true) {
        ::pause();
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace lyrelle;
    if (argc != 5) {
        std::fputs("usage: lyrelle-download-child backoff|install|remove-before|remove-after <base URL> "
                   "<data folder> <music folder>\n",
                   stderr);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string baseURL = argv[2];
    test::WatchedFileOps files;
    const auto atTheFile = [](const std::filesystem::path& target) {
        if (target.extension() == ".flac") {
            readyToDie();
        }
    };
    if (mode == "install") {
        files.afterRename = atTheFile;
    } else if (mode == "remove-before") {
        files.beforeRemove = atTheFile;
    } else if (mode == "remove-after") {
        files.afterRemove = atTheFile;
    }
    Connectivity connectivity;
    APIClient client(baseURL, test::signedInStore(baseURL), connectivity);
    const auto session =
        LibrarySession::open(client, client.account().value(),
                             {.dataDirectory = argv[3], .musicFolder = argv[4], .libraryFiles = &files});
    if (mode.starts_with("remove")) {
        session->downloads().remove("t1");
        return 1;
    }
    auto events = session->downloads().events();
    session->downloads().start();
    session->enqueueDownloads(std::vector<std::string>{"t1"});
    while (events.next()) {
        const auto row = session->store().download("t1");
        if (mode == "backoff" && row && row->state == DownloadState::paused && row->error) {
            readyToDie();
        }
    }
    return 1;
}
