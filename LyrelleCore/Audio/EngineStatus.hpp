#pragma once

#include "Audio/DecoderInfo.hpp"

#include <optional>
#include <string>
#include <variant>

namespace lyrelle {

// The engine's polled snapshot.
struct EngineStatus {
    std::optional<std::string> token; // the load the active deck plays
    double position = 0;              // seconds
    double duration = 0;              // seconds, 0 when unknown
    bool isPlaying = false;           // playback is wanted
    bool isBuffering = false;         // wanted, but the active deck cannot sound yet or ran dry
    std::optional<DecoderInfo> info;
    double bufferedFraction = 0;
    double outputSampleRate = 0;
    bool hasNextPrepared = false;

    bool operator==(const EngineStatus&) const = default;
};

namespace engineEvent {
// A loaded track was opened on the active deck.
struct Ready {
    std::string token;
    DecoderInfo info;
    bool operator==(const Ready&) const = default;
};
// The idle deck became the active deck.
struct Advanced {
    std::string to;
    bool operator==(const Advanced&) const = default;
};
// The active track ended and nothing followed it.
struct Finished {
    std::string token;
    bool operator==(const Finished&) const = default;
};
// Opening or decoding the active track failed; `error` is the user's text.
struct Failed {
    std::string token;
    std::string error;
    bool offline = false;
    bool operator==(const Failed&) const = default;
};
// The graph was reconnected after a configuration change or an output switch.
struct OutputChanged {
    bool operator==(const OutputChanged&) const = default;
};
} // namespace engineEvent

using EngineEvent = std::variant<engineEvent::Ready, engineEvent::Advanced, engineEvent::Finished,
                                 engineEvent::Failed, engineEvent::OutputChanged>;

} // namespace lyrelle
