#pragma once

#include <string_view>

namespace lyrelle {

// The application's identifier; a debug build has its own, so that it keeps its own secrets and
// settings apart from an installed release.
#ifdef LYRELLE_DEBUG_BUILD
inline constexpr std::string_view applicationId = "app.lyrelle.Lyrelle.debug";
#else
inline constexpr std::string_view applicationId = "app.lyrelle.Lyrelle";
#endif

// The id of the installed desktop entry (app.lyrelle.Lyrelle.desktop) in every build: what the
// desktop finds the launcher, the icon and the name by.
inline constexpr std::string_view desktopEntryId = "app.lyrelle.Lyrelle";

} // namespace lyrelle
