#include "Audio/AudioFileMetadata.hpp"

#include "Audio/AudioDecoder.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Base/FileDescriptor.hpp"

#include <fcntl.h>
#include <memory>
#include <taglib/aifffile.h>
#include <taglib/aiffproperties.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacproperties.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <taglib/wavproperties.h>

namespace lyrelle {
namespace {

std::string text(const TagLib::String& value) {
    return value.to8Bit(true);
}

std::string bytes(const TagLib::ByteVector& data) {
    return {data.data(), data.size()};
}

void addPictures(const TagLib::ID3v2::Tag* tag, std::vector<std::string>& pictures) {
    if (!tag) {
        return;
    }
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            pictures.push_back(bytes(picture->picture()));
        }
    }
}

// TagLib has no common interface for pictures: each format keeps them its own way.
std::vector<std::string> picturesOf(TagLib::File* file) {
    std::vector<std::string> pictures;
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        for (const TagLib::FLAC::Picture* picture : flac->pictureList()) {
            pictures.push_back(bytes(picture->data()));
        }
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        addPictures(mpeg->ID3v2Tag(), pictures);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (const TagLib::MP4::Tag* tag = mp4->tag(); tag && tag->contains("covr")) {
            for (const TagLib::MP4::CoverArt& cover : tag->item("covr").toCoverArtList()) {
                pictures.push_back(bytes(cover.data()));
            }
        }
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        addPictures(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr, pictures);
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        addPictures(aiff->hasID3v2Tag() ? aiff->tag() : nullptr, pictures);
    }
    return pictures;
}

// The TagLib reader of the format the decoder is hinted at for the file; none for the formats TagLib
// does not know (CAF, raw AAC). Chosen by name rather than by TagLib probing the content for each of
// its formats, which costs more than the reading.
std::unique_ptr<TagLib::File> openTagged(TagLib::FileStream& stream, AudioFileTypeID type) {
    switch (type) {
    case audioFileType::flac:
        return std::make_unique<TagLib::FLAC::File>(&stream, TagLib::ID3v2::FrameFactory::instance());
    case audioFileType::mp3:
        return std::make_unique<TagLib::MPEG::File>(&stream, TagLib::ID3v2::FrameFactory::instance());
    case audioFileType::wave:
        return std::make_unique<TagLib::RIFF::WAV::File>(&stream);
    case audioFileType::aiff:
    case audioFileType::aifc:
        return std::make_unique<TagLib::RIFF::AIFF::File>(&stream);
    case audioFileType::m4a:
        return std::make_unique<TagLib::MP4::File>(&stream);
    default:
        return nullptr;
    }
}

// The duration in whole milliseconds, truncated, from the sample frames TagLib counts (FLAC, WAV,
// AIFF); 0 when it counts none. Its own millisecond lengths are rounded.
std::int64_t countedMs(const TagLib::AudioProperties* properties) {
    std::uint64_t frames = 0;
    if (const auto* flac = dynamic_cast<const TagLib::FLAC::Properties*>(properties)) {
        frames = flac->sampleFrames();
    } else if (const auto* wav = dynamic_cast<const TagLib::RIFF::WAV::Properties*>(properties)) {
        frames = wav->sampleFrames();
    } else if (const auto* aiff = dynamic_cast<const TagLib::RIFF::AIFF::Properties*>(properties)) {
        frames = aiff->sampleFrames();
    }
    if (frames == 0 || properties->sampleRate() <= 0) {
        return 0;
    }
    return std::int64_t(frames * 1000 / std::uint64_t(properties->sampleRate()));
}

std::optional<AudioFileMetadata> decoded(const std::filesystem::path& file, AudioFileTypeID type) {
    try {
        return AudioDecoder(std::make_shared<LocalFileSource>(file), type).metadata();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<AudioFileMetadata> AudioFileMetadata::read(const std::filesystem::path& file) {
    try {
        // TagLib would open the file itself without O_CLOEXEC.
        FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!descriptor) {
            return std::nullopt;
        }
        TagLib::FileStream stream(descriptor.get(), true);
        if (!stream.isOpen()) {
            return std::nullopt;
        }
        descriptor.release(); // the stream closes it now
        const AudioFileTypeID type = AudioDecoder::typeHintForFile(file);
        const std::unique_ptr<TagLib::File> tagged = openTagged(stream, type);
        if (!tagged || !tagged->isValid()) {
            return decoded(file, type);
        }
        AudioFileMetadata metadata;
        if (const TagLib::Tag* tag = tagged->tag()) {
            metadata.title = text(tag->title());
            metadata.artist = text(tag->artist());
            metadata.album = text(tag->album());
        }
        metadata.pictures = picturesOf(tagged.get());
        const TagLib::AudioProperties* properties = tagged->audioProperties();
        metadata.durationMs = properties ? countedMs(properties) : 0;
        if (metadata.durationMs > 0) {
            return metadata;
        }
        // TagLib estimates the other formats' lengths and rounds them, and cannot time some files that
        // still play: the decoder tells, truncated.
        if (const auto fallback = decoded(file, type); fallback && fallback->durationMs > 0) {
            metadata.durationMs = fallback->durationMs;
        } else if (properties && properties->lengthInMilliseconds() > 0) {
            metadata.durationMs = properties->lengthInMilliseconds();
        } else if (!fallback) {
            return std::nullopt;
        }
        return metadata;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lyrelle
