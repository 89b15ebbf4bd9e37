// Reading 200 tagged audio files into tracks with their artwork (AppModel::makeExternalTrack) against
// a bare TagLib loop that reads the same tags and durations, in the same run.
#include "BenchReport.hpp"
#include "Model/AppModel.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/AudioTags.hpp"
#include "Support/TempDir.hpp"

#include <QBuffer>
#include <QImage>
#include <stdexcept>
#include <string>
#include <taglib/fileref.h>
#include <vector>

namespace {

using namespace lyrelle;

constexpr int fileCount = 200;
constexpr int rounds = 5;

// A cover as music shops sell it: 600 × 600 pixels of JPEG.
std::string cover(int seed) {
    // The seed shifts the red channel, so neighbouring files carry different pictures. Each
    // channel wraps at 256: with seed 7, the pixel at x = 250, y = 100 gets red 257 % 256 = 1,
    // green 300 % 256 = 44 and blue 250 ^ 100 = 158.
    QImage image(600, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb((x + seed) % 256, (y * 3) % 256, (x ^ y) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    // Copied by length, so the zero bytes inside the JPEG data survive.
    return bytes.toStdString();
}

// Half MP3, half FLAC, each with its own tags and cover.
std::vector<std::filesystem::path> taggedFiles(const test::TempDir& folder) {
    const auto mp3 =
        test::makeAudioFixture(folder / "source", {test::FixtureFormat::mp3, 44100, 2, 44100 * 3});
    const auto flac =
        test::makeAudioFixture(folder / "source", {test::FixtureFormat::flac16, 44100, 2, 44100 * 3});
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < fileCount; ++i) {
        // Even numbers copy the MP3 and odd ones the FLAC, giving "track 0.mp3", then "track
        // 1.flac". Tags go into the copy, which leaves the source untagged for the next file.
        const auto& source = i % 2 == 0 ? mp3.path : flac.path;
        const auto file = folder / "files" / ("track " + std::to_string(i) + source.extension().string());
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(source, file);
        test::writeAudioTags(file, {.title = "Titre " + std::to_string(i),
                                    .artist = "Artiste " + std::to_string(i % 7),
                                    .album = "Album " + std::to_string(i % 13),
                                    .pictures = {cover(i)}});
        files.push_back(file);
    }
    return files;
}

// One call is a whole pass over the files. Keeping the fastest of the rounds drops passes slowed
// by a cold file cache or other load.
double fastestMilliseconds(const std::function<void()>& work) {
    return bench::fastestMicrosecondsPerCall(1, rounds, work) / 1000;
}

} // namespace

int main() {
    const test::TempDir folder;
    const auto files = taggedFiles(folder);

    // Both loops add what they read to this sum, and the exit code depends on it, so the reads
    // can't be optimised away.
    std::size_t kept = 0;
    const double ours = fastestMilliseconds([&] {
        for (const auto& file : files) {
            const auto made = AppModel::makeExternalTrack(QUrl::fromLocalFile(QString::fromStdString(file)));
            // A file that fails to read or loses its cover ends the run, since skipping its work
            // would flatter the time.
            if (!made || made->artwork.isEmpty()) {
                throw std::runtime_error("unread: " + file.string());
            }
            kept += made->track.title.size();
        }
    });
    const double bare = fastestMilliseconds([&] {
        for (const auto& file : files) {
            // Opened afresh for each file and closed at the end of the iteration; its pictures are
            // never asked for.
            const TagLib::FileRef reference(file.c_str());
            kept += reference.tag()->title().size() + reference.tag()->artist().size() +
                    reference.tag()->album().size() +
                    std::size_t(reference.audioProperties()->lengthInMilliseconds());
        }
    });
    bench::report("read 200 tagged files with 600x600 JPEG covers", ours, "ms", bare, "ratio <=", 1.3);
    return kept > 0 ? 0 : 1;
}
