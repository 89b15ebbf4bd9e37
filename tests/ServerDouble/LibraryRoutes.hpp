#pragma once

#include "ServerDouble/ServerDouble.hpp"

namespace lyrelle::test {

// Scripts the library routes with the JSON pages of tests/Fixtures/Wire:
// - GET "library/sync": "since=0" gets library-delta-full.json (rev 57, more follows), any other
//   revision library-delta-last.json (rev 60, the last page);
// - GET "library/sync/me": user-snapshot-full.json;
// - GET "library/history": play-page.json; POST "library/history": {}.
// A test replaces any of them with its own script through ServerDouble::on.
void serveLibraryFixtures(ServerDouble& server);

} // namespace lyrelle::test
