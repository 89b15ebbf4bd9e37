#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lyrelle {

// Percent-encoding of the parts of an API URL. Bytes are written "%XX" in upper-case hex.
namespace URLPath {

// `text` as exactly one path segment: every byte outside A-Z a-z 0-9 "-._~" is encoded, and so is
// every dot of a segment "." or "..", so that a server id can neither add, leave nor climb a path
// level. Ordinary ids come out unchanged.
std::string segment(std::string_view text);

// A relative path as callers write it: "/" separates segments; a "%XX" escape stays as written, so
// that the output of `segment` passes through; every other byte a segment may not hold is encoded,
// and so are the segments "." and "..". A "?" or "#" therefore never ends the path.
std::string path(std::string_view text);

// "name=value" pairs in the map's (sorted) order joined by "&"; in names and values every byte
// outside A-Z a-z 0-9 "-._~" is encoded.
std::string query(const std::map<std::string, std::string>& pairs);

} // namespace URLPath
} // namespace lyrelle
