// The library server of `scripts/run --demo`: the server double on loopback with a small generated
// library (three artists, five albums with artwork, the first on two discs, fifteen short tracks of
// real audio, two playlists, two favourite albums and three favourite tracks, a few plays) and one
// development session whose token the demo hands to the application. Its account is an
// administrator, and the administration routes answer with a few past uploads, so that the
// administration section can be tried. Prints the server's address,
// then serves until its standard input closes. With --hold-sign-in, the server confirms the session
// only after five seconds, so that the application's start-up can be seen. With --slow-download
// <track id> (repeatable), that track's audio trickles over about half a minute, so that a download
// can be seen under way. One track, "t2" ("Été nuit n° 2", which the screenshots play), has
// synchronised lyrics paced to its eight seconds, so that the lyrics panel can be seen following it.
// The demo's account also has sessions open on a phone, in a browser and on another computer. A line
// "expire-session" on its standard input ends the demo's session, as an expiry on the server does:
// the application's next request finds it expired.

#include "Base/Timestamp.hpp"
#include "Server/UserAgent.hpp"
#include "ServerDouble/AdminRoutes.hpp"
#include "ServerDouble/ArtRoute.hpp"
#include "ServerDouble/AuthRoutes.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/TestByteSources.hpp"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace lyrelle;
using namespace lyrelle::test;

