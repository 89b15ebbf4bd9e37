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

} // namespace lyrelle
