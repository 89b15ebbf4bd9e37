/*
 * Drives AdminAPI against the HTTP server double and checks both directions: the requests the
 * double recorded, and the values or errors that the calls give back. The fixture adds a small
 * cover file on disk to what AdminFixture supplies (`api`, `server`, `admin`, `connectivity`). The
 * double's list of requests grows with each call, so a test clears it before counting or indexing
 * what a step sent. Answers set with `server.on` replace the double's own for that method and
 * path, which is how error statuses and malformed bodies are produced. Several tests end on a
 * request count of zero, showing that a refusal came before any traffic.
 */
#include "AdminFixture.hpp"
#include "Base/FileDescriptor.hpp"
#include "Base/NotRegularFileError.hpp"
#include "Server/TransportError.hpp"
#include "Support/TempDir.hpp"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace lyrelle {
namespace {

using test::AdminRoutes;
using test::Answer;
using test::apiErrorOf;

// The length is explicit because the seventh byte is a NUL: built from the literal alone, the
// string would stop after six bytes and the 0xff would be lost.
const std::string imageBytes("\x89PNG\r\n\0\xff", 8);

class AdminAPITest : public test::AdminFixture {
protected:
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before a test body runs.
    AdminAPITest() { std::ofstream(image, std::ios::binary) << imageBytes; }

    // Declared before `image`, whose initializer uses it: members are initialized in declaration
    // order.
    test::TempDir folder;
    std::filesystem::path image = folder / "cover.png";
};

TEST_F(AdminAPITest, EveryWriteSendsItsMethodPathBodyAndBothCredentials) {
    struct Row {
        const char* name;
        std::function<void(const AdminAPI&)> call;
        const char* method;
        const char* path;
        const char* body;
    };
    // An argument left empty must be absent from the body, not sent as null: an album update with
    // only 2001 gives {"year":2001}, and one with nothing gives {}. The rows share one double and
    // run in order, so u1 is replaced before it is deleted.
    const Row rows[] = {
        {"replace", [](auto& a) { a.replaceUpload("u1"); }, "POST", "/api/v1/admin/uploads/u1/replace", "{}"},
        {"delete upload", [](auto& a) { a.deleteUpload("u1"); }, "DELETE", "/api/v1/admin/uploads/u1", "{}"},
        {"clear", [](auto& a) { a.clearUploads(); }, "POST", "/api/v1/admin/uploads/clear", "{}"},
        {"patch, year only",
         [](auto& a) {
             a.patchTracks({"t1", "t2"}, TrackPatch{.year = 1999});
         },
         "PATCH", "/api/v1/admin/tracks", R"({"ids":["t1","t2"],"patch":{"year":1999}})"},
        {"patch, empty", [](auto& a) { a.patchTracks({"t1"}, {}); }, "PATCH", "/api/v1/admin/tracks",
         R"({"ids":["t1"],"patch":{}})"},
        {"album, nothing", [](auto& a) { a.updateAlbum("al1", {}, {}, {}, {}); }, "PATCH",
         "/api/v1/admin/albums/al1", "{}"},
        {"album, year only", [](auto& a) { a.updateAlbum("al1", {}, {}, {}, 2001); }, "PATCH",
         "/api/v1/admin/albums/al1", R"({"year":2001})"},
        {"album, all", [](auto& a) { a.updateAlbum("al1", "T", "A", "Jazz", 1960); }, "PATCH",
         "/api/v1/admin/albums/al1", R"({"title":"T","artist":"A","year":1960,"genre":"Jazz"})"},
        {"delete tracks", [](auto& a) { a.deleteTracks({"t1"}); }, "POST", "/api/v1/admin/tracks/delete",
         R"({"ids":["t1"],"confirm":true})"},
        {"delete album", [](auto& a) { a.deleteAlbum("al1"); }, "POST", "/api/v1/admin/albums/al1/delete",
         R"({"confirm":true})"},
        {"lyrics", [](auto& a) { a.generateLyrics({"t1"}, std::nullopt); }, "POST",
         "/api/v1/admin/lyrics/generate", R"({"ids":["t1"]})"},
        {"lyrics in French", [](auto& a) { a.generateLyrics({"t1"}, "fr"); }, "POST",
         "/api/v1/admin/lyrics/generate", R"({"ids":["t1"],"language":"fr"})"},
    };
    admin.addUpload(R"({"id":"u1"})");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        EXPECT_NO_THROW(row.call(api));
        const auto sent = server.requests();
        // Fatal on a mismatch, since the lines below index `sent[0]`.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, row.method);
        EXPECT_EQ(sent[0].path, row.path);
        EXPECT_EQ(sent[0].query, "");
        // Both sides are parsed before comparing, so whitespace in the body does not matter.
        EXPECT_EQ(json::parse(sent[0].body), json::parse(row.body));
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        EXPECT_EQ(sent[0].header("Cookie"), "lyrelle_session=tok-admin");
        EXPECT_EQ(sent[0].header("X-CSRF-Token"), "csrf-admin");
    }

