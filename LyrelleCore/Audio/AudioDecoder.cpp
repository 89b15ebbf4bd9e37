#include "Audio/AudioDecoder.hpp"

#include "Audio/DSDLength.hpp"
#include "Audio/DecoderError.hpp"
#include "Audio/FFmpegHandles.hpp"
#include "Audio/FLACSliceSource.hpp"
#include "Audio/Mp3GaplessInfo.hpp"
#include "Audio/SourceIO.hpp"

#include "Base/AsciiCase.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lyrelle {
namespace {

// What a hostile file may make FFmpeg use: only the containers the player opens (no playlist or
// concatenating demuxer that would open other files or URLs), their audio codecs, and no protocol at
// all, since every byte comes through our own I/O.
// DSDIFF files are read by the IFF demuxer.
constexpr const char* formatWhitelist = "flac,mp3,wav,aiff,mov,aac,caf,ogg,dsf,iff";
constexpr const char* codecWhitelist =
    "flac,alac,mp3float,mp3,mp2float,mp2,aac,aac_fixed,ac3,ac3_fixed,eac3,opus,libopus,vorbis,libvorbis,"
    "dsd_lsbf,dsd_msbf,dsd_lsbf_planar,dsd_msbf_planar,"
    "pcm_s8,pcm_u8,pcm_s16le,pcm_s16be,pcm_u16le,pcm_u16be,pcm_s24le,pcm_s24be,pcm_u24le,pcm_u24be,"
    "pcm_s32le,pcm_s32be,pcm_u32le,pcm_u32be,pcm_s64le,pcm_s64be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,"
    "pcm_alaw,pcm_mulaw";
// Enough to find a stream's rate and channels without making a progressive stream download
// megabytes before the first sound.
constexpr std::int64_t probeSize = 256 * std::int64_t(1024);
constexpr std::int64_t analyzeDurationMicroseconds = 500'000;
// The player counts track frames in 48 bits; 2^47 frames last almost six years at the highest rate.
constexpr std::int64_t longestLength = std::int64_t{1} << 47;

const char* demuxerName(AudioFileTypeID hint) {
    switch (hint) {
    case audioFileType::flac:
        return "flac";
    case audioFileType::mp3:
        return "mp3";
    case audioFileType::wave:
        return "wav";
    case audioFileType::aiff:
    case audioFileType::aifc:
        return "aiff";
    case audioFileType::m4a:
        return "mov";
    case audioFileType::adts:
        return "aac";
    case audioFileType::caf:
        return "caf";
    case audioFileType::ogg:
        return "ogg";
    case audioFileType::dsf:
        return "dsf";
    case audioFileType::dff:
        return "iff";
    default:
        return nullptr;
    }
}

// Whether the build has the demuxers and, for each codec, a decoder that the whitelist lets open.
// None of them when FFmpeg cannot be loaded.
bool builds(std::initializer_list<const char*> demuxers, std::initializer_list<AVCodecID> codecs) {
    const ffmpeg::Functions* av = ffmpeg::tryFunctions();
    return av &&
           std::all_of(demuxers.begin(), demuxers.end(),
                       [av](const char* name) { return av->av_find_input_format(name) != nullptr; }) &&
           std::all_of(codecs.begin(), codecs.end(), [av](AVCodecID id) {
               const AVCodec* decoder = av->avcodec_find_decoder(id);
               return decoder && av->av_match_list(decoder->name, codecWhitelist, ',') > 0;
           });
}

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

char* duplicate(const char* text) {
    char* copy = ffmpeg::functions().av_strdup(text);
    if (!copy) {
        throw std::bad_alloc();
    }
    return copy;
}

bool isPCM(AVCodecID id) {
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

bool isDSD(AVCodecID id) {
    return id == AV_CODEC_ID_DSD_LSBF || id == AV_CODEC_ID_DSD_MSBF || id == AV_CODEC_ID_DSD_LSBF_PLANAR ||
           id == AV_CODEC_ID_DSD_MSBF_PLANAR;
}

// The four-character data format as text, the names the views show.
std::string formatIDFor(AVCodecID id) {
    if (isPCM(id)) {
        return "lpcm";
    }
    if (isDSD(id)) {
        return "dsd";
    }
    switch (id) {
    case AV_CODEC_ID_FLAC:
        return "flac";
    case AV_CODEC_ID_ALAC:
        return "alac";
    case AV_CODEC_ID_AAC:
        return "aac";
    case AV_CODEC_ID_MP3:
        return ".mp3";
    case AV_CODEC_ID_MP2:
        return ".mp2";
    case AV_CODEC_ID_AC3:
        return "ac-3";
    case AV_CODEC_ID_EAC3:
        return "ec-3";
    case AV_CODEC_ID_OPUS:
        return "opus";
    default:
        return ffmpeg::functions().avcodec_get_name(id);
    }
}

std::optional<int> bitDepthFor(const AVCodecContext& codec, const AVCodecParameters& parameters) {
    if (codec.codec_id == AV_CODEC_ID_FLAC || codec.codec_id == AV_CODEC_ID_ALAC) {
        const int bits = codec.bits_per_raw_sample;
        if (bits == 16 || bits == 20 || bits == 24 || bits == 32) {
            return bits;
        }
        return std::nullopt;
    }
    if (isPCM(codec.codec_id) && parameters.bits_per_coded_sample > 0) {
        return parameters.bits_per_coded_sample;
    }
    return std::nullopt;
}

bool isLossless(AVCodecID id) {
    return isPCM(id) || id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_ALAC;
}

// Sample counts come from headers and timestamps a hostile file controls: they are combined without
// overflow, an out-of-range result standing at the nearest end of the range.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

// One channel of a decoded frame, from any FFmpeg sample format, into floats in [-1, 1).
void convertChannel(const AVFrame& frame, int channel, int first, int count, float* out) {
    const auto format = AVSampleFormat(frame.format);
    const bool planar = ffmpeg::functions().av_sample_fmt_is_planar(format) != 0;
    const int stride = planar ? 1 : frame.ch_layout.nb_channels;
    const std::uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const std::size_t start = std::size_t(first) * std::size_t(stride) + std::size_t(planar ? 0 : channel);
    auto convert = [&](auto sample, auto toFloat) {
        using Sample = decltype(sample);
        const auto* in = reinterpret_cast<const Sample*>(plane) + start;
        if (stride == 1) { // planar: a loop the compiler vectorises
            for (int i = 0; i < count; ++i) {
                out[i] = toFloat(in[i]);
            }
            return;
        }
        for (int i = 0; i < count; ++i) {
            out[i] = toFloat(in[std::size_t(i) * std::size_t(stride)]);
        }
    };
    switch (ffmpeg::functions().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        convert(std::uint8_t{}, [](std::uint8_t s) { return float(int(s) - 128) * (1.0f / 128); });
        break;
    case AV_SAMPLE_FMT_S16:
        convert(std::int16_t{}, [](std::int16_t s) { return float(s) * (1.0f / 32768); });
        break;
    case AV_SAMPLE_FMT_S32:
        convert(std::int32_t{}, [](std::int32_t s) { return float(s) * (1.0f / 2147483648.0f); });
        break;
    case AV_SAMPLE_FMT_S64:
        convert(std::int64_t{},
                [](std::int64_t s) { return float(double(s) * (1.0 / 9223372036854775808.0)); });
        break;
    case AV_SAMPLE_FMT_FLT:
        convert(float{}, [](float s) { return s; });
        break;
    case AV_SAMPLE_FMT_DBL:
        convert(double{}, [](double s) { return float(s); });
        break;
    default:
        throw DecoderError::readFailed(AVERROR_PATCHWELCOME);
    }
}

} // namespace

// The open FFmpeg state of one decoder. Members are declared so that the input context closes before
// the I/O context it reads through.
class AudioDecoder::Stream {
public:
    Stream(std::shared_ptr<ByteSource> source, AudioFileTypeID hint, const FLACSliceSource* slice);

