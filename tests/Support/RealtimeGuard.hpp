#pragma once

namespace lyrelle::test {

// The test build replaces the global allocator with one that ends the process when memory is
// allocated or freed inside a RealtimeScope (the audio render path). Outside such a scope it is
// plain malloc and free. Tests that render call this once so that the guard is certainly linked in.
bool realtimeGuardInstalled();

} // namespace lyrelle::test
