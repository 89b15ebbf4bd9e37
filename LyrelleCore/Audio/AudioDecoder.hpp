#pragma once

#include "Audio/AudioFileMetadata.hpp"
#include "Audio/AudioFileType.hpp"
#include "Audio/ByteSource.hpp"
#include "Audio/DecoderInfo.hpp"
#include "Audio/PCMBuffer.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace lyrelle {

// Turns a ByteSource into 32-bit float non-interleaved PCM at the file's own rate and channel count
// (no resampling, no channel mixing), through FFmpeg reading the source with custom I/O.
//
// Errors: construction, read and seek throw DecoderError, or the source's own error unchanged (a
// cancelled or stalled stream reaches the caller as the SourceError it is, ahead of FFmpeg's status).
// A source error leaves nothing behind: the next read goes on from the last frame delivered, or from
// the target of the seek it failed. Damaged data costs only the samples it holds. The end of the file
// is never an error. Files whose rate or channel count PCMFormat does not support are refused.
//
// Threading: one thread at a time (a deck's decode queue, the loudness analysis). Reads of the source
// happen on that thread inside read, seek and the constructor, and may block there while a progressive
// source waits for bytes. Closing neither cancels nor interrupts the source.
class AudioDecoder {
public:
    // Opens the source with the type hint (0 for none); when that fails, tries once more letting
    // FFmpeg recognise the bytes.
    AudioDecoder(std::shared_ptr<ByteSource> source, AudioFileTypeID hint);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    const DecoderInfo& info() const { return info_; }
    const PCMFormat& processingFormat() const { return format_; }
    // True on a FLACSliceSource: frame numbers then count from the slice's first frame.
    bool isSlice() const { return isSlice_; }
    // The container's title, artist and album tags, its attached pictures and the duration; empty
    // after close.
    AudioFileMetadata metadata() const;

    // Fills buffer (whose channel count must be the decoder's) from the current position up to its
    // capacity, sets its frame length and returns it: fewer frames only at the end, 0 at the end or
    // after close.
    std::int64_t read(PCMBuffer& buffer);
    // Moves to a frame, clamped to [0, lengthFrames]; exact to the sample. On a slice: restarts from
    // the slice's first frame and skips frame frames. Does nothing after close.
    void seek(std::int64_t frame);
    // Frees everything FFmpeg holds; a second call does nothing.
    void close();

    // Opens a decoder and reads one buffer of 4096 frames: true when a frame came out. Never throws.
    static bool canDecode(std::shared_ptr<ByteSource> source, AudioFileTypeID hint);
    // Whether this build reads files of a catalogue codec that the server also renders for players
    // that cannot ("vorbis" and "opus" in Ogg, names beginning "dsd" in DSF or DSDIFF; any case).
    // False for any other codec text.
    static bool decodesCodec(std::string_view codec);
    // The hint for a catalogue track, from its MIME type, container and codec (empty when unknown).
    static AudioFileTypeID typeHint(std::string_view mime, std::string_view container,
                                    std::string_view codec);
    // The hint for a file name extension (without the dot).
    static AudioFileTypeID typeHintForExtension(std::string_view extension);
    // The hint for the extension of a file's name.
    static AudioFileTypeID typeHintForFile(const std::filesystem::path& file);

private:
    class Stream;

    DecoderInfo info_;
    PCMFormat format_;
    bool isSlice_ = false;
    std::unique_ptr<Stream> stream_;
};

} // namespace lyrelle
