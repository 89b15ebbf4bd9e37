#pragma once

#include "Library/LibraryStore.hpp"

#include <string>
#include <string_view>
#include <vector>

// Raw access to a store's tables for tests that check every row an operation leaves behind.
namespace lyrelle::test {

using Rows = std::vector<std::string>;

// Column 0 of every row of `sql` as text ("" for NULL). Tests join their columns with '|' in the
// SQL itself, so a table compares as one list of strings.
Rows tableRows(LibraryStore& store, std::string_view sql);

// Runs statements without parameters: rows set up by hand, or a trigger that makes a write fail.
void execute(LibraryStore& store, std::string_view sql);

} // namespace lyrelle::test
