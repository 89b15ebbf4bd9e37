#pragma once

#include "Library/Lyrics.hpp"

#include <QString>
#include <optional>
#include <vector>

// What the lyrics panel shows: which line is being sung, and why there are no lines to show.
// Pure functions.
namespace lyrelle::LyricsRules {

// The highlight moves this far ahead of the sound.
constexpr std::int64_t leadMilliseconds = 150;

// The line being sung at `positionSeconds`: going from the last line back to the first, the first
// whose start is at most the position (in milliseconds, truncated toward zero) plus the lead. The
// lines are scanned as given, sorted or not. -1 when every line starts later.
int currentLine(const std::vector<LyricLine>& lines, double positionSeconds);

// Whether `lyrics` has lines to show: ready, with at least one line.
bool hasLines(const std::optional<Lyrics>& lyrics);

struct EmptyState {
    QString title;
    QString message;

    bool operator==(const EmptyState&) const = default;
};

// Why no lines show, by the lyrics' state; none (nothing known, nothing playing or no session) and
// any state without a text of its own read as no lyrics, told apart by whether the app is online.
EmptyState emptyStateFor(const std::optional<Lyrics>& lyrics, bool online);

} // namespace lyrelle::LyricsRules
