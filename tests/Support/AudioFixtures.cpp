/*
 * Turns a deterministic integer signal into an audio file and returns the same signal as floats,
 * to compare with what a decoder gives back. makeAudioFixture picks the bit depth, builds the
 * signal and hands it to one of three kinds of writer: the flac command-line tool, FFmpeg's
 * libraries, or the one-bit writers, which take a level function instead of samples.
 * sharedAudioFixture keeps finished fixtures in a map under a mutex, so that equal requests share
 * one file. Failed library calls and tools surface as exceptions.
 */
#include "Support/AudioFixtures.hpp"

#include "Support/DSDFiles.hpp"
#include "Support/TempDir.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

// runTool passes this to posix_spawnp, so that the tool inherits the test program's environment.
extern char** environ;

namespace lyrelle::test {
namespace {

// FFmpeg reports errors as negative numbers. Zero and positive results pass, which matters for
// avformat_write_header, whose success value can be positive.
void check(int status, const char* what) {
    if (status < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// avformat_free_context does not close the file, so pb is closed first. It is still null when
// encoding fails before avio_open.
struct OutputContextDeleter {
    void operator()(AVFormatContext* context) const {
        if (context->pb) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct CodecContextDeleter {
    // FFmpeg's free functions take the address of a pointer and null it; here, as in the two
    // deleters below, that is just the parameter's own copy.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// What encodeWithFFmpeg needs to know about a format. The sample format must be one that the
// encoder accepts and storeSample handles. The lossy formats leave bitsPerRawSample at 0, and the
// PCM and lossless ones leave bitRate at 0.
struct EncoderChoice {
    const char* muxer;
    const char* encoder;
    AVSampleFormat sampleFormat;
    int bitsPerRawSample;
    std::int64_t bitRate;
};

// Writes one integer sample in the layout the encoder expects. Packed formats interleave all
// channels in data[0], so in stereo the sample of channel 1 at index 3 lands in slot 7; planar
// formats have one plane per channel.
void storeSample(AVFrame& frame, AVSampleFormat format, int channel, int index, int channels,
                 std::int32_t value, int bitDepth) {
    switch (format) {
    case AV_SAMPLE_FMT_S16:
        reinterpret_cast<std::int16_t*>(frame.data[0])[index * channels + channel] = std::int16_t(value);
        break;
    case AV_SAMPLE_FMT_S16P:
        reinterpret_cast<std::int16_t*>(frame.data[channel])[index] = std::int16_t(value);
        break;
    case AV_SAMPLE_FMT_S32:
        // 32-bit samples are left-justified: a 24-bit value is multiplied by 256, so that its full
        // scale becomes the full scale of the container.
        reinterpret_cast<std::int32_t*>(frame.data[0])[index * channels + channel] =
            value * (1 << (32 - bitDepth));
        break;
    case AV_SAMPLE_FMT_S32P:
        reinterpret_cast<std::int32_t*>(frame.data[channel])[index] = value * (1 << (32 - bitDepth));
        break;
    case AV_SAMPLE_FMT_FLTP:
        // Scales to [-1, 1): at 16 bits, -16384 becomes -0.5.
        reinterpret_cast<float*>(frame.data[channel])[index] = float(value) / float(1 << (bitDepth - 1));
        break;
    default:
        throw std::logic_error("fixture sample format");
    }
}

// Moves every packet the encoder has ready into the file. It has to run after each frame sent, and
// once more after the flush, because one frame may yield no packet or several.
void drain(AVCodecContext& codec, AVFormatContext& output, AVStream& stream, AVPacket& packet) {
    for (;;) {
        const int status = avcodec_receive_packet(&codec, &packet);
        // EAGAIN means that the encoder wants more input, EOF that it is flushed and empty. Both
        // end the loop normally.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return;
        }
        check(status, "avcodec_receive_packet");
        // The encoder counts in samples, but the muxer may have chosen another unit for the stream
        // when the header was written. With a millisecond stream at 44100 Hz, timestamp 44100
        // would become 1000.
        av_packet_rescale_ts(&packet, codec.time_base, stream.time_base);
        packet.stream_index = stream.index;
        // This call takes over the packet's reference and leaves the packet blank, so the same one
        // can be reused in the next round.
        check(av_interleaved_write_frame(&output, &packet), "av_interleaved_write_frame");
    }
}

// Encodes the signal through libavcodec into the container that choice names. The signal needs at
// least one channel, and each channel as many samples as the first. The smart pointers release
// everything when a check throws midway.
void encodeWithFFmpeg(const std::filesystem::path& path, const EncoderChoice& choice, int sampleRate,
                      const std::vector<std::vector<std::int32_t>>& signal, int bitDepth) {
    const int channels = int(signal.size());
    const auto frames = std::int64_t(signal[0].size());

    AVFormatContext* rawOutput = nullptr;
    check(avformat_alloc_output_context2(&rawOutput, nullptr, choice.muxer, path.c_str()), "output context");
    std::unique_ptr<AVFormatContext, OutputContextDeleter> output(rawOutput);

    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
    if (!encoder) {
        throw std::runtime_error(std::string("no encoder ") + choice.encoder);
    }
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec(avcodec_alloc_context3(encoder));
    if (!stream || !codec) {
        throw std::bad_alloc();
    }
    codec->sample_fmt = choice.sampleFormat;
    codec->sample_rate = sampleRate;
    av_channel_layout_default(&codec->ch_layout, channels);
    // One tick per sample, so that a frame's timestamp is simply the index of its first sample.
    codec->time_base = AVRational{1, sampleRate};
    codec->bits_per_raw_sample = choice.bitsPerRawSample;
    codec->bit_rate = choice.bitRate;
    // Such containers keep the codec's setup data in the file header rather than in the stream,
    // and the encoder must know this before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // No perceptual noise substitution: its decoder draws random noise, so the same AAC frame would
    // decode differently after a seek than in a continuous decode.
    AVDictionary* encoderOptions = nullptr;
    av_dict_set(&encoderOptions, "aac_pns", "0", 0);
    // Encoders that lack the option leave it in the dictionary instead of failing, so one
    // dictionary serves them all. The status is checked after the dictionary is freed, so that a
    // throw does not leak it.
    const int opened = avcodec_open2(codec.get(), encoder, &encoderOptions);
    av_dict_free(&encoderOptions);
    check(opened, "avcodec_open2");
    // Copied only after opening, because the encoder fills in its setup data and frame size there.
    check(avcodec_parameters_from_context(stream->codecpar, codec.get()), "parameters");
    stream->time_base = codec->time_base;
    check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), "avio_open");
    // MP4: an edit list in the sample rate's units rather than milliseconds, so that it trims the AAC
    // padding to the exact length.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", sampleRate, 0);
    const int written = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    check(written, "write header");

    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // Encoders with a fixed frame size must get exactly that many samples per frame, except in the
    // last one. PCM encoders report 0 and get 4096: 44100 samples make ten full chunks and one of
    // 3140.
    const int chunk = codec->frame_size > 0 ? codec->frame_size : 4096;
    for (std::int64_t start = 0; start < frames; start += chunk) {
        const int count = int(std::min<std::int64_t>(chunk, frames - start));
        // Drops the previous buffer, which the encoder may still reference, so that a fresh one is
        // allocated below. It also resets the fields, which is why they are set again for each
        // chunk.
        av_frame_unref(frame.get());
        frame->nb_samples = count;
        frame->format = codec->sample_fmt;
        frame->sample_rate = sampleRate;
        check(av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout), "layout");
        check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < count; ++i) {
                storeSample(*frame, codec->sample_fmt, c, i, channels, signal[c][start + i], bitDepth);
            }
        }
        frame->pts = start;
        check(avcodec_send_frame(codec.get(), frame.get()), "avcodec_send_frame");
        drain(*codec, *output, *stream, *packet);
    }
    // A null frame starts the flush. Without it, the samples that the encoder still holds back
    // would be missing from the end of the file.
    check(avcodec_send_frame(codec.get(), nullptr), "flush encoder");
    drain(*codec, *output, *stream, *packet);
    // Must come after the last packet and before the context is released, since the muxer
    // completes the file here, for example with the MP4 index.
    check(av_write_trailer(output.get()), "write trailer");
}

// Writes headerless interleaved samples, one of each channel per frame, in the layout that
// encodeWithFlacTool describes to the tool.
void writeRawLittleEndian(const std::filesystem::path& path,
                          const std::vector<std::vector<std::int32_t>>& signal, int bitDepth) {
    std::ofstream out(path, std::ios::binary);
    const int bytes = bitDepth / 8;
    std::vector<char> sample(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < signal[0].size(); ++i) {
        for (const auto& channel : signal) {
            // The unsigned conversion gives the two's complement bits, so the low bytes are right
            // for negative values too: -2 at 24 bits is written as FE FF FF.
            const auto value = std::uint32_t(channel[i]);
            for (int b = 0; b < bytes; ++b) {
                sample[std::size_t(b)] = char((value >> (8 * b)) & 0xFF);
            }
            out.write(sample.data(), bytes);
        }
    }
    // Stream errors stick, so this one check also catches a failed open or an earlier failed
    // write.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void encodeWithFlacTool(const std::filesystem::path& path, int sampleRate,
                        const std::vector<std::vector<std::int32_t>>& signal, int bitDepth, bool seekTable) {
    const auto raw = std::filesystem::path(path).replace_extension(".raw");
    writeRawLittleEndian(raw, signal, bitDepth);
    // The raw file has no header, so depth, channel count, rate, byte order and sign all have to
    // be given here and must match what writeRawLittleEndian wrote.
    runTool({"flac", "--silent", "--force", "--force-raw-format", "--endian=little", "--sign=signed",
             "--channels=" + std::to_string(signal.size()), "--bps=" + std::to_string(bitDepth),
             "--sample-rate=" + std::to_string(sampleRate), seekTable ? "--seekpoint=1s" : "--no-seektable",
             "--output-name=" + path.string(), raw.string()});
    std::filesystem::remove(raw);
}

// At 44100 Hz channel 0 repeats every 100 frames: frame 25 gives 11025 of 44100, a quarter period,
// and thus the peak of 0.5. Channel 1 runs at twice that frequency.
double sineValue(int sampleRate, int channel, std::int64_t frame) {
    // The phase is reduced per period in integers, so that a late frame keeps its full precision.
    const std::int64_t cycles = 441LL * (channel + 1) * frame;
    return 0.5 * std::sin(2 * std::numbers::pi * double(cycles % sampleRate) / sampleRate);
}

// Samples the endless sine from firstFrame on. A call for frames 0 to 99 and another that starts
// at 100 therefore join without a jump.
std::vector<std::vector<std::int32_t>> sineSignal(int sampleRate, int channels, std::int64_t firstFrame,
                                                  std::int64_t frames, int bitDepth) {
    const double fullScale = double(1 << (bitDepth - 1));
    std::vector<std::vector<std::int32_t>> signal(
        static_cast<std::size_t>(channels), std::vector<std::int32_t>(static_cast<std::size_t>(frames)));
    for (int c = 0; c < channels; ++c) {
        for (std::int64_t i = 0; i < frames; ++i) {
            signal[std::size_t(c)][std::size_t(i)] =
                std::int32_t(std::lround(sineValue(sampleRate, c, firstFrame + i) * (fullScale - 1)));
        }
    }
    return signal;
}

} // namespace