namespace {

constexpr int artists = 3;
constexpr int albums = 5;
constexpr int tracks = 15;
// A slow download sends its file in this many pieces, this far apart: about half a minute, in steps
// small enough for the progress shown to move.
constexpr std::size_t slowPieces = 120;
constexpr std::chrono::milliseconds slowPieceInterval{250};

// A cover of two colours and a disc, different for every album.
std::string cover(int album) {
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor::fromHsv((album * 67) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((album * 67 + 140) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(300, 300), 200, 200);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawEllipse(QPointF(300, 300), 30, 30);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    bool holdSignIn = false;
    std::set<std::string> slowDownloads;
    bool usable = argc >= 3;
    for (int index = 3; usable && index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--hold-sign-in") {
            holdSignIn = true;
        } else if (option == "--slow-download" && index + 1 < argc) {
            slowDownloads.insert(argv[++index]);
        } else {
            usable = false;
        }
    }
    if (!usable) {
        std::cerr << "usage: lyrelle-demo-server <audio folder> <session token> [--hold-sign-in]"
                     " [--slow-download <track id>]...\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string token = argv[2];

    ServerDouble server;
    server.on("GET", "/api/health", Answer::json(200, R"({"ok":true})"));
    AuthRoutes auth(server);
    const auto secondsAgo = [](double seconds) {
        return iso(Timestamp{Timestamp::now().secondsSince1970 - seconds});
    };
    auth.addSession(token, "demo-csrf", std::nullopt,
                    {.method = "device", .userAgent = UserAgent::current(), .lastSeenAt = secondsAgo(0)});
    auth.addSession("demo-phone", "demo-csrf-phone", std::nullopt,
                    {.method = "passkey",
                     .userAgent =
                         "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 "
                         "(KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1",
                     .lastSeenAt = secondsAgo(2 * 3600)});
    auth.addSession(
        "demo-browser", "demo-csrf-browser", std::nullopt,
        {.method = "passkey",
         .userAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0",
         .lastSeenAt = secondsAgo(26 * 3600)});
    auth.addSession("demo-studio", "demo-csrf-studio", std::nullopt,
                    {.method = "device",
                     .userAgent = "Lyrelle/" LYRELLE_VERSION " (Studio; Linux 6.6)",
                     .lastSeenAt = secondsAgo(4 * 86400)});
    if (holdSignIn) {
        server.on("GET", "/api/v1/auth/session",
                  Answer::json(200, std::string(R"({"authenticated":true,"csrfToken":"demo-csrf","user":)") +
                                        AuthRoutes::userJson + "}")
                      .delayed(std::chrono::seconds(5)));
    }
    AdminRoutes admin(server, auth);
    const std::string updatedAt = iso(Timestamp::now());
    const auto pastUpload = [&](nlohmann::json upload) {
        upload["updatedAt"] = updatedAt;
        admin.addUpload(upload.dump());
    };
    pastUpload({{"id", "demo-up-1"}, {"filename", "01 Aube.flac"}, {"sizeBytes", 31457280},
                {"receivedBytes", 31457280}, {"status", "ready"}, {"trackId", "t0"}, {"trackTitle", "Aube"}});
    pastUpload({{"id", "demo-up-2"}, {"filename", "02 Aube.flac"}, {"sizeBytes", 31457280},
                {"receivedBytes", 31457280}, {"status", "duplicate"}, {"errorCode", "same_track"},
                {"duplicateOf", "t0"}, {"trackTitle", "Aube"}});
    pastUpload({{"id", "demo-up-3"}, {"filename", "notes.txt"}, {"sizeBytes", 2048}, {"receivedBytes", 2048},
                {"status", "error"}, {"errorCode", "unsupported_format"}, {"errorDetail", "not an audio file"}});
    // New imports of these names end as a duplicate and a refusal; any other file is added.
    admin.setOutcome("02 Aube.flac", {.status = "duplicate", .errorCode = "same_track", .trackTitle = "Aube"});
    admin.setOutcome("Bruit.flac", {.status = "error", .errorCode = "unsupported_type"});
    SyncRoutes library(server);
    library.addCatalogue(artists, albums, tracks);
    // The first album on two discs: its last track opens the second.
    library.setDisc("t2", 2, 1);
    library.putPlaylist("pl-evening", "Soirée", {"t0", "t4", "t9"});
    library.putPlaylist("pl-morning", "Matin calme", {"t2", "t3"});
    // Favourites for the favourites page: two albums and three tracks.
    for (const char* id : {"al1", "al0"}) {
        library.favorite("album", id);
    }
    for (const char* id : {"t7", "t3", "t1"}) {
        library.favorite("track", id);
    }
    // Plays for the history: this morning's, and last night's on both sides of midnight, with one
    // track played twice; the times follow the clock, so the days shown are today and yesterday.
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::pair<const char*, qint64> plays[] = {
        {"t4", now - 5 * 60},        {"t0", now - 22 * 60},     {"t7", now - 47 * 60},
        {"t0", midnight + 4 * 60},   {"t9", midnight - 3 * 60}, {"t12", midnight - 21 * 60},
        {"t3", midnight - 6 * 3600},
    };
    int played = 0;
    for (const auto& [track, at] : plays) {
        library.addPlay("demo-play-" + std::to_string(++played), track, iso(Timestamp{double(at)}));
    }
    // Synchronised lyrics for t2; the other tracks have none (the route answers 404).
    nlohmann::json lines = nlohmann::json::array();
    const std::pair<int, const char*> sung[] = {
        {0, "Le jour se lève sur la ville endormie"},     {1300, "Les rues s’éveillent au pas des passants"},
        {2600, "Une fenêtre s’ouvre, un air de radio"},   {3900, "Et la lumière glisse le long des toits"},
        {5200, "Je garde en moi le calme de la nuit"},    {6500, "Jusqu’à ce que l’aube me rende au bruit"},
    };
    for (std::size_t line = 0; line < std::size(sung); ++line) {
        const int end = line + 1 < std::size(sung) ? sung[line + 1].first - 100 : 8000;
        lines.push_back({{"t", sung[line].first}, {"e", end}, {"text", sung[line].second}});
    }
    server.on("GET", "/api/v1/library/tracks/t2/lyrics",
              Answer::json(200, nlohmann::json{{"state", "ready"}, {"language", "fr"}, {"lines", lines}}.dump()));
    ArtRoute art(server);
    for (int album = 0; album < albums; ++album) {
        art.answer("art-al" + std::to_string(album), Answer::text(200, cover(album), "image/jpeg"));
    }
    std::vector<std::unique_ptr<StreamRoute>> streams;
    for (int track = 0; track < tracks; ++track) {
        const std::string id = "t" + std::to_string(track);
        // Eight seconds of a steady tone.
        const AudioFixture audio = makeAudioFixture(folder / id, {.format = FixtureFormat::flac16,
                                                                  .frames = 8 * 44100,
                                                                  .signal = FixtureSignal::sine,
                                                                  .firstFrame = track * 4410});
        const std::vector<std::uint8_t> file = readFileBytes(audio.path);
        std::string bytes(file.begin(), file.end());
        library.setFile(id, StorageManager::sha256Hex(audio.path), bytes.size());
        const std::size_t pieceBytes = std::max<std::size_t>(bytes.size() / slowPieces, 1);
        // The ETag names the catalogue's asset: a download checks the two against each other.
        streams.push_back(std::make_unique<StreamRoute>(server, "/api/v1/stream/", id, std::move(bytes),
                                                        "\"asset-" + id + "\""));
        if (slowDownloads.contains(id)) {
            streams.back()->always({.pieceBytes = pieceBytes, .pieceInterval = slowPieceInterval});
        }
    }

    std::cout << server.baseURL() << std::endl;
    // Serves until whoever started it closes our input.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "expire-session") {
            auth.endSession(token);
        }
    }
    streams.clear();
    return 0;
}
