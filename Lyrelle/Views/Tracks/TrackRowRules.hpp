#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace lyrelle::TrackRowRules {

// The first cell of a track row: a symbol (accented for the current track), or the row's number.
struct StateCell {
    QString symbol; // empty: no symbol
    QString text;   // the number; empty: none
    bool accent = false;

    bool operator==(const StateCell&) const = default;
};

// The current track's speaker beats the hover's play sign, which beats the number; the play sign
// shows only on a playable row.
StateCell stateCell(bool isCurrent, bool isPlaying, bool hovering, bool playable,
                    std::optional<qint64> number);

// Online every row plays; offline only with a session and a track available on this computer.
// `available` is asked only offline with a session: it looks at the disk.
bool playable(bool online, bool hasSession, const std::function<bool()>& available);

// The opacity of a row that is or is not playable.
double opacity(bool playable);

// The row's accessibility label: the title, a comma, a space and the artist.
QString accessibleName(const QString& title, const QString& artistName);

} // namespace lyrelle::TrackRowRules