    // The cover is checked apart from the table because its body is the file's raw bytes, not
    // JSON, and its content type differs.
    server.clearRequests();
    api.setAlbumArtwork("al1", image);
    const auto artwork = server.requests().at(0);
    EXPECT_EQ(artwork.method, "PUT");
    EXPECT_EQ(artwork.path, "/api/v1/admin/albums/al1/artwork");
    EXPECT_EQ(artwork.body, imageBytes);
    EXPECT_EQ(artwork.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(artwork.header("X-CSRF-Token"), "csrf-admin");
}

TEST_F(AdminAPITest, ReadsTheHealthReportAndTheUploads) {
    const ServerHealth health = api.health();
    EXPECT_EQ(health.storage.byKind.size(), 5u);
    EXPECT_EQ(health.worker.ageSec, 42);

    // The two records differ on purpose: this one omits `errorCode` and has whole seconds, the
    // next has a null `errorCode` and a fraction of a second. Both must decode.
    admin.addUpload(R"({"id":"u2","filename":"b.flac","sizeBytes":10,"receivedBytes":10,"status":"ready",
                        "updatedAt":"2025-01-02T03:04:05Z"})");
    admin.addUpload(R"({"id":"u1","filename":"a.flac","sizeBytes":10,"receivedBytes":3,"status":"uploading",
                        "errorCode":null,"updatedAt":"2025-01-02T03:04:05.5Z"})");
    server.clearRequests();
    const auto uploads = api.uploads("all");
    // u2 comes first although u1 has the later `updatedAt`.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].id, "u2");
    EXPECT_EQ(uploads[1].id, "u1");
    const auto list = server.requests().at(0);
    EXPECT_EQ(list.path, "/api/v1/admin/uploads");
    EXPECT_EQ(list.query, "filter=all&limit=200");
    // A read carries no CSRF token, unlike the writes tested above.
    EXPECT_FALSE(list.header("X-CSRF-Token"));
    EXPECT_EQ(api.uploadStatus("u1"), uploads[1]);

    // An empty `items` is a valid answer with no uploads, whereas an object without `items` is an
    // error that names the key.
    server.on("GET", "/api/v1/admin/uploads", Answer::json(200, R"({"items":[]})"));
    EXPECT_TRUE(api.uploads("all").empty());
    server.on("GET", "/api/v1/admin/uploads", Answer::json(200, "{}"));
    const auto missing = test::errorThrownBy([&] { api.uploads("all"); }, JsonError("", ""));
    EXPECT_EQ(missing, JsonError("items", "missing required value"));
}

