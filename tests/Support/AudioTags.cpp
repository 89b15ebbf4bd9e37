/*
 * Puts test tags and cover pictures into an existing audio file through TagLib, with the file
 * extension choosing the container class. MP3, WAV and AIFF share the ID3v2 path, which builds
 * frames by hand, while FLAC and MP4 take their texts through TagLib's generic setters and store
 * pictures in their own formats. Changes are made on the opened file object and reach the disk
 * only in the final save, which each branch must call.
 */
#include "Support/AudioTags.hpp"

#include <stdexcept>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace lyrelle::test {
namespace {

// The size is passed explicitly because image data may contain zero bytes, which would end a C
// string early.
TagLib::ByteVector bytes(const std::string& data) {
    return {data.data(), static_cast<unsigned int>(data.size())};
}

TagLib::String text(const std::string& value) {
    return {value, TagLib::String::UTF8};
}

// An empty text frame is kept as written: TagLib's setters would drop it.
void setFrame(TagLib::ID3v2::Tag& tag, const char* id, const std::optional<std::string>& value) {
    if (!value) {
        return;
    }
    // Old frames go first, so the id ends up with one frame instead of a second beside it. An
    // absent value has returned by now and leaves the existing frame alone.
    tag.removeFrames(id);
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(text(*value));
    tag.addFrame(frame); // the tag owns it
}

void writeID3v2(TagLib::ID3v2::Tag& tag, const AudioTags& tags) {
    setFrame(tag, "TIT2", tags.title);
    setFrame(tag, "TPE1", tags.artist);
    setFrame(tag, "TALB", tags.album);
    // Runs even when no pictures are given, so an empty list strips the covers.
    tag.removeFrames("APIC");
    for (const std::string& picture : tags.pictures) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
        frame->setMimeType("image/png");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(bytes(picture));
        tag.addFrame(frame);
    }
}

void writeCommon(TagLib::Tag& tag, const AudioTags& tags) {
    if (tags.title) {
        tag.setTitle(text(*tags.title));
    }
    if (tags.artist) {
        tag.setArtist(text(*tags.artist));
    }
    if (tags.album) {
        tag.setAlbum(text(*tags.album));
    }
}

template <class File> void save(File& file, const std::filesystem::path& path) {
    // TagLib reports failure by its return value; throwing stops a test from going on with an
    // untagged fixture.
    if (!file.save()) {
        throw std::runtime_error("TagLib cannot save " + path.string());
    }
}

} // namespace

void writeAudioTags(const std::filesystem::path& file, const AudioTags& tags) {
    // Includes the dot and is compared case-sensitively: "a.flac" matches, while "a.FLAC" ends in
    // invalid_argument before any file is opened.
    const std::string extension = file.extension().string();
    if (extension == ".flac") {
        TagLib::FLAC::File flac(file.c_str());
        // Passing true creates the comment when the file has none, so the dereference has an
        // object to work on.
        writeCommon(*flac.xiphComment(true), tags);
        flac.removePictures();
        for (const std::string& picture : tags.pictures) {
            auto* block = new TagLib::FLAC::Picture();
            block->setMimeType("image/png");
            block->setType(TagLib::FLAC::Picture::FrontCover);
            block->setData(bytes(picture));
            flac.addPicture(block); // the file owns it
        }
        save(flac, file);
    } else if (extension == ".mp3") {
        TagLib::MPEG::File mpeg(file.c_str());
        writeID3v2(*mpeg.ID3v2Tag(true), tags);
        save(mpeg, file);
    } else if (extension == ".wav") {
        TagLib::RIFF::WAV::File wav(file.c_str());
        writeID3v2(*wav.ID3v2Tag(), tags);
        save(wav, file);
    } else if (extension == ".aiff") {
        TagLib::RIFF::AIFF::File aiff(file.c_str());
        writeID3v2(*aiff.tag(), tags);
        save(aiff, file);
    } else if (extension == ".m4a" || extension == ".mp4") {
        TagLib::MP4::File mp4(file.c_str());
        writeCommon(*mp4.tag(), tags);
        TagLib::MP4::CoverArtList covers;
        for (const std::string& picture : tags.pictures) {
            covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, bytes(picture)));
        }
        // The whole list is stored under one key, so it replaces earlier covers where appending
        // would keep them.
        mp4.tag()->setItem("covr", covers);
        save(mp4, file);
    } else {
        throw std::invalid_argument("no tags for " + file.string());
    }
}

} // namespace lyrelle::test
