/*
 * Opens audio files in the model without a server session and checks the queue, tracks, toasts and
 * artwork that result. The fixture writes real files into its own folder, passes their URLs to the
 * model, then runs the held background work and the event loop, after which the queue and the
 * engine's recorded loads can be read. Tests that expect a file to be refused compare the number
 * of loads before and after. The last test uses the artwork provider alone, without a model.
 */
#include "Audio/AudioFileMetadata.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/PlaybackController.hpp"
#include "Audio/PlaybackError.hpp"
#include "Model/EncodedImage.hpp"
#include "Model/ExternalArtwork.hpp"
#include "Model/ExternalArtworkProvider.hpp"
#include "Model/ModelFixture.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/AudioTags.hpp"

#include <fstream>

namespace lyrelle {
namespace {

using test::FixtureFormat;

constexpr std::int64_t frames = 100545; // 2279.93 ms at 44.1 kHz

// PNG is lossless, so a test can compare a decoded pixel with the exact colour it asked for.
std::string png(Qt::GlobalColor color, QSize size = {4, 4}) {
    return test::encodedImage(color, size, "PNG");
}

class OpenFilesTest : public test::ModelFixture {
protected:
    OpenFilesTest() { build(); }

    // A copy of the fixture of `format` named `name` in the test's folder, with `tags` written.
    QUrl file(const std::string& name, FixtureFormat format,
              const std::optional<test::AudioTags>& tags = {}) {
        // The fixture file is shared, so it is copied before tags are written. Writing them in
        // place would change what other users of the same fixture read.
        const auto path = folder / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(test::sharedAudioFixture({format, 44100, 2, frames}).path, path,
                                   std::filesystem::copy_options::overwrite_existing);
        if (tags) {
            test::writeAudioTags(path, *tags);
        }
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }

    // Writes arbitrary bytes, for files that are no valid audio. The temporary stream closes at
    // the end of its statement, so the file is complete before its URL is returned.
    QUrl written(const std::string& name, const std::string& bytes) {
        const auto path = folder / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }

