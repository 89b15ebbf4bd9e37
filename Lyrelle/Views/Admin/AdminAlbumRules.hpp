#pragma once

#include "Library/Album.hpp"

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the administration's albums pane shows of an album and which albums its filter keeps.
// No shared state; every function may run on any thread.
namespace lyrelle::AdminAlbumRules {

// The text the filter searches: the title, a space and the album artist, normalised. Made once per
// load, off the main thread, so that a keystroke normalises only the filter.
std::string filterKey(const Album& album);

// Whether the normalised filter `needle` occurs in `key`; an empty needle matches nothing.
bool matches(std::string_view needle, std::string_view key);

// The rows of `keys` that `filter` (as typed) keeps, in order: every row when it is empty, none
// when it normalises to nothing.
std::vector<std::size_t> shownRows(const QString& filter, const std::vector<std::string>& keys);

// "artist · year|année inconnue · genre|sans genre · N titres"; an empty genre counts as none.
QString detailLine(const Album& album);

} // namespace lyrelle::AdminAlbumRules
