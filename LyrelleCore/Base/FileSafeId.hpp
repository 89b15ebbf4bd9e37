#pragma once

#include <string>
#include <string_view>

namespace lyrelle {

// A server id made safe to stand in a file name: bytes outside [A-Za-z0-9._-], and a leading ".",
// are written as "%XX" (upper-case hex). Ordinary ids come out unchanged, so existing files keep
// their names, and distinct ids stay distinct.
std::string fileSafeId(std::string_view id);

} // namespace lyrelle
