/*
 * Finds test data under the source tree and reads it whole into a string.
 */
#include "Support/Fixtures.hpp"

#include "ServerDouble/SourceTree.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lyrelle::test {

std::filesystem::path fixturePath(std::string_view name) {
    return sourcePath("tests/Fixtures") / name;
}

std::string fixtureText(std::string_view name) {
    std::ifstream file(fixturePath(name), std::ios::binary);
    if (!file) {
        throw std::runtime_error("missing fixture " + std::string(name));
    }
    std::ostringstream text;
    // An empty file sets the stream's fail bit here, but the result is still an empty string.
    text << file.rdbuf();
    return text.str();
}

} // namespace lyrelle::test