    DecoderInfo info;
    AudioFileMetadata metadata() const;
    std::int64_t read(PCMBuffer& buffer);
    void seek(std::int64_t frame);

private:
    void open(const AVInputFormat* format);
    int openInput(const AVInputFormat* format);
    void openCodec();
    void startCodec(const AVCodec* decoder);
    void reopenInput();
    void describe();
    void decodeStep();
    void append(const AVFrame& frame);
    void seekTo(std::int64_t target);
    std::int64_t pendingFrames() const {
        return pending_.empty() ? 0 : std::int64_t(pending_[0].size()) - consumed_;
    }
    [[noreturn]] void fail(int status, DecoderError (*make)(std::int32_t)) const;

    const ffmpeg::Functions& av_ = ffmpeg::functions();
    SourceIO io_;
    ffmpeg::InputContextPtr input_;
    ffmpeg::CodecContextPtr codec_;
    ffmpeg::PacketPtr packet_{av_.av_packet_alloc()};
    ffmpeg::FramePtr frame_{av_.av_frame_alloc()};
    AVStream* stream_ = nullptr;
    int streamIndex_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;

    // A slice counts positions by decoded samples from its first frame: its frames carry the whole
    // file's sample numbers, and its seek table points at the whole file's bytes.
    bool slice_ = false;
    std::int64_t sliceDataStart_ = 0;
    // The timestamp (in samples) of the first frame after the codec's priming was trimmed.
    std::int64_t origin_ = 0;
    // Frames never delivered at or past this index: the container's length when it is exact but the
    // codec's last frame runs beyond it (AAC in MP4, whose end padding libavcodec does not trim).
    std::int64_t lengthLimit_ = std::numeric_limits<std::int64_t>::max();
    // Decoded frames to go through before the target of a seek, so that codecs that need the frames
    // before (overlapping transforms, the MP3 bit reservoir) produce the target exactly.
    std::int64_t preroll_ = 0;
    // The timestamp of the stream's first packet, in the stream's time base.
    std::int64_t firstTimestamp_ = 0;
    // Where the demuxer stood once it had read the header: the first byte of the audio data.
    std::int64_t dataStart_ = 0;
    // libavformat's Ogg reader seeks wrongly once it has read part of the file: the packets it read
    // are indexed at the position of their page, which is not theirs, and the timestamps it then
    // makes up for the packets after a seek are off. A fresh reader searches the pages themselves,
    // so each seek opens the file again. Null for the other readers, which seek as they are.
    const AVInputFormat* reopenOnSeek_ = nullptr;

