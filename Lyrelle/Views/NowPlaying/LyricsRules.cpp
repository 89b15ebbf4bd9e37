/*
 * Decides which lyric line to highlight for a playback position, and which title and message stand
 * in when there are no lines.
 */
#include "Views/NowPlaying/LyricsRules.hpp"

#include <cmath>

namespace lyrelle::LyricsRules {

int currentLine(const std::vector<LyricLine>& lines, double positionSeconds) {
    // NaN and infinity count as 0, since casting them to an integer is undefined. A position of
    // 1.2349 s gives 1234 ms, and 1384 with the lead: a line starting at 1384 is current, one at
    // 1385 is not.
    const double milliseconds = std::isfinite(positionSeconds) ? std::trunc(positionSeconds * 1000) : 0;
    const auto target = static_cast<std::int64_t>(milliseconds) + leadMilliseconds;
    // The signed index lets the loop end at -1 and skip an empty list. Among lines with equal
    // starts, the last one wins.
    for (auto index = static_cast<int>(lines.size()) - 1; index >= 0; --index) {
        if (lines[static_cast<std::size_t>(index)].t <= target) {
            return index;
        }
    }
    return -1;
}

bool hasLines(const std::optional<Lyrics>& lyrics) {
    return lyrics && lyrics->state == "ready" && !lyrics->lines.empty();
}

EmptyState emptyStateFor(const std::optional<Lyrics>& lyrics, bool online) {
    // Absent lyrics give an empty state, which matches no case below and reaches the final text.
    const std::string state = lyrics ? lyrics->state : std::string();
    if (state == "empty") {
        return {QStringLiteral("Instrumental"),
                QStringLiteral("Aucune parole n’a été trouvée dans ce titre.")};
    }
    if (state == "queued" || state == "working") {
        return {QStringLiteral("Paroles en préparation"),
                QStringLiteral("Le cluster transcrit ce titre ; revenez dans un instant.")};
    }
    if (state == "error") {
        return {QStringLiteral("Paroles indisponibles"),
                QStringLiteral("La transcription a échoué sur le cluster.")};
    }
    return {QStringLiteral("Pas de paroles"),
            online ? QStringLiteral("Ce titre n’a pas de paroles sur le cluster.")
                   : QStringLiteral(
                         "Les paroles de ce titre n’ont pas été mises en cache avant de passer hors ligne.")};
}

} // namespace lyrelle::LyricsRules
