#include "Audio/AudioFileMetadata.hpp"

#include "Audio/AudioDecoder.hpp"
#include "Audio/LocalFileSource.hpp"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <memory>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <unistd.h>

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

// The TagLib reader of the format the file's extension names; none for the formats TagLib does not
// know (CAF, raw AAC). Chosen by name, as the player's decoder is first hinted, rather than by TagLib
// probing the content for each of its formats, which costs more than the reading.
std::unique_ptr<TagLib::File> openTagged(TagLib::FileStream& stream, const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".flac") {
        return std::make_unique<TagLib::FLAC::File>(&stream, TagLib::ID3v2::FrameFactory::instance());
    }
    if (extension == ".mp3") {
        return std::make_unique<TagLib::MPEG::File>(&stream, TagLib::ID3v2::FrameFactory::instance());
    }
    if (extension == ".wav" || extension == ".wave") {
        return std::make_unique<TagLib::RIFF::WAV::File>(&stream);
    }
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc") {
        return std::make_unique<TagLib::RIFF::AIFF::File>(&stream);
    }
    if (extension == ".m4a" || extension == ".mp4") {
        return std::make_unique<TagLib::MP4::File>(&stream);
    }
    return nullptr;
}

std::optional<AudioFileMetadata> decoded(const std::filesystem::path& file) {
    try {
        return AudioDecoder(std::make_shared<LocalFileSource>(file), AudioDecoder::typeHintForFile(file))
            .metadata();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<AudioFileMetadata> AudioFileMetadata::read(const std::filesystem::path& file) {
    try {
        // TagLib would open the file itself without O_CLOEXEC.
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            return std::nullopt;
        }
        TagLib::FileStream stream(descriptor, true);
        if (!stream.isOpen()) {
            ::close(descriptor);
            return std::nullopt;
        }
        const std::unique_ptr<TagLib::File> tagged = openTagged(stream, file);
        if (!tagged || !tagged->isValid()) {
            return decoded(file);
        }
        AudioFileMetadata metadata;
        if (const TagLib::Tag* tag = tagged->tag()) {
            metadata.title = text(tag->title());
            metadata.artist = text(tag->artist());
            metadata.album = text(tag->album());
        }
        metadata.pictures = picturesOf(tagged.get());
        if (const TagLib::AudioProperties* properties = tagged->audioProperties()) {
            metadata.durationMs = properties->lengthInMilliseconds();
        }
        if (metadata.durationMs <= 0) {
            // A file TagLib cannot time may still play: the decoder tells.
            const auto fallback = decoded(file);
            if (!fallback) {
                return std::nullopt;
            }
            metadata.durationMs = fallback->durationMs;
        }
        return metadata;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lyrelle
