#pragma once

#include <string>
#include <string_view>

namespace lyrelle::TextNorm {

// The one normalised form of every sort and search key: case, diacritics and width folded
// independently of the user's locale, lower-cased, trimmed of white space and line breaks at both
// ends (inner spaces stay). UTF-8 in and out; ill-formed input bytes become U+FFFD.
// Thread-safe.
std::string norm(std::string_view text);

} // namespace lyrelle::TextNorm
