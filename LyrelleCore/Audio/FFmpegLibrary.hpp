/*
 * Declares a table of pointers to FFmpeg functions that is filled at run time. A single macro list
 * produces both the table's members here and the lookups by name in the loader, so the two cannot
 * drift apart. Callers reach the table through `functions()`, which throws when there is none, or
 * `tryFunctions()`, which returns null; both give the same shared table. Types, constants and
 * version macros still come from the included headers at compile time. Header helpers such as
 * `av_err2str` call an exported function directly and so bypass the table; call the listed
 * function instead.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace lyrelle::ffmpeg {

// The FFmpeg functions the player calls, each beside the library that exports it.
#define LYRELLE_FFMPEG_FUNCTIONS(X)                                                                          \
    X(avutil, av_channel_layout_default)                                                                     \
    X(avutil, av_channel_layout_uninit)                                                                      \
    X(avutil, av_dict_free)                                                                                  \
    X(avutil, av_dict_get)                                                                                   \
    X(avutil, av_dict_set)                                                                                   \
    X(avutil, av_frame_alloc)                                                                                \
    X(avutil, av_frame_free)                                                                                 \
    X(avutil, av_frame_unref)                                                                                \
    X(avutil, av_free)                                                                                       \
    X(avutil, av_freep)                                                                                      \
    X(avutil, av_get_packed_sample_fmt)                                                                      \
    X(avutil, av_malloc)                                                                                     \
    X(avutil, av_match_list)                                                                                 \
    X(avutil, av_opt_set)                                                                                    \
    X(avutil, av_opt_set_double)                                                                             \
    X(avutil, av_rescale_q)                                                                                  \
    X(avutil, av_sample_fmt_is_planar)                                                                       \
    X(avutil, av_strdup)                                                                                     \
    X(avutil, av_strerror)                                                                                   \
    X(swresample, swr_alloc_set_opts2)                                                                       \
    X(swresample, swr_convert)                                                                               \
    X(swresample, swr_free)                                                                                  \
    X(swresample, swr_get_out_samples)                                                                       \
    X(swresample, swr_init)                                                                                  \
    X(avcodec, av_packet_alloc)                                                                              \
    X(avcodec, av_packet_free)                                                                               \
    X(avcodec, av_packet_unref)                                                                              \
    X(avcodec, avcodec_alloc_context3)                                                                       \
    X(avcodec, avcodec_find_decoder)                                                                         \
    X(avcodec, avcodec_flush_buffers)                                                                        \
    X(avcodec, avcodec_free_context)                                                                         \
    X(avcodec, avcodec_get_name)                                                                             \
    X(avcodec, avcodec_open2)                                                                                \
    X(avcodec, avcodec_parameters_to_context)                                                                \
    X(avcodec, avcodec_receive_frame)                                                                        \
    X(avcodec, avcodec_send_packet)                                                                          \
    X(avformat, av_find_best_stream)                                                                         \
    X(avformat, av_find_input_format)                                                                        \
    X(avformat, av_read_frame)                                                                               \
    X(avformat, av_seek_frame)                                                                               \
    X(avformat, avformat_alloc_context)                                                                      \
    X(avformat, avformat_close_input)                                                                        \
    X(avformat, avformat_find_stream_info)                                                                   \
    X(avformat, avformat_free_context)                                                                       \
    X(avformat, avformat_index_get_entry)                                                                    \
    X(avformat, avformat_open_input)                                                                         \
    X(avformat, avformat_seek_file)                                                                          \
    X(avformat, avio_alloc_context)                                                                          \
    X(avformat, avio_context_free)                                                                           \
    X(avformat, avio_seek)

// FFmpeg's libraries, loaded the first time the player decodes or resamples instead of with the
// program: a system's FFmpeg links every codec library of its build, a hundred libraries whose
// loading would hold back the window's first frame by tens of milliseconds, for audio that plays
// later if at all. The program never calls FFmpeg but through these pointers.
struct Functions {
// Each entry becomes a pointer member named after the function: `X(avutil, av_free)` gives
// `decltype(&::av_free) av_free;`, a `void (*)(void*)`. The type comes from FFmpeg's own
// declaration, so a call with wrong arguments fails to compile as a direct call would. `decltype`
// does not evaluate its operand, so naming the function here creates no link-time reference to it.
// The leading `::` is needed because the member has the same name as the global function. The
// `library` argument is not used here; it matters only to the loader.
#define LYRELLE_FFMPEG_POINTER(library, name) decltype(&::name) name;
    // To call another FFmpeg function, add an entry to the list beside the library that exports
    // it; the member and its lookup follow from that. The members have no initialisers, so a table
    // must be created with `{}`, as the loader does, for its pointers to start out null. The list
    // macro stays defined after this header because the loader expands it again, while the helper
    // macro is dropped at once.
    LYRELLE_FFMPEG_FUNCTIONS(LYRELLE_FFMPEG_POINTER)
#undef LYRELLE_FFMPEG_POINTER
};

// Loads the libraries on the first call, from any thread, and keeps them for the process's life.
// Throws DecoderError::cannotOpen when the system cannot load them (the reason goes to the log once).
const Functions& functions();

// The same without throwing: nothing when the libraries cannot be loaded.
const Functions* tryFunctions();

} // namespace lyrelle::ffmpeg
