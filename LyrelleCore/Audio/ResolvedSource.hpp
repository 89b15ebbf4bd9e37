#pragma once

#include "Audio/AudioFileType.hpp"
#include "Audio/ByteSource.hpp"
#include "Audio/SourceKind.hpp"

#include <memory>

namespace lyrelle {

// What resolving a track yields. Whoever drops it without handing `source` to the engine cancels
// the source, so that a stream stops fetching.
struct ResolvedSource {
    std::shared_ptr<ByteSource> source;
    AudioFileTypeID typeHint = audioFileType::none; // the decoder's hint
    SourceKind kind = SourceKind::stream;
    float gainDB = 0;         // normalisation gain; 0 when none applies
    bool isRendition = false; // the server's compatible rendition, not the original file
};

} // namespace lyrelle
