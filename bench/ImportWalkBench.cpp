// Collecting the files of a dropped library folder for the import (walk, filter and sort of 20,000
// audio files in nested folders) against a bare recursive walk of the same tree, in the same run.
#include "BenchReport.hpp"
#include "Model/ImportFiles.hpp"
#include "Support/TempDir.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace lyrelle;
namespace fs = std::filesystem;

constexpr int artists = 100;
constexpr int albumsPerArtist = 10;
constexpr int tracksPerAlbum = 20;
constexpr int rounds = 7;

// Artists, albums (some of two discs), numbered tracks, a cover and a hidden file in every album.
void makeLibrary(const fs::path& root) {
    for (int artist = 0; artist < artists; ++artist) {
        for (int album = 0; album < albumsPerArtist; ++album) {
            const fs::path folder =
                root / ("Artiste " + std::to_string(artist)) / ("Album " + std::to_string(album));
            fs::create_directories(folder / "CD2");
            std::ofstream(folder / "cover.jpg");
            std::ofstream(folder / ".DS_Store");
            for (int track = 1; track <= tracksPerAlbum; ++track) {
                const fs::path disc = track > tracksPerAlbum / 2 && album % 3 == 0 ? folder / "CD2" : folder;
                std::ofstream(disc / (std::to_string(track) + " Titre " + std::to_string(track) + ".flac"));
            }
        }
    }
}

std::size_t bareWalk(const fs::path& root) {
    std::size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        entries += it->is_regular_file() ? 1 : 0;
    }
    return entries;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    const test::TempDir folder;
    makeLibrary(folder.path());

    std::size_t collected = 0;
    const double walk = bench::fastestMicrosecondsPerCall(1, rounds, [&] { bareWalk(folder.path()); }) / 1000;
    const double import = bench::fastestMicrosecondsPerCall(
                              1, rounds, [&] { collected = collectImportFiles({folder.path()}).size(); }) /
                          1000;
    if (collected != std::size_t(artists * albumsPerArtist * tracksPerAlbum)) {
        throw std::runtime_error("the import collected " + std::to_string(collected) + " files");
    }
    bench::report("import_collect_20000_files", import, "ms", walk, "ratio <=", 1.5);
    return 0;
}