// The name is also the file's base name in makeAudioFixture, so it must stay distinct for formats
// that share an extension, such as flac16 and flac24. The switch has no default, which lets the
// compiler warn about a format without a name.
std::string fixtureName(FixtureFormat format) {
    switch (format) {
    case FixtureFormat::flac16:
        return "flac16";
    case FixtureFormat::flac24:
        return "flac24";
    case FixtureFormat::flac16NoSeekTable:
        return "flac16NoSeekTable";
    case FixtureFormat::flac24NoSeekTable:
        return "flac24NoSeekTable";
    case FixtureFormat::wav16:
        return "wav16";
    case FixtureFormat::wav24:
        return "wav24";
    case FixtureFormat::aiff16:
        return "aiff16";
    case FixtureFormat::caf16:
        return "caf16";
    case FixtureFormat::alac24:
        return "alac24";
    case FixtureFormat::mp3:
        return "mp3";
    case FixtureFormat::aac:
        return "aac";
    case FixtureFormat::opus:
        return "opus";
    case FixtureFormat::vorbis:
        return "vorbis";
    case FixtureFormat::oggFlac:
        return "oggFlac";
    case FixtureFormat::dsf:
        return "dsf";
    case FixtureFormat::dff:
        return "dff";
    }
    return "unknown";
}

