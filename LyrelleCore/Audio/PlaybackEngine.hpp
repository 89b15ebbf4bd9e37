#pragma once

#include "Audio/AudioFileType.hpp"
#include "Audio/ByteSource.hpp"
#include "Audio/EngineSettings.hpp"
#include "Audio/EngineStatus.hpp"
#include "Base/ChangeStream.hpp"

#include <memory>
#include <string>

namespace lyrelle {

// What the playback controller asks of the audio engine: two decks, the active one heard and
// reported, the idle one holding the track that follows. Every load carries a token that the
// engine's status and events repeat, so the caller can tell its loads apart.
//
// Threading: every member may be called from any thread and returns at once. Events arrive on the
// engine's own threads through the subscription.
class PlaybackEngine {
public:
    virtual ~PlaybackEngine() = default;

    // Each subscriber keeps the newest undelivered events.
    virtual ChangeStream<EngineEvent>::Subscription events() = 0;
    // Loads a track into the active deck; `ready` or `failed` with the token follows.
    virtual void load(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID typeHint,
                      float gainDB, double startAt, bool autoplay) = 0;
    // Prepares the track that follows on the idle deck. While a transition runs the engine refuses
    // and cancels the source.
    virtual void prepareNext(const std::string& token, std::shared_ptr<ByteSource> source,
                             AudioFileTypeID typeHint, float gainDB) = 0;
    // Drops the idle deck's track, unless a transition is running.
    virtual void cancelNext() = 0;
    // Drops the idle deck's track even when it is starting: an armed gapless start or a running
    // crossfade is undone, and the current track plays on at full volume to its end.
    virtual void dropNext() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(double seconds) = 0;
    virtual EngineStatus status() = 0;
    virtual double outputSampleRate() const = 0;
    virtual void apply(const EngineSettings& settings) = 0;
};

} // namespace lyrelle
