#pragma once

#include "Audio/DecoderInfo.hpp"
#include "Audio/EngineSettings.hpp"
#include "Platform/OutputDevice.hpp"
#include "Audio/SourceKind.hpp"
#include "Library/Track.hpp"

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace lyrelle {

// Everything the signal-path panel tells, as the player, the model and the settings give it.
struct SignalPathInputs {
    // None while nothing plays.
    std::optional<Track> track;
    // None until the decoder has opened the track.
    std::optional<DecoderInfo> info;
    std::optional<SourceKind> sourceKind;
    bool isRendition = false;
    double bufferedFraction = 0; // 0 ... 1
    double outputSampleRate = 0; // Hz; 0 or less: not known
    EngineSettings engine;
    bool normalize = false;
    double volume = 1; // 0 ... 1
    // The chosen output, else the system's; none when neither is listed.
    std::optional<OutputDevice> device;
    // The track's downloaded original, when its file is there.
    std::optional<std::filesystem::path> localFile;
    // The user's home folder, written "~" at the start of the file's path.
    QString home;
};

struct SignalPathRow {
    QString label;
    QString value;

    bool operator==(const SignalPathRow&) const = default;
};

struct SignalPathSection {
    QString title;
    std::vector<SignalPathRow> rows;

    bool operator==(const SignalPathSection&) const = default;
};

// The sections "Fichier", "Source", "Sortie" and "Traitement", then the sentences that sum the path
// up (empty until the decoder has opened the track and the output's rate is known). No section while
// nothing plays.
struct SignalPath {
    std::vector<SignalPathSection> sections;
    QString summary;

    bool operator==(const SignalPath&) const = default;
};

// Pure.
SignalPath buildSignalPath(const SignalPathInputs& inputs);

} // namespace lyrelle
