// What bench/album-grid-memory starts the application over. In the folder given as its first
// argument: the settings of a debug build ("config/Lyrelle/Lyrelle Debug.conf": offline mode, the
// albums page as the launch route) and its data folder ("data": the development credential and the
// account's session) over a synthetic library of 20,000 tracks in 1,666 albums, every track
// downloaded (an empty file each) and every album's cover on disk as its 320-pixel file. The covers
// are 100 distinct JPEG pictures of the side given as the second argument (320 when absent): a
// server that sends its stored picture whatever the size asked sends larger ones.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "ModelBench.hpp"
#include "Server/FileCredentialStore.hpp"
#include "Storage/ArtworkStore.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace lyrelle;

namespace {

constexpr int pictures = 100;

// A picture with detail in it, as covers have: a gradient and a few shapes.
QImage cover(int number, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor::fromHsv(number * 360 / pictures, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((number * 360 / pictures + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, side / 80.0));
    for (int ring = 1; ring <= 6; ++ring) {
        const double radius = side * ring / 14.0;
        painter.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    }
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: AlbumGridLibrary <folder> [cover pixels]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int side = argc > 2 ? std::stoi(argv[2]) : 320;
    const std::filesystem::path data = folder / "data";
    const std::string server = "http://127.0.0.1:9/";
    const Credential credential{server, "tok", "csrf",
                                Account{"u1", "a@example.org", "Ann", "listener", false}, std::nullopt};

    QSettings settings(QString::fromStdString((folder / "config/Lyrelle/Lyrelle Debug.conf").string()),
                       QSettings::IniFormat);
    UserDefaults defaults(settings);
    defaults.setString(QStringLiteral("serverURL"), QString::fromStdString(server));
    defaults.setString(QStringLiteral("LyrelleDataDir"), QString::fromStdString(data.string()));
    defaults.setString(QStringLiteral("LyrelleLibraryRoot"),
                       QString::fromStdString((folder / "Music").string()));
    defaults.setFlag(QStringLiteral("forcedOffline"), true);
    defaults.setString(QStringLiteral("LyrelleRoute"), QStringLiteral("albums"));

    auto work = std::make_unique<ManualExecutor>();
    ManualExecutor* steps = work.get();
    AppModel model(defaults,
                   bench::modelParts(std::make_unique<MemoryCredentialStore>(credential), std::move(work)));
    model.start();
    while (model.phase() != AppModel::Phase::ready) {
        steps->runPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    LibrarySession& session = *model.session();
    LibraryStore& store = session.store();
    test::buildSyntheticCatalogue(
        store, test::SyntheticCatalogueSize{.artists = 500, .albums = 1666, .tracks = 20000});
    // The files first: the downloads' reconciliation queues again a download whose file is missing.
    for (const std::string& id : store.allTrackIDs()) {
        std::ofstream(session.storage().fileURL(id + ".flac"));
    }
    std::vector<std::string> artwork;
    store.transaction([&](SQLiteConnection& db) {
        db.exec("INSERT OR REPLACE INTO downloads (track_id, state, rel_path, queued_at) "
                "SELECT id, 'done', id || '.flac', 0 FROM tracks");
        // Every album with a cover of its own.
        db.exec("UPDATE albums SET artwork_id = 'art-' || id WHERE artwork_id IS NULL");
        artwork = db.query("SELECT DISTINCT artwork_id FROM albums", {},
                           [](const SQLRow& row) { return row.text(0); });
    });

    const std::filesystem::path drawn = folder / "pictures";
    std::filesystem::create_directories(drawn);
    for (int picture = 0; picture < pictures; ++picture) {
        cover(picture, side)
            .save(QString::fromStdString((drawn / (std::to_string(picture) + ".jpg")).string()), "JPEG", 90);
    }
    std::filesystem::create_directories(session.storage().artworkDirectory());
    for (std::size_t at = 0; at < artwork.size(); ++at) {
        if (const auto file = session.artwork().fileURL(artwork[at], 320)) {
            std::filesystem::create_hard_link(drawn / (std::to_string(at % pictures) + ".jpg"), *file);
        }
    }
    model.teardownSession();
    steps->runPending();
    FileCredentialStore(data / FileCredentialStore::fileName).save(credential);
    settings.sync();
    std::printf("%zu albums with covers of %d pixels\n", artwork.size(), side);
    return 0;
}
