#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

#include <memory>

namespace lyrelle::ffmpeg {

// One owner per FFmpeg handle, so that every path out of the decoder, thrown or not, frees it.

struct IOContextDeleter {
    void operator()(AVIOContext* context) const {
        av_freep(&context->buffer); // FFmpeg may have replaced the buffer it was given
        avio_context_free(&context);
    }
};
using IOContextPtr = std::unique_ptr<AVIOContext, IOContextDeleter>;

// Closes an input opened with custom I/O; the I/O context stays with its own owner.
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

} // namespace lyrelle::ffmpeg
