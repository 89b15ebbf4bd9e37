// Decoding speed of AudioDecoder over LocalFileSource against a minimal FFmpeg decode loop opened on
// the path, in the same run; the seek index's locate; ByteRangeSet's sequential inserts.
#include "Audio/AudioDecoder.hpp"
#include "Audio/ByteRangeSet.hpp"
#include "Audio/FLACIndex.hpp"
#include "Audio/LocalFileSource.hpp"
#include "BenchReport.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/TempDir.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace lyrelle;
using Clock = std::chrono::steady_clock;

constexpr int repetitions = 5;

// Returns the fastest of the runs, since other load on the machine can only add time. The huge
// starting value loses to the first measurement; with no runs at all it would be returned as it
// is.
double bestMilliseconds(const std::function<void()>& work, int times = repetitions) {
    double best = 1e300;
    for (int i = 0; i < times; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Opening the file and allocating the buffer are part of the timed work, as opening is in the
// FFmpeg loop. One buffer serves all reads, and the first read that yields zero ends the loop.
std::int64_t decodeWithAudioDecoder(const std::filesystem::path& path) {
    AudioDecoder decoder(std::make_shared<LocalFileSource>(path), AudioDecoder::typeHintForFile(path));
    // The engine's buffer: a quarter of a second.
    PCMBuffer buffer(decoder.processingFormat(), std::int64_t(decoder.info().sampleRate / 4));
    std::int64_t frames = 0;
    while (const auto got = decoder.read(buffer)) {
        frames += got;
    }
    return frames;
}

// The least a program must do to decode the file with FFmpeg: no conversion, no copy.
std::int64_t decodeWithFFmpeg(const std::filesystem::path& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(input, nullptr) < 0) {
        throw std::runtime_error("ffmpeg open");
    }
    const AVCodec* codec = nullptr;
    // Picks the audio stream and fills in its decoder in the same call; the index later tells its
    // packets from those of other streams, such as an embedded cover.
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Must come before the codec is opened: it copies the stream's sample rate, channel layout and
    // codec header data into the context.
    avcodec_parameters_to_context(context, input->streams[index]->codecpar);
    context->pkt_timebase = input->streams[index]->time_base;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t frames = 0;
    // A packet may yield no frame, one or several, so this takes frames until the decoder reports
    // that it needs more input or has ended. The frame is reused, as each receive call first
    // releases what it held.
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            frames += frame->nb_samples;
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            drain();
        }
        // Each packet read holds a reference to its data, so it is released on every pass, also
        // when it belongs to another stream.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, which makes it hand over the
    // frames it still holds back. Without this and the last drain, the end of the file could go
    // uncounted.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&input);
    return frames;
}

// The length is checked once before any timing, because a decoder that stopped early would look
// fast. The timed calls drop their frame counts.
void compareDecoders(const char* name, const std::filesystem::path& path, std::int64_t expectedFrames) {
    if (decodeWithAudioDecoder(path) != expectedFrames) {
        throw std::runtime_error(std::string(name) + ": wrong decoded length");
    }
    // Alternated, so that a busy machine slows both alike; the best of each.
    double ours = 1e300;
    double reference = 1e300;
    // Ten rounds, each timing one run of either decoder; the explicit 1 keeps the helper from
    // repeating five times by itself, which would undo the alternation.
    for (int round = 0; round < 2 * repetitions; ++round) {
        ours = std::min(ours, bestMilliseconds([&] { decodeWithAudioDecoder(path); }, 1));
        reference = std::min(reference, bestMilliseconds([&] { decodeWithFFmpeg(path); }, 1));
    }
    // The limit allows 15% over plain FFmpeg: with a reference of 200 ms, up to 230 ms meets it.
    bench::report(name, ours, "ms", reference, "ratio <=", 1.15);
}

} // namespace

int main() {
    test::TempDir folder;
    // The last number is a length in frames: 96,000 a second for 60 seconds makes 5,760,000.
    const auto flac =
        test::makeAudioFixture(folder / "flac", {test::FixtureFormat::flac24, 96000, 2, 96000 * 60});
    const auto mp3 = test::makeAudioFixture(folder / "mp3", {test::FixtureFormat::mp3, 44100, 2, 44100 * 60});

    compareDecoders("decode 60 s FLAC 24-bit/96 kHz", flac.path, flac.frames());
    compareDecoders("decode 60 s MP3 44.1 kHz", mp3.path, mp3.frames());

    // Without a seek table, so that every locate estimates and scans. Its cost does not grow with the
    // file: at most six windows of 128 KiB are read.
    const auto unindexed = test::makeAudioFixture(
        folder / "scan", {test::FixtureFormat::flac24NoSeekTable, 96000, 2, 96000 * 60});
    LocalFileSource source(unindexed.path);
    const auto index = FLACIndex::parse(source);
    if (!index) {
        throw std::runtime_error("no FLAC index");
    }
    // Ten targets spread evenly inside the file, avoiding both its start and its end: with
    // 5,760,000 samples they run from 523,636 to 5,236,363. Multiplying before dividing keeps the
    // integer division from losing more than a fraction of a sample. The best time for the whole
    // batch is then divided by ten.
    const double locate = bestMilliseconds([&] {
                              for (int i = 1; i <= 10; ++i) {
                                  index->locate(index->totalSamples * i / 11, source);
                              }
                          }) /
                          10;
    // Decimal megabytes, rounded down, for the label only.
    const auto megabytes = std::to_string(source.length() / 1'000'000);
    // There is no reference here, so the 5 ms limit applies to the time itself and not to a ratio.
    bench::report("FLACIndex.locate in a " + megabytes + " MB FLAC without seek table, mean of 10 targets",
                  locate, "ms", 0, "<=", 5);

    // The set is created inside the timed work, so each repetition starts empty. Each range begins
    // where the one before ended, 0 to 16,384, then 16,384 to 32,768, as in a download that
    // arrives in order.
    const double inserts = bestMilliseconds([] {
        ByteRangeSet set;
        for (std::int64_t chunk = 0; chunk < 100'000; ++chunk) {
            set.insert(chunk * 16384, chunk * 16384 + 16384);
        }
    });
    bench::report("ByteRangeSet 100000 sequential inserts", inserts, "ms", 0, "<=", 50);
}
