/*
 * Words a decoder failure twice: `describe` builds the technical message that the constructor
 * passes to `Error`, and `localizedDescription` gives a French sentence chosen by case alone.
 */
#include "Audio/DecoderError.hpp"

#include "Audio/FFmpegLibrary.hpp"

#include <string>

namespace lyrelle {
namespace {

std::string describe(DecoderError::Case errorCase, std::int32_t status) {
    const char* what = "audio format unsupported";
    switch (errorCase) {
    case DecoderError::Case::cannotOpen:
        what = "cannot open audio";
        break;
    case DecoderError::Case::readFailed:
        what = "audio read failed";
        break;
    case DecoderError::Case::seekFailed:
        what = "audio seek failed";
        break;
    case DecoderError::Case::unsupportedFormat:
        // This case carries no library status, so its message ends without one.
        return what;
    }
    // The error may be that FFmpeg cannot be loaded.
    char text[AV_ERROR_MAX_STRING_SIZE] = "FFmpeg cannot be loaded";
    // `functions()` must not be used here: when loading fails it throws a `DecoderError`, whose
    // constructor would come back to this line without end. With no table, the preset text stays.
    if (const ffmpeg::Functions* av = ffmpeg::tryFunctions()) {
        av->av_strerror(status, text, sizeof text);
    }
    // For example "audio read failed (status -5: Input/output error)".
    return std::string(what) + " (status " + std::to_string(status) + ": " + text + ")";
}

} // namespace

std::string DecoderError::localizedDescription() const {
    switch (case_) {
    // Both cases mean to the user that the file's format does not play here; the other two mean
    // that the file cannot be read.
    case Case::cannotOpen:
    case Case::unsupportedFormat:
        return "Ce format audio n’est pas pris en charge sur cet ordinateur.";
    case Case::readFailed:
    case Case::seekFailed:
        break;
    }
    return "Le fichier audio est illisible.";
}

DecoderError::DecoderError(Case errorCase, std::int32_t status)
    : Error(describe(errorCase, status)), case_(errorCase), status_(status) {}

} // namespace lyrelle
