/*
 * Checks which copy of a track the library session plays: an opened file, the downloaded file, the
 * cached original, the cached rendition or a stream, and with what gain. The fixture opens a
 * session on the server double; the cases put files on disk, switch the forced offline state,
 * resolve the track and compare the result, errors included. Later tests read whole streams and
 * look at the requests the server received. Sources are watched through weak pointers, because a
 * stream's thread uses the client and has to end before the world is torn down.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/PlaybackError.hpp"
#include "Audio/SourceError.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/APIError.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Session/SessionWorld.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/Eventually.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FixtureFormat;

// What a track has on this computer.
struct Copies {
    // With `present` or `missing` the track is a file opened from disk; `missing` gives it the
    // path but writes no file.
    enum class External { none, present, missing };
    External external = External::none;
    bool downloaded = false; // a done row with a path
    bool fileThere = false;  // its file in the library folder
    bool originalCached = false;
    bool originalPartial = false; // its bytes without the done marker
    bool renditionCached = false;
};

// What resolution gives, as text: the kind, " rendition" for one, and the gain; or the error.
std::string outcome(SourceKind kind, bool isRendition, float gainDB) {
    // Two fixed decimals keep float noise out of the comparison: 5.7206 becomes "5.72" and 0
    // becomes "0.00".
    std::ostringstream text;
    // The function needs its qualified name, since the local `text` hides it.
    text << lyrelle::text(kind) << (isRendition ? " rendition" : "") << " gain " << std::fixed
         << std::setprecision(2) << gainDB;
    return text.str();
}
// The table test tells a found copy from an error by the word " gain ", so no description it
// expects may contain that.
std::string outcome(const Error& error) {
    return error.description();
}

// Every catalogue track has the asset "a1" (whose stored loudness asks for +5.72 dB) unless a case
// says otherwise.
constexpr float storedGain = 5.7206f;

// The world is a base class, so its members are still alive while this class's destructor body
// runs. That lets the destructor wait for the sources before the client goes.
class SourceResolutionTest : public ::testing::Test, protected test::SessionWorld {
protected:
    // These figures lead to storedGain: raising -20 to -14 would take 6 dB, but a peak of 0.5 lies
    // 6.0206 dB below full scale, and keeping it at -0.3 dB leaves only 5.7206.
    SourceResolutionTest() {
        open();
        session->store().setLoudness("a1", -20, 0.5);
    }

    // Every stream's fetch thread ends before the client it uses goes.
    ~SourceResolutionTest() override {
        // All sources are cancelled before the first wait, so that their threads wind down side by
        // side. The locked pointer lives only inside the `if`; held longer, it would itself
        // prevent the expiry waited for below.
        for (const auto& weak : made) {
            if (const auto source = weak.lock()) {
                source->cancel();
            }
        }
        for (const auto& weak : made) {
            EXPECT_TRUE(test::eventually([&] { return weak.expired(); }, test::realTimeLimit));
        }
    }

    // resolveSource, keeping track of the source.
    ResolvedSource resolveKept(const Track& track, bool withGain) {
        // When resolution throws, nothing is recorded, as there is no source to wait for.
        ResolvedSource resolved = session->resolveSource(track, withGain);
        made.push_back(resolved.source);
        return resolved;
    }

    // Makes the track's files as `copies` says and returns the track as the store would give it.
    Track prepare(Track track, const Copies& copies) {
        // The path is built from the short id before the id is replaced: "e1" gives
        // Opened/e1.flac, and the id becomes "file:" followed by that full path.
        if (copies.external != Copies::External::none) {
            const fs::path file = base / "Opened" / (track.id + ".flac");
            track.id = "file:" + file.string();
            track.externalFileURL = file;
            if (copies.external == Copies::External::present) {
                writeFile(file, "fLaC");
            }
        }
        // Only the returned value is marked as downloaded; no row is written to the store. Without
        // `fileThere` the path leads nowhere, which stands for a download whose file has gone.
        if (copies.downloaded) {
            track.downloadState = DownloadState::done;
            track.localRelativePath = "Ann/Blue/" + track.id + ".flac";
            if (copies.fileThere) {
                writeFile(session->storage().root() / *track.localRelativePath, "original");
            }
        }
        const fs::path cache = session->storage().streamCacheDirectory();
        // Cache names join the track id and the asset, as in "c1.a1.audio". A track without an
        // asset has "na" in that place, so the rendition of "x2" is "x2.compat-na.audio".
        const std::string asset = track.assetID.value_or("na");
        // The empty ".done" file is what makes the bytes count as a whole copy; the partial case
        // below leaves it out.
        if (copies.originalCached) {
            writeFile(cache / (track.id + "." + asset + ".audio"), "cached original");
            writeFile(cache / (track.id + "." + asset + ".done"), "");
        }
        if (copies.originalPartial) {
            writeFile(cache / (track.id + "." + asset + ".audio"), "half an original");
        }
        if (copies.renditionCached) {
            writeFile(cache / (track.id + ".compat-" + asset + ".audio"), "cached rendition");
            writeFile(cache / (track.id + ".compat-" + asset + ".done"), "");
        }
        return track;
    }

    // The source is cancelled at once, as only the choice matters here and a stream could go on
    // fetching. Exceptions other than the two caught reach the test.
    std::string resolve(const Track& track, bool withGain = true) {
        try {
            const ResolvedSource resolved = resolveKept(track, withGain);
            resolved.source->cancel();
            return outcome(resolved.kind, resolved.isRendition, resolved.gainDB);
        } catch (const PlaybackError& error) {
            return outcome(error);
        } catch (const SourceError& error) {
            return outcome(error);
        }
    }

    // Both sizes are above zero because a track whose needed size is 0 or absent resolves to
    // noFile. Cases that want this change the sizes with `sized`.
    static Track track(std::string id, std::string codec = "flac") {
        return Track{.id = std::move(id),
                     .codec = std::move(codec),
                     .assetID = "a1",
                     .sizeBytes = 1000,
                     .compatSizeBytes = 500};
    }

    // Weak, so that the list does not itself keep a source alive.
    std::vector<std::weak_ptr<ByteSource>> made;
};

// Offline, isAvailableOffline must answer exactly whether resolution finds a copy.
TEST_F(SourceResolutionTest, PicksTheBestCopyAndAgreesWithTheOfflineTest) {
    using External = Copies::External;
    // Both helpers take the track by value and return the changed copy, so that a row of the table
    // can be one expression.
    const auto noAsset = [](Track t) {
        t.assetID.reset();
        return t;
    };
    const auto sized = [](Track t, std::int64_t size, std::optional<std::int64_t> compat) {
        t.sizeBytes = size;
        t.compatSizeBytes = compat;
        return t;
    };
    const std::string notAvailableOffline = outcome(PlaybackError::notAvailableOffline());
    const std::string noFile = outcome(PlaybackError::noFile());
    const std::string folderMissing = outcome(PlaybackError::libraryFolderMissing());
    const std::string originalStreamed = outcome(SourceKind::stream, false, storedGain);
    // A rendition is expected at gain 0 although "a1" has a stored loudness, since that belongs to
    // the original.
    const std::string renditionStreamed = outcome(SourceKind::stream, true, 0);
    const std::string renditionCached = outcome(SourceKind::cache, true, 0);
    // The cases share one session and its folders, so each has its own track id; with a repeated
    // id, one case would find the files of another.
    const struct {
        const char* name;
        Track track;
        Copies copies;
        bool online;
        std::string expected;
    } cases[] = {
        {"a file opened from disk",
         track("e1"),
         {.external = External::present},
         false,
         outcome(SourceKind::file, false, 0)},
        {"a file opened from disk, gone",
         track("e2"),
         {.external = External::missing},
         false,
         outcome(SourceError::io(ENOENT))},
        {"a downloaded FLAC offline",
         track("d1"),
         {.downloaded = true, .fileThere = true},
         false,
         outcome(SourceKind::local, false, storedGain)},
        {"a downloaded FLAC whose file is gone, offline",
         track("d2"),
         {.downloaded = true},
         false,
         folderMissing},
        {"a downloaded FLAC whose file is gone, online",
         track("d3"),
         {.downloaded = true},
         true,
         originalStreamed},
        {"the original cached, offline",
         track("c1"),
         {.originalCached = true},
         false,
         outcome(SourceKind::cache, false, storedGain)},
        {"an original cached without its done marker",
         track("c2"),
         {.originalPartial = true},
         false,
         notAvailableOffline},
        {"only a rendition cached for a FLAC",
         track("c3"),
         {.renditionCached = true},
         false,
         notAvailableOffline},
        {"nothing here, online", track("s1"), {}, true, originalStreamed},
        {"no asset", noAsset(track("n1")), {}, true, noFile},
        {"no asset, offline", noAsset(track("n2")), {}, false, noFile},
        {"size 0", sized(track("n3"), 0, 500), {.originalCached = true}, false, noFile},
        {"a downloaded Opus online plays its file",
         track("o1", "opus"),
         {.downloaded = true, .fileThere = true},
         true,
         outcome(SourceKind::local, false, storedGain)},
        {"a downloaded Opus with the rendition cached, offline",
         track("o2", "Opus"),
         {.downloaded = true, .fileThere = true, .renditionCached = true},
         false,
         outcome(SourceKind::local, false, storedGain)},
        {"a downloaded DSD64 offline",
         track("o3", "DSD64"),
         {.downloaded = true, .fileThere = true},
         false,
         outcome(SourceKind::local, false, storedGain)},
        {"a downloaded Vorbis whose file is gone, offline",
         track("o4", "vorbis"),
         {.downloaded = true},
         false,
         folderMissing},
        {"an Opus not downloaded, online",
         track("o5", "opus"),
         {.originalCached = true},
         true,
         renditionStreamed},
        {"an Opus not downloaded, its original cached, offline",
         track("o6", "opus"),
         {.originalCached = true},
         false,
         notAvailableOffline},
        {"DSD128 without an asset, online", noAsset(track("x1", "DSD128")), {}, true, renditionStreamed},
        {"DSD64 without an asset, its rendition cached",
         noAsset(track("x2", "dsd64")),
         {.renditionCached = true},
         false,
         renditionCached},
        {"DSD64 without a rendition size",
         sized(track("x3", "dsd64"), 1000, std::nullopt),
         {.renditionCached = true},
         true,
         noFile},
        {"Opus with a rendition size of 0", sized(track("x4", "opus"), 1000, 0), {}, true, noFile},
    };
    // The rows fix the order of choice. A downloaded file that exists wins, online too. Failing
    // that, a FLAC can use its cached original or a stream but not a rendition, while an Opus or
    // DSD track uses the rendition and ignores a cached original. A missing asset is reported
    // before being offline is: "n2" gives noFile, not notAvailableOffline.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Track resolved = prepare(c.track, c.copies);
        connectivity.setForcedOffline(!c.online);

        EXPECT_EQ(resolve(resolved), c.expected);
        // Online, a stream that resolves says nothing about copies on this computer, so the two
        // answers are compared only offline.
        if (!c.online) {
            EXPECT_EQ(session->isAvailableOffline(resolved), c.expected.find(" gain ") != std::string::npos);
        }
    }
}

// A downloaded Ogg or DSD original plays from its own file, online and offline: the decoder opens
// it with the hint the catalogue gives. A build that cannot decode the codec plays the rendition
// instead, and offline the original does not count.
TEST_F(SourceResolutionTest, DownloadedOggAndDSDOriginalsPlayFromTheirFileWhenTheDecoderReadsThem) {
    const struct {
        const char* id;
        const char* codec;
        const char* container;
        FixtureFormat format;
        int rate;
    } rows[] = {
        {"opus", "opus", "ogg", FixtureFormat::opus, 48000},
        {"vorbis", "vorbis", "ogg", FixtureFormat::vorbis, 44100},
        {"dsf", "DSD64", "dsf", FixtureFormat::dsf, 352800},
        {"dff", "dsd_msbf", "dff", FixtureFormat::dff, 352800},
    };
    std::vector<Track> downloaded;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Half a second of sound: the Opus row has 48000 / 2 = 24000 frames, and the decoder must
        // report that same length below.
        const auto& fixture =
            test::sharedAudioFixture({row.format, row.rate, 2, row.rate / 2, test::FixtureSignal::sine});
        Track t = track(row.id, row.codec);
        t.container = row.container;
        t.downloadState = DownloadState::done;
        t.localRelativePath = "Ann/Blue/" + std::string(row.id) + fixture.path.extension().string();
        const fs::path file = session->storage().root() / *t.localRelativePath;
        // copy_file creates no folders, so the parents have to exist first.
        fs::create_directories(file.parent_path());
        fs::copy_file(fixture.path, file);
        // Kept for the second half, where the same files are still in the library folder.
        downloaded.push_back(t);

        for (const bool online : {true, false}) {
            connectivity.setForcedOffline(!online);
            const ResolvedSource resolved = resolveKept(t, true);
            EXPECT_EQ(outcome(resolved.kind, resolved.isRendition, resolved.gainDB),
                      outcome(SourceKind::local, false, storedGain));
            AudioDecoder decoder(resolved.source, resolved.typeHint);
            EXPECT_EQ(decoder.info().lengthFrames, row.rate / 2);
        }
        // The loop's last round was offline, so this question is asked in that state.
        EXPECT_TRUE(session->isAvailableOffline(t));
    }

    // The options are handed over in `open`, so a changed one needs a new session. The old session
    // is closed and dropped first, because `open` assigns the member only once the new one exists,
    // and until then both would be alive on the same account folder.
    session->close();
    session.reset();
    options.decodesCodec = [](std::string_view) { return false; };
    open();
    for (const Track& t : downloaded) {
        SCOPED_TRACE(t.id);
        connectivity.setForcedOffline(false);
        // The track is still marked done and its file is in place, but with no decoder for it the
        // session turns to the rendition, whose gain is 0.
        EXPECT_EQ(resolve(t), outcome(SourceKind::stream, true, 0));
        connectivity.setForcedOffline(true);
        // The error is this one and not libraryFolderMissing, which a decodable original gets when
        // its file is gone.
        EXPECT_EQ(resolve(t), outcome(PlaybackError::notAvailableOffline()));
        EXPECT_FALSE(session->isAvailableOffline(t));
    }
}

TEST_F(SourceResolutionTest, TheGainComesFromTheStoredLoudnessOfTheOriginal) {
    // The expected values fit the smaller of -14 minus the loudness and -0.3 minus the peak in dB,
    // kept between -15 and 12. For "g6" that is min(-4, -0.3) = -4, and for "g5" min(0, -0.3) =
    // -0.3. A peak of 0 sets no limit, so "g2" goes from 16 down to 12. "g4" has min(-19, -1.88),
    // which is raised to -15.
    const struct {
        const char* asset;
        std::optional<std::pair<double, double>> stored;
        bool asked;
        float expected;
    } rows[] = {
        {"g1", std::pair{-20.0, 0.5}, true, 5.7206f},
        {"g2", std::pair{-30.0, 0.0}, true, 12.0f},
        {"g3", std::pair{5.0, 0.0}, true, -15.0f},
        {"g4", std::pair{5.0, 1.2}, true, -15.0f},
        {"g5", std::pair{-14.0, 1.0}, true, -0.3f},
        {"g6", std::pair{-10.0, 1.0}, true, -4.0f},
        {"g7", std::nullopt, true, 0.0f},
        {"g8", std::pair{-20.0, 0.5}, false, 0.0f},
    };
    // Offline and with the file in place, no stream is opened, so these sources need not be kept
    // for the destructor to wait on.
    connectivity.setForcedOffline(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asset);
        // Each row has its own asset, so that "g7" really has no stored loudness; "g8" has one but
        // does not ask for the gain.
        Track t = track(std::string("t-") + row.asset);
        t.assetID = row.asset;
        if (row.stored) {
            session->store().setLoudness(row.asset, row.stored->first, row.stored->second);
        }
        const ResolvedSource resolved =
            session->resolveSource(prepare(t, {.downloaded = true, .fileThere = true}), row.asked);
        EXPECT_EQ(resolved.kind, SourceKind::local);
        EXPECT_NEAR(resolved.gainDB, row.expected, 1e-3);
    }
}

// The original is asked for with its entity tag, fills the cache and then plays from it; the
// rendition is asked for with "v=compat" and no entity tag.
TEST_F(SourceResolutionTest, StreamsAskForTheOriginalOrTheRenditionAndFillTheCache) {
    const std::string bytes(300'000, 'x');
    // This file exists only to be hashed. The fetched bytes are verified before the copy is marked
    // done, so the track's sha256 has to match what the route serves.
    writeFile(base / "reference", bytes);
    const std::string sha = StorageManager::sha256Hex(base / "reference");
    test::StreamRoute route(server, "/api/v1/stream/", "t1", bytes, "\"a1\"");
    // A read may give fewer bytes than asked for, so this goes on until the length is reached.
    // After an early end the rest of the string stays zero bytes, and the comparison with the 'x'
    // bytes fails.
    const auto readAll = [](ByteSource& source) {
        std::string read(std::size_t(source.length()), '\0');
        std::int64_t done = 0;
        while (done < source.length()) {
            const auto got = source.read(done, reinterpret_cast<std::uint8_t*>(read.data()) + done,
                                         source.length() - done);
            if (got <= 0) {
                break;
            }
            done += got;
        }
        return read;
    };

    Track original = track("t1");
    original.sizeBytes = std::int64_t(bytes.size());
    original.sha256 = sha;
    ResolvedSource streamed = resolveKept(original, false);
    EXPECT_EQ(streamed.kind, SourceKind::stream);
    EXPECT_EQ(readAll(*streamed.source), bytes);
    // Verified, then marked done: a complete copy in the cache.
    EXPECT_TRUE(test::eventually([&] { return session->isAvailableOffline(original); }, 20s));
    streamed.source->cancel();
    auto requests = server.requestsTo(route.path());
    // Reading to the end and filling the cache took a single request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requests[0].header("If-Range"), "\"a1\"");
    EXPECT_EQ(requests[0].header("Cookie"), "lyrelle_session=tok-1");

    // Being offline rules out a stream, so the result can only be the copy just cached.
    connectivity.setForcedOffline(true);
    EXPECT_EQ(session->resolveSource(original, false).kind, SourceKind::cache);
    connectivity.setForcedOffline(false);

    // Cleared so that the first request examined below belongs to the rendition.
    server.clearRequests();
    // The id is the same, but the original cached above must not serve an Opus track. The route
    // gives the same bytes for both forms, hence the same size.
    Track opus = track("t1", "opus");
    opus.compatSizeBytes = std::int64_t(bytes.size());
    ResolvedSource rendition = resolveKept(opus, false);
    EXPECT_TRUE(rendition.isRendition);
    EXPECT_EQ(rendition.typeHint, audioFileType::m4a);
    EXPECT_EQ(readAll(*rendition.source), bytes);
    rendition.source->cancel();
    requests = server.requestsTo(route.path());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].query, "v=compat");
    EXPECT_EQ(requests[0].header("If-Range"), std::nullopt);
}

TEST_F(SourceResolutionTest, AStreamThatCannotReachTheServerMarksItUnreachable) {
    server.on("GET", "/api/v1/stream/*", test::Answer::empty(503));
    auto states = connectivity.states();
    // The first value is the state at the time of subscribing. Taking it here leaves the change to
    // false as the next one.
    ASSERT_EQ(states.next(), true);

    ResolvedSource streamed = resolveKept(track("t1"), false);
    std::uint8_t byte = 0;
    // The read can block while the server refuses, so it gets its own thread and this one stays
    // free to watch the state.
    std::thread reader([&] {
        try {
            streamed.source->read(0, &byte, 1);
        } catch (const SourceError&) {
            // cancelled below
        }
    });
    // An ASSERT here would return early and destroy a thread that is still joinable, which ends
    // the whole program.
    EXPECT_EQ(states.next(20s), false);
    // Cancelling comes before joining because it is what ends the read. The join in turn must come
    // before `byte` and `streamed`, which the thread uses by reference, go out of scope.
    streamed.source->cancel();
    reader.join();
}

TEST_F(SourceResolutionTest, NoStreamWithoutARequest) {
    connectivity.setForcedOffline(false);
    // Online but without a credential, resolution itself throws, before any source exists.
    // `resolve` does not handle APIError, hence the direct call.
    client.forgetCredential();
    EXPECT_THROW(session->resolveSource(track("t1"), false), APIError);
    Track unsafe = track("t2");
    // The asset id is sent in the If-Range header, where a line break would begin another header.
    // Such a track counts as having no file, and that is decided before the credential, still
    // missing here, is noticed.
    unsafe.assetID = "a1\r\nX-Injected: 1";
    EXPECT_EQ(resolve(unsafe), outcome(PlaybackError::noFile()));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace lyrelle
