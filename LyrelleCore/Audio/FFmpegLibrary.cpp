#include "Audio/FFmpegLibrary.hpp"

#include "Audio/DecoderError.hpp"
#include "Base/Log.hpp"

#include <dlfcn.h>
#include <optional>
#include <string>

namespace lyrelle::ffmpeg {
namespace {

struct Handles {
    void* avutil = nullptr;
    void* swresample = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;
};

void* open(const char* name, std::string& failure) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle && failure.empty()) {
        const char* reason = dlerror();
        failure = reason ? reason : name;
    }
    return handle;
}

template <typename Function>
void resolve(void* library, const char* name, Function& function, std::string& failure) {
    // POSIX guarantees that a function's address survives the round trip through dlsym's void*.
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && failure.empty()) {
        failure = std::string("no ") + name;
    }
}

std::optional<Functions> load() {
    std::string failure;
    // The libraries of the ABI the headers describe, named by their major versions. Never closed:
    // decoders on any thread may hold FFmpeg's objects until the process ends.
    const Handles handles{
        .avutil = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), failure),
        .swresample = open("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), failure),
        .avcodec = open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), failure),
        .avformat = open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), failure),
    };
    Functions functions{};
    if (failure.empty()) {
#define LYRELLE_FFMPEG_RESOLVE(library, name) resolve(handles.library, #name, functions.name, failure);
        LYRELLE_FFMPEG_FUNCTIONS(LYRELLE_FFMPEG_RESOLVE)
#undef LYRELLE_FFMPEG_RESOLVE
    }
    if (!failure.empty()) {
        Log::info("audio", "FFmpeg cannot be loaded: " + failure);
        return std::nullopt;
    }
    return functions;
}

} // namespace

const Functions* tryFunctions() {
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
