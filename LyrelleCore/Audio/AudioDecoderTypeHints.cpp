/*
 * Maps what is known of a track before it is opened to a file type hint for the decoder. Catalogue
 * text (MIME type, container, codec) goes through an ordered chain of tests, while a file name is
 * cut down to its extension and looked up in a table. Both routes fold case first, keep no state
 * and give `none` when nothing matches.
 */
#include "Audio/AudioDecoder.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

namespace lyrelle {
namespace {

// Folds only ASCII letters, whatever the locale; other bytes, such as UTF-8 sequences, pass
// through unchanged.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return result;
}

bool isOneOf(const std::string& value, std::initializer_list<std::string_view> candidates) {
    return !value.empty() && std::find(candidates.begin(), candidates.end(), value) != candidates.end();
}

} // namespace

// MIME types are compared whole, so "audio/ogg; codecs=opus" misses the first test and gets its
// Ogg hint only if the codec or container supplies it.
AudioFileTypeID AudioDecoder::typeHint(std::string_view mime, std::string_view container,
                                       std::string_view codec) {
    const auto m = lowered(mime);
    const auto k = lowered(container);
    const auto c = lowered(codec);
    // First matching row wins. An Ogg container goes first, since FLAC in Ogg names the FLAC codec.
    if (m == "audio/ogg" || isOneOf(k, {"ogg", "oga"})) {
        return audioFileType::ogg;
    }
    if (m == "audio/flac" || c == "flac" || k == "flac") {
        return audioFileType::flac;
    }
    if (m == "audio/mpeg" || c == "mp3") {
        return audioFileType::mp3;
    }
    if (m == "audio/wav" || k == "wav") {
        return audioFileType::wave;
    }
    if (m == "audio/aiff" || k == "aiff") {
        return audioFileType::aiff;
    }
    if (m == "audio/aac" || k == "aac") {
        return audioFileType::adts;
    }
    if (m == "audio/mp4" || c == "alac" || isOneOf(k, {"mov", "mp4", "m4a"})) {
        return audioFileType::m4a;
    }
    // Reached only when no earlier container matched: "opus" in "mp4" has already become m4a.
    if (m == "audio/opus" || isOneOf(c, {"vorbis", "opus"})) {
        return audioFileType::ogg;
    }
    // As the downloaded file's extension: DSDIFF only when the container says so.
    if (k == "dff") {
        return audioFileType::dff;
    }
    // Must follow the "dff" test, or codec "dsd64" in a "dff" container would become dsf.
    if (k == "dsf" || c.starts_with("dsd")) {
        return audioFileType::dsf;
    }
    return audioFileType::none;
}

AudioFileTypeID AudioDecoder::typeHintForExtension(std::string_view extension) {
    // Names must be lower case to match the folded key. A size above the row count would add empty
    // names, which match an empty extension.
    static constexpr std::array<std::pair<std::string_view, AudioFileTypeID>, 17> table{{
        {"flac", audioFileType::flac},
        {"mp3", audioFileType::mp3},
        {"wav", audioFileType::wave},
        {"wave", audioFileType::wave},
        {"aif", audioFileType::aiff},
        {"aiff", audioFileType::aiff},
        {"aifc", audioFileType::aifc},
        {"m4a", audioFileType::m4a},
        {"mp4", audioFileType::m4a},
        {"m4b", audioFileType::m4a},
        {"aac", audioFileType::adts},
        {"caf", audioFileType::caf},
        {"ogg", audioFileType::ogg},
        {"oga", audioFileType::ogg},
        {"opus", audioFileType::ogg},
        {"dsf", audioFileType::dsf},
        {"dff", audioFileType::dff},
    }};
    const auto key = lowered(extension);
    for (const auto& [name, hint] : table) {
        if (name == key) {
            return hint;
        }
    }
    return audioFileType::none;
}

AudioFileTypeID AudioDecoder::typeHintForFile(const std::filesystem::path& file) {
    // The extension keeps its dot: "Song.FLAC" gives ".FLAC", then "FLAC". When it is empty,
    // `substr(1)` would throw, hence the 0.
    const std::string extension = file.extension().string();
    return typeHintForExtension(std::string_view(extension).substr(extension.empty() ? 0 : 1));
}

} // namespace lyrelle
