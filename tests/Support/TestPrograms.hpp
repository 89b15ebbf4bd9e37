#pragma once

namespace lyrelle::test {

// The programs that tests start as processes of their own, as this build made them.
const char* applicationProgram();
// Downloads until killed (tests/Session/DownloadCrashChild.cpp).
const char* downloadChildProgram();
// Runs one sync pass (tests/Session/process/SyncPassProcess.cpp).
const char* syncPassProgram();

} // namespace lyrelle::test