    // Reads the files off the main thread, then lets the player resolve the first.
    void open(const QList<QUrl>& urls) {
        // openFiles() only queues the reading. The pending work has to run before the events are
        // turned, because its results reach the model through them.
        model->openFiles(urls);
        work->runPending();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Reads the file URL without checking it, so it is meant for queues whose tracks all come from
    // opened files.
    std::vector<std::string> queuedNames() const {
        std::vector<std::string> names;
        for (const QueueItem& item : model->playback().queue().items()) {
            names.push_back(item.track.externalFileURL->filename().string());
        }
        return names;
    }

    // Gives a text for the unexpected cases too, so a failed comparison shows whether nothing was
    // loaded or the source was of another kind.
    std::string loadedName() const {
        if (engine->loads.empty()) {
            return "nothing";
        }
        const auto* source = dynamic_cast<const LocalFileSource*>(engine->loads.back().source.get());
        return source ? source->path().filename().string() : "another source";
    }

    // Builds the same key as the track's id, "file:" followed by the path, under which the artwork
    // is looked up.
    QImage artwork(const QUrl& url) const {
        return model->externalArtwork()->image("file:" + url.toLocalFile().toStdString());
    }
};

// The expected order ignores case and compares numbers by value: "C.wav" follows "b.MP3" and 2
// comes before 10. Plain byte order would put "C.wav" first and "track 10" before "track 2".
// Extensions also match in capitals, while the text file and the name without an extension are
// left out.
TEST_F(OpenFilesTest, AudioFilesPlayInTheFileManagersOrderWithoutASession) {
    const QList<QUrl> urls{file("track 10.wav", FixtureFormat::wav16),
                           file("b.MP3", FixtureFormat::mp3),
                           written("notes.txt", "notes"),
                           file("C.wav", FixtureFormat::wav16),
                           file("track 2.wav", FixtureFormat::wav16),
                           file("a.flac", FixtureFormat::flac16),
                           written("README", "no extension")};
    open(urls);

    EXPECT_EQ(queuedNames(),
              (std::vector<std::string>{"a.flac", "b.MP3", "C.wav", "track 2.wav", "track 10.wav"}));
    EXPECT_EQ(model->phase(), AppModel::Phase::launching) << "no session was opened";
    // The first file in sorted order is loaded, not the first one given.
    EXPECT_EQ(loadedName(), "a.flac");
    EXPECT_TRUE(engine->wantPlaying);
}

// Calls makeExternalTrack() directly, with no queue or player involved, and compares whole tracks,
// so an unexpected value in a field not listed below fails as well.
TEST_F(OpenFilesTest, ATrackComesFromTheFilesNameTagsAndDuration) {
    struct Row {
        std::string name;
        FixtureFormat format;
        std::optional<test::AudioTags> tags;
        std::string title, artist, album, codec, container;
    };
    const test::AudioTags full{.title = "Été", .artist = "Ana", .album = "Ondes", .pictures = {}};
    // Empty tags count as missing: the title falls back to the file's name, while the album beside
    // them is still used.
    const test::AudioTags empty{.title = "", .artist = "", .album = "Ondes", .pictures = {}};
    // Only the last extension is cut, so "Morning Song.v2.wav" keeps its ".v2". The two clips
    // share one AAC fixture and still differ in codec, "aac" for .M4A and "mp4" for .mp4, so the
    // extension decides, in lower case.
    const std::vector<Row> rows{
        {"Tagged.mp3", FixtureFormat::mp3, full, "Été", "Ana", "Ondes", "mp3", "mp3"},
        {"Morning Song.v2.wav", FixtureFormat::wav16, {}, "Morning Song.v2", "", "", "wav", "wav"},
        {"Empty Tags.mp3", FixtureFormat::mp3, empty, "Empty Tags", "", "Ondes", "mp3", "mp3"},
        {"Clip.M4A", FixtureFormat::aac, {}, "Clip", "", "", "aac", "m4a"},
        {"Clip.mp4", FixtureFormat::aac, {}, "Clip", "", "", "mp4", "mp4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = file(row.name, row.format, row.tags);
        const auto made = AppModel::makeExternalTrack(url);
        ASSERT_TRUE(made.has_value());
        const auto path = std::filesystem::path(url.toLocalFile().toStdString());
        Track expected{.id = "file:" + path.string(),
                       .title = row.title,
                       .discNo = 1,
                       .durationMs = AudioFileMetadata::read(path)->durationMs,
                       .codec = row.codec,
                       .container = row.container,
                       .artistName = row.artist,
                       .albumTitle = row.album,
                       .albumArtistName = row.artist,
                       .externalFileURL = path};
        EXPECT_EQ(made->track, expected);
        // The expected duration above comes from the same reader, so this checks it against the
        // known length. The margin of 60 ms leaves room for the padding that lossy encoders add.
        EXPECT_NEAR(double(made->track.durationMs), 2279, 60);
        EXPECT_TRUE(made->artwork.isEmpty());
    }
}

// Of red, blue and a picture that cannot be decoded, blue must win: the last one is skipped and
// the search goes back from there.
TEST_F(OpenFilesTest, TheLastPictureQtReadsIsTheArtworkAndAReopeningReplacesIt) {
    test::AudioTags tags{.title = "Cover", .pictures = {png(Qt::red), png(Qt::blue), "not an image"}};
    const QUrl url = file("cover.flac", FixtureFormat::flac16, tags);
    open({url});
    const std::string firstID = model->playback().queue().items().at(0).track.id;
    EXPECT_EQ(artwork(url).pixelColor(0, 0), QColor(Qt::blue));

    tags.pictures = {png(Qt::green)};
    // The tags are rewritten in place. The path stays the same and so does the id built from it,
    // so the new picture has to replace the one stored under that id.
    test::writeAudioTags(std::filesystem::path(url.toLocalFile().toStdString()), tags);
    open({url});
    EXPECT_EQ(model->playback().queue().items().at(0).track.id, firstID);
    EXPECT_EQ(artwork(url).pixelColor(0, 0), QColor(Qt::green));
}

// Both bad files have a supported extension, so they are only found unreadable once read. Next to
// a good file the bad one is dropped with a toast. Alone it adds its toast but leaves the queue
// and the engine's load as they were.
TEST_F(OpenFilesTest, AnUnreadableFileIsLeftOutWithAToastAndOnlyUnreadableFilesLeaveTheQueue) {
    open({file("good.flac", FixtureFormat::flac16), written("broken.mp3", std::string(5000, '\x55'))});
    EXPECT_EQ(queuedNames(), std::vector<std::string>{"good.flac"});
    ASSERT_EQ(model->toasts().size(), 1);
    EXPECT_EQ(model->toasts()[0].text, QStringLiteral("Fichier audio illisible : broken.mp3"));
    EXPECT_TRUE(model->toasts()[0].isError);

    const std::size_t loads = engine->loads.size();
    // "fLaC" is just the marker that starts a FLAC stream, with no stream information after it.
    open({written("cut.flac", "fLaC")});
    EXPECT_EQ(queuedNames(), std::vector<std::string>{"good.flac"});
    EXPECT_EQ(model->toasts().size(), 2);
    EXPECT_EQ(engine->loads.size(), loads);
}

// None of the three qualifies: a text file, a file merely named "flac" without an extension, and a
// URL that ends in .flac but is not local.
TEST_F(OpenFilesTest, OnlyUnsupportedFilesReadNothingAndKeepTheQueue) {
    open({file("kept.flac", FixtureFormat::flac16)});
    const std::size_t loads = engine->loads.size();

    model->openFiles({written("notes.txt", "notes"), written("flac", "no extension"),
                      QUrl(QStringLiteral("https://example.org/remote.flac"))});
    // They are refused before any reading is queued, so there is no background work to run.
    EXPECT_EQ(work->pendingCount(), 0U);
    QCoreApplication::processEvents();
    EXPECT_EQ(queuedNames(), std::vector<std::string>{"kept.flac"});
    EXPECT_EQ(engine->loads.size(), loads);
}

// Refusing resolvers are installed first, so the file loads only if they have been replaced by the
// time it plays. Otherwise no source would reach the engine and the name would be "nothing".
TEST_F(OpenFilesTest, AfterATeardownOpenedFilesPlayAgain) {
    // The resolvers a closed session would leave behind refuse everything.
    model->playback().configure(
        [](const Track&, const std::function<void(PlaybackController::Resolution)>& completion) {
            completion(std::make_exception_ptr(PlaybackError::noFile()));
        },
        [](const Track&) { return false; }, [] { return true; });
    model->teardownSession();

    open({file("after.wav", FixtureFormat::wav16)});
    EXPECT_EQ(loadedName(), "after.wav");
}

// The id holds a space, percent, hash, question mark and accent, each of which a URL would treat
// specially if it were left as it is.
TEST(ExternalArtworkProviderTest, ServesATracksArtworkByItsAddressScaledToTheRequest) {
    auto artwork = std::make_shared<ExternalArtwork>();
    const std::string id = "file:/music/50% off #1/été?.flac";
    artwork->set(id, QByteArray::fromStdString(png(Qt::red, {40, 20})));
    ExternalArtworkProvider provider(artwork);

    const QString url = ExternalArtworkProvider::url(id);
    const QString prefix = QStringLiteral("image://external/");
    ASSERT_TRUE(url.startsWith(prefix));
    const QString encoded = url.mid(prefix.size());
    // Decoding the path must change nothing, so the provider finds the same id whether or not the
    // address was decoded on the way. mid(1) drops the leading slash.
    EXPECT_EQ(QUrl(url).path(QUrl::FullyDecoded).mid(1), encoded) << "the address needs no escaping";

    QSize size;
    EXPECT_EQ(provider.requestImage(encoded, &size, {}).size(), QSize(40, 20));
    EXPECT_EQ(size, QSize(40, 20));
    // The picture keeps its proportions: 40x20 into 10x10 is scaled by a quarter to 10x5. A width
    // of 0 sets no limit, so a height of 10 halves it to 20x10.
    EXPECT_EQ(provider.requestImage(encoded, &size, {10, 10}).size(), QSize(10, 5));
    EXPECT_EQ(provider.requestImage(encoded, &size, {0, 10}).size(), QSize(20, 10));
    EXPECT_EQ(size, QSize(40, 20)) << "the picture's own size";

    for (const QString& unknown :
         {ExternalArtworkProvider::url("file:/other.flac").mid(prefix.size()), QStringLiteral("%%%")}) {
        // An address that is well formed but unknown and one that cannot be decoded both give a
        // null image. The size must be reset too, as it still holds 40x20 from the requests above.
        EXPECT_TRUE(provider.requestImage(unknown, &size, {}).isNull()) << unknown.toStdString();
        EXPECT_TRUE(size.isEmpty());
    }
}

} // namespace
} // namespace lyrelle
