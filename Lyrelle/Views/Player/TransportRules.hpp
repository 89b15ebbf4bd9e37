#pragma once

#include "Audio/AudioQueue.hpp"

#include <QString>

// What the transport buttons show for the player's state. Pure functions.
namespace lyrelle::TransportRules {

struct Transport {
    // The play button: a spinner in place of its symbol while a playing stream waits for data.
    bool showsSpinner = false;
    QString playSymbol;
    // Its help text and accessibility label.
    QString playLabel;
    bool shuffleAccent = false;
    QString shuffleValue;
    QString repeatSymbol;
    bool repeatAccent = false;
    QString repeatValue;
    bool operator==(const Transport&) const = default;
};

Transport transport(bool isPlaying, bool isBuffering, bool shuffle, RepeatMode repeat);

} // namespace lyrelle::TransportRules
