#pragma once

#include "Audio/FFmpegLibrary.hpp"

#include <memory>

namespace lyrelle::ffmpeg {

// One owner per FFmpeg handle, so that every path out of the decoder, thrown or not, frees it. A handle
// exists only once the libraries are loaded.

struct IOContextDeleter {
    void operator()(AVIOContext* context) const {
        functions().av_freep(&context->buffer); // FFmpeg may have replaced the buffer it was given
        functions().avio_context_free(&context);
    }
};
using IOContextPtr = std::unique_ptr<AVIOContext, IOContextDeleter>;

// Closes an input opened with custom I/O; the I/O context stays with its own owner.
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { functions().avformat_close_input(&context); }
};
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { functions().avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { functions().av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { functions().av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

} // namespace lyrelle::ffmpeg
