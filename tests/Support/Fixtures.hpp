#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lyrelle::test {

// Data files kept under tests/Fixtures, named relative to that folder ("Wire/play-page.json").
std::filesystem::path fixturePath(std::string_view name);

// The whole file; a missing fixture throws, naming it.
std::string fixtureText(std::string_view name);

} // namespace lyrelle::test