    std::int64_t nextIndex_ = 0;    // index of the next decoded sample when a frame has no timestamp
    std::int64_t discardUntil_ = 0; // decoded samples before this index are dropped (seek)
    bool demuxerEnded_ = false;
    bool drained_ = false;
    // The frame the next read delivers first.
    std::int64_t position_ = 0;
    // Set when the source failed in the middle of a read or seek (an interrupt, a stall): FFmpeg's
    // state is then half-way, so the next read first repositions here instead of reading on from it.
    std::optional<std::int64_t> resumeAt_;
    // Decoded frames not yet delivered, one vector per channel, the first consumed_ of them gone.
    std::vector<std::vector<float>> pending_;
    std::int64_t consumed_ = 0;
    // The buffer a read is filling, and how many frames it holds so far.
    PCMBuffer* output_ = nullptr;
    std::int64_t filled_ = 0;
};

AudioDecoder::Stream::Stream(std::shared_ptr<ByteSource> source, AudioFileTypeID hint,
                             const FLACSliceSource* slice)
    : io_(std::move(source)), slice_(slice != nullptr), sliceDataStart_(slice ? slice->headerLength() : 0) {
    if (!packet_ || !frame_) {
        throw std::bad_alloc();
    }
    const AVInputFormat* hinted = demuxerName(hint) ? av_.av_find_input_format(demuxerName(hint)) : nullptr;
    try {
        open(hinted);
    } catch (const DecoderError&) {
        if (!hinted) {
            throw;
        }
        // A wrong hint can fail anywhere up to the codec (a demuxer may accept bytes that are not its
        // own); a source error instead leaves at once, since it means the bytes could not be read.
        open(nullptr);
    }
    describe();
}

void AudioDecoder::Stream::open(const AVInputFormat* format) {
    const int status = openInput(format);
    if (status < 0) {
        fail(status, DecoderError::cannotOpen);
    }
    openCodec();
}

int AudioDecoder::Stream::openInput(const AVInputFormat* format) {
    input_.reset();
    AVFormatContext* context = av_.avformat_alloc_context();
    if (!context) {
        throw std::bad_alloc();
    }
    context->pb = io_.reopen();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->probesize = probeSize;
    context->max_analyze_duration = analyzeDurationMicroseconds;
    context->io_open = refuseNestedOpen;
    try {
        context->format_whitelist = duplicate(formatWhitelist);
        context->codec_whitelist = duplicate(codecWhitelist);
        context->protocol_whitelist = duplicate("");
    } catch (...) {
        av_.avformat_free_context(context);
        throw;
    }
    // On failure avformat_open_input frees the context itself.
    const int status = av_.avformat_open_input(&context, nullptr, format, nullptr);
    if (status >= 0) {
        input_.reset(context);
        dataStart_ = av_.avio_seek(context->pb, 0, SEEK_CUR); // avio_tell, inline in FFmpeg's header
    }
    return status;
}

void AudioDecoder::Stream::openCodec() {
    bool incomplete = input_->nb_streams == 0;
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const AVCodecParameters& parameters = *input_->streams[i]->codecpar;
        incomplete = incomplete || (parameters.codec_type == AVMEDIA_TYPE_AUDIO &&
                                    (parameters.sample_rate <= 0 || parameters.ch_layout.nb_channels <= 0));
    }
    if (incomplete) {
        const int status = av_.avformat_find_stream_info(input_.get(), nullptr);
        if (status < 0) {
            fail(status, DecoderError::cannotOpen);
        }
    }
    io_.rethrowError();