std::vector<std::vector<std::int32_t>> fixtureSignal(int sampleRate, int channels, std::int64_t frames,
                                                     int bitDepth) {
    // The fixed seed makes the signal repeatable. One number is drawn per channel and frame, even
    // during the silence, so the order of the loops and the channel count are part of what defines
    // the samples.
    std::mt19937 noise(20240611);
    const double fullScale = double(1 << (bitDepth - 1));
    // The silence starts a third of the way in and lasts 50 ms: with 44100 frames at 44100 Hz it
    // covers frames 14700 to 16904.
    const std::int64_t silenceStart = frames / 3;
    const std::int64_t silenceEnd = silenceStart + sampleRate / 20;
    std::vector<std::vector<std::int32_t>> signal(
        static_cast<std::size_t>(channels), std::vector<std::int32_t>(static_cast<std::size_t>(frames)));
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // The top bits of the generator's raw output, which the standard fixes, as noise in [-1, 1).
            const double white = double(std::int32_t(noise())) / 2147483648.0;
            double value = 0;
            if (i < silenceStart || i >= silenceEnd) {
                // Channels 0 and 1 get 257 Hz and 477 Hz, and the offset added below differs per
                // channel too, so swapped channels show up in a comparison. In stereo the sum
                // stays below 0.6 of full scale and cannot clip.
                const double frequency = 220.0 * (c + 1) + 37.0;
                value = 0.45 * std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate) +
                        0.12 * white + 0.01 * (c + 1);
            }
            signal[std::size_t(c)][std::size_t(i)] = std::int32_t(std::lround(value * (fullScale - 1)));
        }
    }
    return signal;
}

