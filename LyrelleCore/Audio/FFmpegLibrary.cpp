/*
 * Opens the four FFmpeg libraries at run time and fills one table of function pointers from them.
 * `load` runs once, inside `tryFunctions`; `functions` goes through it too and turns a missing
 * table into an exception.
 */
#include "Audio/FFmpegLibrary.hpp"

#include "Audio/DecoderError.hpp"
#include "Base/LoadedLibrary.hpp"
#include "Base/Log.hpp"

#include <optional>

namespace lyrelle::ffmpeg {
namespace {

std::optional<Functions> load() {
    // The libraries of the ABI the headers describe, named by their major versions.
    LoadedLibrary avutil("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    LoadedLibrary swresample("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
    LoadedLibrary avcodec("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    LoadedLibrary avformat("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    Functions functions{};
// The list's first column must name one of the local variables above: `X(avutil, av_free)` becomes
// `avutil.resolve("av_free", functions.av_free);`.
#define LYRELLE_FFMPEG_RESOLVE(library, name) library.resolve(#name, functions.name);
    LYRELLE_FFMPEG_FUNCTIONS(LYRELLE_FFMPEG_RESOLVE)
#undef LYRELLE_FFMPEG_RESOLVE
    for (const LoadedLibrary* library : {&avutil, &swresample, &avcodec, &avformat}) {
        // One failed library discards the whole table, so callers never get a partly usable one.
        if (!library->failure().empty()) {
            Log::info("audio", "FFmpeg cannot be loaded: " + library->failure());
            return std::nullopt;
        }
    }
    return functions;
}

} // namespace

const Functions* tryFunctions() {
    // Initialisation of a local static is thread-safe and happens once, so a failure is remembered
    // too and not tried again until the process restarts.
    static const std::optional<Functions> loaded = load();
    return loaded ? &*loaded : nullptr;
}

const Functions& functions() {
    if (const Functions* loaded = tryFunctions()) {
        return *loaded;
    }
    throw DecoderError::cannotOpen(AVERROR(ELIBACC));
}

} // namespace lyrelle::ffmpeg