    const AVCodec* decoder = nullptr;
    const int index = av_.av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0) {
        fail(index, DecoderError::cannotOpen);
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        input_->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    stream_ = input_->streams[index];
    streamIndex_ = index;

    startCodec(decoder);
    sampleRate_ = codec_->sample_rate;
    channels_ = codec_->ch_layout.nb_channels;
    if (!PCMFormat{double(sampleRate_), channels_}.isSupported()) {
        throw DecoderError::unsupportedFormat();
    }
    pending_.resize(std::size_t(channels_));
}

void AudioDecoder::Stream::startCodec(const AVCodec* decoder) {
    codec_.reset(av_.avcodec_alloc_context3(decoder));
    if (!codec_) {
        throw std::bad_alloc();
    }
    int status = av_.avcodec_parameters_to_context(codec_.get(), stream_->codecpar);
    if (status < 0) {
        fail(status, DecoderError::cannotOpen);
    }
    // The time base lets libavcodec trim the priming and padding the container signals (MP3 LAME
    // header, MP4 edit list): gapless playback depends on it.
    codec_->pkt_timebase = stream_->time_base;
    AVDictionary* options = nullptr;
    av_.av_dict_set(&options, "codec_whitelist", codecWhitelist, 0);
    status = av_.avcodec_open2(codec_.get(), decoder, &options);
    av_.av_dict_free(&options);
    if (status < 0) {
        fail(status, DecoderError::cannotOpen);
    }
}