AudioFixture makeAudioFixture(const std::filesystem::path& folder, const FixtureRequest& request) {
    AudioFixture fixture;
    fixture.sampleRate = request.sampleRate;
    fixture.channels = request.channels;
    std::filesystem::create_directories(folder);
    const auto format = request.format;

    switch (format) {
    case FixtureFormat::flac24:
    case FixtureFormat::flac24NoSeekTable:
    case FixtureFormat::wav24:
    case FixtureFormat::alac24:
        fixture.bitDepth = 24;
        break;
    default:
        // Also covers the lossy and one-bit formats, whose reference samples are 16-bit.
        fixture.bitDepth = 16;
    }
    fixture.lossless = format != FixtureFormat::mp3 && format != FixtureFormat::aac &&
                       format != FixtureFormat::opus && format != FixtureFormat::vorbis &&
                       format != FixtureFormat::dsf && format != FixtureFormat::dff;
    // The reference signal is built for every format, even the one-bit ones, because the returned
    // samples come from it. The mixed signal ignores firstFrame.
    const auto signal =
        request.signal == FixtureSignal::sine
            ? sineSignal(request.sampleRate, request.channels, request.firstFrame, request.frames,
                         fixture.bitDepth)
            : fixtureSignal(request.sampleRate, request.channels, request.frames, fixture.bitDepth);
    const auto base = folder / fixtureName(format);

    switch (format) {
    case FixtureFormat::flac16:
    case FixtureFormat::flac24:
    case FixtureFormat::flac16NoSeekTable:
    case FixtureFormat::flac24NoSeekTable:
        fixture.path = base.string() + ".flac";
        encodeWithFlacTool(fixture.path, request.sampleRate, signal, fixture.bitDepth,
                           format == FixtureFormat::flac16 || format == FixtureFormat::flac24);
        break;
    case FixtureFormat::wav16:
        fixture.path = base.string() + ".wav";
        encodeWithFFmpeg(fixture.path, {"wav", "pcm_s16le", AV_SAMPLE_FMT_S16, 16, 0}, request.sampleRate,
                         signal, 16);
        break;
    case FixtureFormat::wav24:
        fixture.path = base.string() + ".wav";
        // The 24-bit PCM encoder takes its input in 32-bit samples, which storeSample
        // left-justifies.
        encodeWithFFmpeg(fixture.path, {"wav", "pcm_s24le", AV_SAMPLE_FMT_S32, 24, 0}, request.sampleRate,
                         signal, 24);
        break;
    case FixtureFormat::aiff16:
        fixture.path = base.string() + ".aiff";
        encodeWithFFmpeg(fixture.path, {"aiff", "pcm_s16be", AV_SAMPLE_FMT_S16, 16, 0}, request.sampleRate,
                         signal, 16);
        break;
    case FixtureFormat::caf16:
        fixture.path = base.string() + ".caf";
        encodeWithFFmpeg(fixture.path, {"caf", "pcm_s16le", AV_SAMPLE_FMT_S16, 16, 0}, request.sampleRate,
                         signal, 16);
        break;
    case FixtureFormat::alac24:
        fixture.path = base.string() + ".m4a";
        // ALAC wants planar 32-bit input; the 24 raw bits tell the encoder how many of them carry
        // signal.
        encodeWithFFmpeg(fixture.path, {"ipod", "alac", AV_SAMPLE_FMT_S32P, 24, 0}, request.sampleRate,
                         signal, 24);
        break;
    case FixtureFormat::mp3:
        fixture.path = base.string() + ".mp3";
        encodeWithFFmpeg(fixture.path, {"mp3", "libmp3lame", AV_SAMPLE_FMT_S16P, 0, 192000},
                         request.sampleRate, signal, 16);
        break;
    case FixtureFormat::aac:
        fixture.path = base.string() + ".m4a";
        encodeWithFFmpeg(fixture.path, {"ipod", "aac", AV_SAMPLE_FMT_FLTP, 0, 192000}, request.sampleRate,
                         signal, 16);
        break;
    case FixtureFormat::opus:
        fixture.path = base.string() + ".ogg";
        encodeWithFFmpeg(fixture.path, {"ogg", "libopus", AV_SAMPLE_FMT_S16, 0, 192000}, request.sampleRate,
                         signal, 16);
        break;
    case FixtureFormat::vorbis:
        fixture.path = base.string() + ".ogg";
        encodeWithFFmpeg(fixture.path, {"ogg", "libvorbis", AV_SAMPLE_FMT_FLTP, 0, 192000},
                         request.sampleRate, signal, 16);
        break;
    case FixtureFormat::oggFlac:
        fixture.path = base.string() + ".oga";
        encodeWithFFmpeg(fixture.path, {"ogg", "flac", AV_SAMPLE_FMT_S16, 16, 0}, request.sampleRate, signal,
                         16);
        break;
    case FixtureFormat::dsf:
    case FixtureFormat::dff: {
        // The one-bit writers get their input from sineValue rather than from signal, so a mixed
        // request could not match the returned samples.
        if (request.signal != FixtureSignal::sine) {
            throw std::logic_error("one-bit fixtures hold sines only");
        }
        // The sine itself at the one-bit rate, from the frame that the file starts at.
        const int bitRate = request.sampleRate * 8;
        // Bit 8n has the same phase as frame n. At 44100 Hz the bit rate is 352800, and bit 200
        // gives 88200 of 352800, the same quarter period as frame 25.
        const DSDLevel level = [&](int channel, std::int64_t bit) {
            return sineValue(bitRate, channel, request.firstFrame * 8 + bit);
        };
        fixture.path = base.string() + (format == FixtureFormat::dsf ? ".dsf" : ".dff");
        (format == FixtureFormat::dsf ? writeDSF : writeDFF)(fixture.path, bitRate, request.channels,
                                                             request.frames * 8, level);
        break;
    }
    }

    // Division by a power of two is exact in float, and 24-bit integers fit its precision, so
    // lossless formats can be compared exactly. At 16 bits, 16384 becomes 0.5.
    const float scale = 1.0f / float(1 << (fixture.bitDepth - 1));
    fixture.samples.resize(signal.size());
    for (std::size_t c = 0; c < signal.size(); ++c) {
        fixture.samples[c].reserve(signal[c].size());
        for (const auto value : signal[c]) {
            fixture.samples[c].push_back(float(value) * scale);
        }
    }
    return fixture;
}

