#pragma once

namespace lyrelle {

// The named colours that the view rules choose and `Palette` turns into colours; QML holds them as
// their numbers.
enum class Tint { primary, secondary, tertiary, quaternary, accent, orange, green, red };

} // namespace lyrelle