void AudioDecoder::Stream::reopenInput() {
    // The stream goes with the input: a reopening that failed leaves neither.
    const int index = streamIndex_;
    stream_ = nullptr;
    const int status = openInput(reopenOnSeek_);
    if (status < 0) {
        fail(status, DecoderError::seekFailed);
    }
    if (unsigned(index) >= input_->nb_streams) {
        input_.reset();
        throw DecoderError::seekFailed(AVERROR_STREAM_NOT_FOUND);
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        input_->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    stream_ = input_->streams[index];
}

void AudioDecoder::Stream::describe() {
    const AVRational samples{1, sampleRate_};
    if (stream_->start_time != AV_NOPTS_VALUE) {
        origin_ = av_.av_rescale_q(stream_->start_time, stream_->time_base, samples);
    }
    std::int64_t length = 0;
    if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0) {
        length = av_.av_rescale_q(stream_->duration, stream_->time_base, samples);
    } else if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0) {
        length = av_.av_rescale_q(input_->duration, AV_TIME_BASE_Q, samples);
    }
    if (std::strcmp(input_->iformat->name, "mp3") == 0) {
        // libavformat counts the whole frames, priming and padding included.
        if (const auto gapless = Mp3GaplessInfo::read(io_.source())) {
            length = saturatingSubtract(length, gapless->delay + gapless->padding);
        }
    }
    const int blockAlign = stream_->codecpar->block_align;
    if (isPCM(codec_->codec_id) && blockAlign > 0) {
        // Linear PCM needs no index: its length follows from the bytes after the header. CAF leaves
        // it out, and a WAV written as a stream announces more data than the file holds.
        const std::int64_t fromBytes =
            std::max<std::int64_t>(io_.source().length() - dataStart_, 0) / blockAlign;
        length = length > 0 ? std::min(length, fromBytes) : fromBytes;
    }
    if (std::strcmp(input_->iformat->name, "ogg") == 0 && codec_->codec_id == AV_CODEC_ID_OPUS) {
        // libavformat counts the pre-skip that the decoder drops from the start.
        length = saturatingSubtract(length, stream_->codecpar->initial_padding);
    }
    if (isDSD(codec_->codec_id) && length <= 0) {
        length = dsdLengthFrames(io_.source(), channels_).value_or(0);
    }
    if (length > longestLength) {
        length = 0; // unknown: no file holds years of audio, only a hostile header says so
    }
    // Also the padding of a DSF file's last block, should libavformat deliver it.
    if ((std::strncmp(input_->iformat->name, "mov,", 4) == 0 || isDSD(codec_->codec_id)) && length > 0) {
        lengthLimit_ = length;
    }
    if (std::strcmp(input_->iformat->name, "ogg") == 0) {
        reopenOnSeek_ = input_->iformat;
    }
    preroll_ = isLossless(codec_->codec_id) ? 0 : std::max<std::int64_t>(4096, sampleRate_ / 10);
    if (const AVIndexEntry* first = av_.avformat_index_get_entry(stream_, 0)) {
        firstTimestamp_ = std::min<std::int64_t>(first->timestamp, 0);
    }

    info.sampleRate = sampleRate_;
    info.channels = channels_;
    info.bitDepth = bitDepthFor(*codec_, *stream_->codecpar);
    info.lengthFrames = std::max<std::int64_t>(length, 0);
    info.formatID = formatIDFor(codec_->codec_id);
}

AudioFileMetadata AudioDecoder::Stream::metadata() const {
    if (!input_) {
        return {}; // an Ogg file that could not be opened again to seek
    }
    // Most containers keep their tags on the file, Ogg-like ones on the audio stream.
    auto tag = [this](const char* key) -> std::string {
        const AVDictionaryEntry* entry = av_.av_dict_get(input_->metadata, key, nullptr, 0);
        if (!entry) {
            entry = av_.av_dict_get(stream_->metadata, key, nullptr, 0);
        }
        return entry ? entry->value : "";
    };
    AudioFileMetadata metadata{.title = tag("title"), .artist = tag("artist"), .album = tag("album")};
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const AVStream& candidate = *input_->streams[i];
        if ((candidate.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && candidate.attached_pic.size > 0) {
            metadata.pictures.emplace_back(reinterpret_cast<const char*>(candidate.attached_pic.data),
                                           std::size_t(candidate.attached_pic.size));
        }
    }
    metadata.durationMs = std::int64_t(info.duration() * 1000);
    return metadata;
}

void AudioDecoder::Stream::fail(int status, DecoderError (*make)(std::int32_t)) const {
    io_.rethrowError();
    throw make(status);
}

std::int64_t AudioDecoder::Stream::read(PCMBuffer& buffer) {
    if (buffer.channels() != channels_) {
        throw std::invalid_argument("PCM buffer channel count differs from the decoder's");
    }
    if (resumeAt_) {
        seek(*resumeAt_);
    }
    io_.clearError();
    // Frames left over from the last frame decoded go first; the rest is converted straight into the
    // buffer, and what does not fit waits in pending_ for the next read.
    const std::int64_t fromPending = std::min(pendingFrames(), buffer.capacity());
    for (int c = 0; c < channels_; ++c) {
        std::copy_n(pending_[std::size_t(c)].data() + consumed_, fromPending, buffer.channel(c));
    }
    consumed_ += fromPending;
    if (pendingFrames() == 0) {
        for (auto& channel : pending_) {
            channel.clear();
        }
        consumed_ = 0;
    }
    output_ = &buffer;
    filled_ = fromPending;
    try {
        while (filled_ < buffer.capacity() && !drained_) {
            decodeStep();
        }
    } catch (...) {
        output_ = nullptr;
        if (io_.hasError()) {
            resumeAt_ = position_; // what this read decoded is dropped and decoded again
        }
        throw;
    }
    output_ = nullptr;
    buffer.setFrameLength(filled_);
    position_ += filled_;
    return filled_;
}

