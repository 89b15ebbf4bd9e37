/*
 * Makes a uniquely named folder under `LYRELLE_TEST_TMP`, or under the system's temporary folder
 * when that is unset, and deletes it on destruction.
 */
#include "Support/TempDir.hpp"

#include "Base/SystemError.hpp"

#include <cstdlib>
#include <string>

namespace lyrelle::test {

TempDir::TempDir() {
    const char* base = std::getenv("LYRELLE_TEST_TMP");
    std::filesystem::path parent = base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / "lyrelle-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throwLastError("mkdtemp");
    }
    // mkdtemp has written the chosen name over the X's in `pattern`.
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace lyrelle::test
