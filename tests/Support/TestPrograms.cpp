/*
 * Returns program paths that the build sets as macros, so tests need not search for them.
 */
#include "Support/TestPrograms.hpp"

namespace lyrelle::test {

const char* applicationProgram() {
    return LYRELLE_APP_PATH;
}

const char* downloadChildProgram() {
    return LYRELLE_DOWNLOAD_CHILD;
}

const char* syncPassProgram() {
    return LYRELLE_SYNC_PASS_PATH;
}

} // namespace lyrelle::test
