/*
 * Loads recorded JSON pages from the source tree and installs them as the answers of the library
 * routes.
 */
#include "ServerDouble/LibraryRoutes.hpp"

#include "ServerDouble/SourceTree.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lyrelle::test {
namespace {

// Throws when the file cannot be opened, so a missing fixture stops the setup instead of being
// served as an empty body.
std::string wireFixture(const std::string& name) {
    std::ifstream file(sourcePath("tests/Fixtures/Wire") / name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("missing fixture Wire/" + name);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

void serveLibraryFixtures(ServerDouble& server) {
    server.on("GET", "/api/v1/library/sync",
              [first = Answer::json(200, wireFixture("library-delta-full.json")),
               last = Answer::json(200, wireFixture("library-delta-last.json"))](
                  const RecordedRequest& request) { return request.query == "since=0" ? first : last; });
    server.on("GET", "/api/v1/library/sync/me", Answer::json(200, wireFixture("user-snapshot-full.json")));
    server.on("GET", "/api/v1/library/history", Answer::json(200, wireFixture("play-page.json")));
    server.on("POST", "/api/v1/library/history", Answer::json(200, "{}"));
}

} // namespace lyrelle::test