TEST_F(AdminAPITest, AnIdAlwaysTravelsAsOneSegment) {
    // Left as they are, "/" would split the id into two segments, "?" would start the query, and
    // ".." could be resolved as a step up the path. A literal "%" becomes "%25", so that decoding
    // gives back "50%".
    const std::pair<const char*, const char*> ids[] = {
        {"a/b", "a%2Fb"}, {"x?y", "x%3Fy"}, {"50%", "50%25"}, {"two words", "two%20words"}, {"..", "%2E%2E"},
    };
    for (const auto& [id, segment] : ids) {
        SCOPED_TRACE(id);
        admin.addUpload(std::string(R"({"id":)") + Json(id).dump() + "}");
        server.clearRequests();
        api.deleteUpload(id); // the double decodes the segment and finds exactly this upload
        EXPECT_EQ(server.requests().at(0).path, std::string("/api/v1/admin/uploads/") + segment);
    }
    // Nothing is left, so each deletion reached the upload with that very id.
    EXPECT_TRUE(admin.uploadIDs().empty());

    server.clearRequests();
    // An empty id would leave its segment blank, so it is refused before a request is made.
    EXPECT_THROW(api.deleteAlbum(""), std::invalid_argument);
    EXPECT_THROW(api.uploadStatus(""), std::invalid_argument);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AdminAPITest, AnswersOutside2xxFollowTheClientsRules) {
    const std::string artwork = "/api/v1/admin/albums/al1/artwork";
    struct Row {
        const char* name;
        Answer answer;
        APIError expected;
        bool reachable;
        int handlerRuns;
    };
    // Without a message, the error text falls back to "HTTP 413"; without an envelope, the code
    // falls back to "http_500". 502 and 503 count as being offline, even when the 503 carries an
    // envelope. A 401 alone runs the handler, and still leaves the server reachable.
    const Row rows[] = {
        {"code only", Answer::envelope(413, "too_large", std::nullopt),
         APIError::http(413, "too_large", "HTTP 413"), true, 0},
        {"html", Answer::text(500, "<html>oops</html>"), APIError::http(500, "http_500", "HTTP 500"), true,
         0},
        {"unavailable", Answer::envelope(503, "down", "Down"), APIError::offline(), false, 0},
        {"gateway", Answer::empty(502), APIError::offline(), false, 0},
        {"session ended", Answer::envelope(401, "unauthenticated", "No"), APIError::unauthenticated(), true,
         1},
        {"conflict", Answer::envelope(409, "conflict", "Busy"), APIError::http(409, "conflict", "Busy"), true,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The state outlives a row: the 503 and 502 rows leave the client offline, which must not
        // carry over to the next.
        connectivity.noteSuccess();
        handlerRuns = 0;
        server.on("PUT", artwork, row.answer);
        EXPECT_EQ(apiErrorOf([&] { api.setAlbumArtwork("al1", image); }), row.expected);
        EXPECT_EQ(connectivity.isOnline(), row.reachable);
        EXPECT_EQ(handlerRuns, row.handlerRuns);
    }

    connectivity.noteSuccess();
    server.on("PUT", artwork, Answer::empty(204));
    EXPECT_NO_THROW(api.setAlbumArtwork("al1", image));
    // An acknowledgement with no body at all.
    server.on("POST", "/api/v1/admin/uploads/clear", Answer::empty(200));
    EXPECT_NO_THROW(api.clearUploads());

    server.clearRequests();
    // The three calls cover an upload from a file, a read and a JSON write; none may reach the
    // server.
    connectivity.setForcedOffline(true);
    EXPECT_EQ(apiErrorOf([&] { api.setAlbumArtwork("al1", image); }), APIError::offline());
    EXPECT_EQ(apiErrorOf([&] { api.health(); }), APIError::offline());
    EXPECT_EQ(apiErrorOf([&] { api.deleteAlbum("al1"); }), APIError::offline());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AdminAPITest, TheServerRefusesAnyoneButAnAdministrator) {
    // This session is known to the double but lacks the role, hence 403 and not the 401 of an
    // ended session.
    const auto listenerClient = clientFor("tok-listener", "csrf-listener");
    const AdminAPI listener(*listenerClient);
    const APIError forbidden = APIError::http(403, "forbidden", "Administrators only");
    EXPECT_EQ(apiErrorOf([&] { listener.health(); }), forbidden);
    EXPECT_EQ(apiErrorOf([&] { listener.uploads("all"); }), forbidden);
    EXPECT_EQ(apiErrorOf([&] { listener.deleteAlbum("al1"); }), forbidden);
    EXPECT_EQ(apiErrorOf([&] { listener.setAlbumArtwork("al1", image); }), forbidden);

    // A session the server no longer knows.
    const auto ended = clientFor("tok-gone", "csrf");
    int runs = 0;
    // This client has its own handler, so the count is kept here, in `runs`.
    ended->setUnauthenticatedHandler([&] { ++runs; });
    EXPECT_EQ(apiErrorOf([&] { AdminAPI(*ended).clearUploads(); }), APIError::unauthenticated());
    EXPECT_EQ(runs, 1);
}

TEST_F(AdminAPITest, TheCoverIsStreamedFromItsFileAndSentAgainWhole) {
    EXPECT_THROW(api.setAlbumArtwork("al1", folder / "missing.png"), std::system_error);
    EXPECT_EQ(server.requestCount(), 0u);

    // A cover big enough to go out in many reads.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    // The pattern shifts by one every 4,096 bytes: byte 0 is 0 and byte 4096 is 28,673 modulo 256,
    // which is 1. A block sent twice or out of place beside its neighbour therefore changes the
    // body, which a file of equal bytes would hide.
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7 + i / 4096);
    }
    std::ofstream(image, std::ios::binary | std::ios::trunc) << large;
    const std::string artwork = "/api/v1/admin/albums/al1/artwork";
    api.health(); // leaves a connection open for the next request to reuse
    // The reused connection dies unanswered: libcurl sends the request again on a fresh one, from
    // the start of the file.
    server.onSequence("PUT", artwork, {Answer::closedBeforeHead(), Answer::empty(204)});
    EXPECT_NO_THROW(api.setAlbumArtwork("al1", image));
    const auto sent = server.requestsTo(artwork);
    // Two recorded requests for one call prove the resend took place; the last must hold the whole
    // file, not what remained after the first attempt's reads.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().body, large);
}

// Opening a pipe that nobody writes to would wait for a writer, and every later edit behind it.
TEST_F(AdminAPITest, ACoverThatIsNotARegularFileIsRefusedBeforeAnythingIsSent) {
    const std::filesystem::path pipe = folder / "cover.png.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        // While a writer holds it open, reading it would not wait: it is refused all the same.
        const FileDescriptor writer(::open(pipe.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(writer);
        // Fatal on failure, so that the test stops here and does not go on to the pipe without a
        // writer, where a blocking open would hang.
        ASSERT_THROW(api.setAlbumArtwork("al1", pipe), NotRegularFileError);
    }
    // The writer was closed at the end of the block, so this is the case that could wait forever.
    EXPECT_THROW(api.setAlbumArtwork("al1", pipe), NotRegularFileError);
    EXPECT_THROW(api.setAlbumArtwork("al1", folder.path()), NotRegularFileError);
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
} // namespace lyrelle