void AudioDecoder::Stream::decodeStep() {
    int status = av_.avcodec_receive_frame(codec_.get(), frame_.get());
    if (status >= 0) {
        append(*frame_);
        av_.av_frame_unref(frame_.get());
        return;
    }
    if (status == AVERROR_EOF) {
        drained_ = true;
        return;
    }
    // Damaged data costs its own samples only, as a dropout would, and a truncated end ends the file.
    if (status == AVERROR_INVALIDDATA) {
        return;
    }
    if (status != AVERROR(EAGAIN)) {
        fail(status, DecoderError::readFailed);
    }
    if (demuxerEnded_) {
        drained_ = true;
        return;
    }
    status = av_.av_read_frame(input_.get(), packet_.get());
    if (io_.hasError()) {
        // The demuxer may have made a short read of the source into a packet or into the end.
        av_.av_packet_unref(packet_.get());
        io_.rethrowError();
    }
    if (status < 0) {
        if (status != AVERROR_EOF) {
            throw DecoderError::readFailed(status);
        }
        demuxerEnded_ = true;
        av_.avcodec_send_packet(codec_.get(), nullptr); // drains the frames the codec still holds
        return;
    }
    if (packet_->stream_index != stream_->index) {
        av_.av_packet_unref(packet_.get());
        return;
    }
    status = av_.avcodec_send_packet(codec_.get(), packet_.get());
    av_.av_packet_unref(packet_.get());
    if (status < 0 && status != AVERROR_INVALIDDATA) {
        fail(status, DecoderError::readFailed);
    }
}

void AudioDecoder::Stream::append(const AVFrame& frame) {
    if (frame.ch_layout.nb_channels != channels_) {
        throw DecoderError::readFailed(AVERROR_INPUT_CHANGED);
    }
    std::int64_t index = nextIndex_;
    if (!slice_ && frame.pts != AV_NOPTS_VALUE) {
        index = saturatingSubtract(
            av_.av_rescale_q(frame.pts, stream_->time_base, AVRational{1, sampleRate_}), origin_);
    }
    nextIndex_ = saturatingAdd(index, frame.nb_samples);
    const std::int64_t first =
        std::clamp<std::int64_t>(saturatingSubtract(discardUntil_, index), 0, frame.nb_samples);
    const std::int64_t last =
        std::clamp<std::int64_t>(saturatingSubtract(lengthLimit_, index), first, frame.nb_samples);
    if (last <= first) {
        return;
    }
    const std::int64_t direct = output_ ? std::min(last - first, output_->capacity() - filled_) : 0;
    for (int c = 0; c < channels_; ++c) {
        convertChannel(frame, c, int(first), int(direct), output_ ? output_->channel(c) + filled_ : nullptr);
        auto& channel = pending_[std::size_t(c)];
        const std::size_t size = channel.size();
        channel.resize(size + std::size_t(last - first - direct));
        convertChannel(frame, c, int(first + direct), int(last - first - direct), channel.data() + size);
    }
    filled_ += direct;
}

void AudioDecoder::Stream::seek(std::int64_t frame) {
    io_.clearError();
    const std::int64_t target = std::clamp<std::int64_t>(frame, 0, info.lengthFrames);
    resumeAt_.reset();
    try {
        seekTo(target);
    } catch (...) {
        // The source failed, not the file, or the file could not be opened again to seek: the next
        // read tries again.
        if (io_.hasError() || !input_) {
            resumeAt_ = target;
        }
        throw;
    }
    position_ = target;
}