const AudioFixture& sharedAudioFixture(const FixtureRequest& request) {
    // Held while the fixture is encoded, so a second thread with the same request waits and then
    // finds it in the map.
    static std::mutex mutex;
    static TempDir folder;
    // Map nodes do not move on insertion, so references returned earlier stay valid while later
    // fixtures are added.
    static std::map<FixtureRequest, AudioFixture> made;
    const std::lock_guard lock(mutex);
    auto found = made.find(request);
    if (found == made.end()) {
        // A numbered subfolder per request keeps files apart whose names depend on the format
        // alone, such as two flac16 fixtures at different rates. If encoding throws, nothing is
        // inserted and the next attempt reuses the number.
        const auto subfolder = folder / std::to_string(made.size());
        found = made.emplace(request, makeAudioFixture(subfolder, request)).first;
    }
    return found->second;
}

// Starts the program and blocks until it ends. argv must not be empty, because its first entry is
// the program to look up.
void runTool(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        // The spawn interface wants non-const pointers but does not write through them. They point
        // into argv, which outlives the call.
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument array must end with a null pointer; the reserve above counts it in.
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, in which case it is simply
    // repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid " + argv[0]);
        }
    }
    // Death by a signal counts as failure as well, and the exit code is read only after a normal
    // exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed");
    }
}

} // namespace lyrelle::test
