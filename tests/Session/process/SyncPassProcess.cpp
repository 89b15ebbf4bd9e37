// One sync pass in a process of its own, for the tests that kill a pass halfway: over the store at
// the first argument, against the server double at the second, signed in as the tests' listener and
// at the tests' clock. Prints "pass done" when the pass ends.

#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Session/SyncEngine.hpp"
#include "Session/SyncWorld.hpp"
#include "Support/SignedInStore.hpp"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    using namespace lyrelle;
    if (argc != 3) {
        std::fputs("usage: lyrelle-sync-pass <store> <server URL>\n", stderr);
        return 2;
    }
    try {
        const std::string baseURL = argv[2];
        FakeClock clock{test::SyncWorld::start};
        LibraryStore store{argv[1], clock};
        Connectivity connectivity;
        APIClient client{baseURL, test::signedInStore(baseURL), connectivity};
        std::stop_source session;
        SyncEngine engine(store, client, nullptr, std::weak_ptr<ArtworkStore>(), session.get_token(), clock);
        engine.sync(false).get();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pass failed: %s\n", error.what());
        return 1;
    }
    std::puts("pass done");
    return 0;
}