void AudioDecoder::Stream::seekTo(std::int64_t target) {
    // A read interrupted earlier leaves the I/O context failed; the seek must read afresh.
    io_.resetState();
    if (reopenOnSeek_) {
        reopenInput();
    }
    int status = 0;
    if (slice_) {
        status = av_.av_seek_frame(input_.get(), stream_->index, sliceDataStart_, AVSEEK_FLAG_BYTE);
        nextIndex_ = 0;
    } else {
        // The preroll may reach before the first frame: then the seek goes to the first packet, which
        // may lie before the origin (AAC priming in MP4) and carries the container's trim again.
        // libavformat's FLAC search fails for targets in the last frames of a file; starting further
        // back (decoding and dropping the difference) always works, from the very start at worst.
        const std::int64_t start = target - preroll_;
        for (const std::int64_t backoffSeconds : {0, 1, 10, 60, -1}) {
            const std::int64_t from = backoffSeconds < 0 ? std::numeric_limits<std::int64_t>::min() / 2
                                                         : start - backoffSeconds * sampleRate_;
            const std::int64_t timestamp =
                std::max(av_.av_rescale_q(std::max(saturatingAdd(from, origin_),
                                                   std::numeric_limits<std::int64_t>::min() / 2),
                                          AVRational{1, sampleRate_}, stream_->time_base),
                         firstTimestamp_);
            status =
                av_.avformat_seek_file(input_.get(), stream_->index, std::numeric_limits<std::int64_t>::min(),
                                       timestamp, timestamp, 0);
            nextIndex_ = std::max<std::int64_t>(from, 0);
            if (status >= 0 || io_.hasError()) {
                break;
            }
            io_.resetState();
        }
    }
    if (status < 0) {
        fail(status, DecoderError::seekFailed);
    }
    io_.rethrowError();
    if (isDSD(codec_->codec_id)) {
        // The one-bit decoders keep their filter's history through a flush: a fresh one starts as
        // at the start of the file.
        startCodec(codec_->codec);
    } else {
        av_.avcodec_flush_buffers(codec_.get());
    }
    for (auto& channel : pending_) {
        channel.clear();
    }
    consumed_ = 0;
    discardUntil_ = target;
    demuxerEnded_ = false;
    drained_ = false;
}

AudioDecoder::AudioDecoder(std::shared_ptr<ByteSource> source, AudioFileTypeID hint) {
    if (!source) {
        throw std::invalid_argument("AudioDecoder needs a source");
    }
    const auto* slice = dynamic_cast<const FLACSliceSource*>(source.get());
    isSlice_ = slice != nullptr;
    stream_ = std::make_unique<Stream>(std::move(source), hint, slice);
    info_ = stream_->info;
    format_ = PCMFormat{info_.sampleRate, info_.channels};
}

AudioDecoder::~AudioDecoder() = default;

AudioFileMetadata AudioDecoder::metadata() const {
    return stream_ ? stream_->metadata() : AudioFileMetadata{};
}

std::int64_t AudioDecoder::read(PCMBuffer& buffer) {
    if (!stream_) {
        buffer.setFrameLength(0);
        return 0;
    }
    try {
        return stream_->read(buffer);
    } catch (...) {
        buffer.setFrameLength(0);
        throw;
    }
}

void AudioDecoder::seek(std::int64_t frame) {
    if (stream_) {
        stream_->seek(frame);
    }
}

void AudioDecoder::close() {
    stream_.reset();
}

bool AudioDecoder::decodesCodec(std::string_view codec) {
    // The build does not change while the program runs.
    static const bool vorbis = builds({"ogg"}, {AV_CODEC_ID_VORBIS});
    static const bool opus = builds({"ogg"}, {AV_CODEC_ID_OPUS});
    static const bool dsd = builds({"dsf", "iff"}, {AV_CODEC_ID_DSD_LSBF_PLANAR, AV_CODEC_ID_DSD_MSBF});
    const std::string lower = asciiLowercased(codec);
    return (lower == "vorbis" && vorbis) || (lower == "opus" && opus) || (lower.starts_with("dsd") && dsd);
}

bool AudioDecoder::canDecode(std::shared_ptr<ByteSource> source, AudioFileTypeID hint) {
    try {
        AudioDecoder decoder(std::move(source), hint);
        PCMBuffer buffer(decoder.processingFormat(), 4096);
        return decoder.read(buffer) > 0;
    } catch (...) {
        return false;
    }
}

} // namespace lyrelle
