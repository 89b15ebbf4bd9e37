/*
 * Checks how the health report, the upload record and the track patch translate from and to JSON.
 * Two complete sample texts are the starting point: `edited` changes or drops one value in a copy,
 * and the result is either decoded and compared or handed to `expectRejected`, which checks the
 * path and reason of the error. Null and missing optionals must read alike, while a required value
 * that is null or missing is refused. The patch tests go the other way, from fields to JSON.
 */
#include "Admin/ServerHealth.hpp"
#include "Admin/ServerUpload.hpp"
#include "Admin/TrackPatch.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

const char* const fullHealth = R"({
  "storage":{"available":true,"freeBytes":1.2e12,"totalBytes":2.0e12,"usedBytes":5.1e11,"quotaBytes":0,
             "byKind":[{"kind":"original","files":1234,"bytes":4.5e11},{"kind":"other","files":1,"bytes":10}]},
  "library":{"tracks":1234,"albums":98,"artists":40,"durationMs":3.6e8,"renditionsPending":0,"renditionErrors":1},
  "worker":{"ok":true,"ageSec":42},
  "backup":{"configured":true,"last":{"at":"2025-01-02T03:04:05Z"}},
  "lyrics":{"mode":"local","configured":true}})";

const char* const upload = R"({"id":"u1","filename":"01 Intro.flac","sizeBytes":200000,"receivedBytes":131072,
  "status":"uploading","errorCode":null,"trackId":"t9","updatedAt":"2025-01-02T03:04:05.678Z"})";

// `text` with the JSON value at `pointer` replaced by `value`, or removed when `value` is discarded.
std::string edited(const char* text, const char* pointer, Json value = Json(Json::value_t::discarded)) {
    Json document = json::parse(text);
    const Json::json_pointer at(pointer);
    if (value.is_discarded()) {
        // Erasing by key works on a member of an object; on an array the JSON library throws, so a
        // pointer used for removal has to end in a member name.
        document[at.parent_pointer()].erase(at.back());
    } else {
        // Passing `nullptr` lands here, because it becomes a JSON null and not the discarded
        // default: the key stays and its value is null.
        document[at] = std::move(value);
    }
    return document.dump();
}

// The path is written like `storage.byKind[1].files`, unlike the slash form that `edited` takes.
// Only a JsonError is caught; another exception escapes and GoogleTest fails the test with it.
template <class T> void expectRejected(const std::string& text, const std::string& path, const std::string& reason) {
    SCOPED_TRACE(path);
    try {
        T::fromJson(json::parse(text));
        ADD_FAILURE() << "decoded without error";
    } catch (const JsonError& error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.reason(), reason);
    }
}

TEST(ServerHealth, DecodesAFullReportAndLeavesOptionalPartsAbsent) {
    const auto health = ServerHealth::fromJson(json::parse(fullHealth));
    EXPECT_TRUE(health.storage.available);
    EXPECT_EQ(health.storage.freeBytes, 1.2e12);
    EXPECT_EQ(health.storage.usedBytes, 5.1e11);
    ASSERT_EQ(health.storage.byKind.size(), 2u);
    EXPECT_EQ(health.storage.byKind[0], (ServerHealth::Storage::Kind{"original", 1234, 4.5e11}));
    EXPECT_EQ(health.library.tracks, 1234);
    EXPECT_EQ(health.library.durationMs, 3.6e8);
    EXPECT_EQ(health.library.renditionErrors, 1);
    EXPECT_EQ(health.worker.ageSec, 42);
    ASSERT_TRUE(health.backup.last.has_value());
    EXPECT_EQ(health.backup.last->at, "2025-01-02T03:04:05Z"); // kept as text
    EXPECT_EQ(health.lyrics.mode, "local");

    // Absence is tried both ways: `freeBytes` becomes null and the other three values are removed.
    // Each call returns a new string before the assignment, so the old text stays valid while it
    // is read.
    std::string sparse = edited(fullHealth, "/worker/ageSec");
    sparse = edited(sparse.c_str(), "/backup/last");
    sparse = edited(sparse.c_str(), "/storage/freeBytes", nullptr);
    sparse = edited(sparse.c_str(), "/storage/totalBytes");
    const auto partial = ServerHealth::fromJson(json::parse(sparse));
    EXPECT_EQ(partial.worker.ageSec, std::nullopt);
    EXPECT_EQ(partial.backup.last, std::nullopt);
    EXPECT_EQ(partial.storage.freeBytes, std::nullopt);
    EXPECT_EQ(partial.storage.totalBytes, std::nullopt);
}

TEST(ServerHealth, RefusesReportsThatBreakTheFormat) {
    const char* const fraction = "expected integer, got a fraction or an out-of-range number";
    // `usedBytes` is required, although `freeBytes` and `totalBytes` beside it may be absent.
    expectRejected<ServerHealth>(edited(fullHealth, "/storage/usedBytes"), "storage.usedBytes",
                                 "missing required value");
    expectRejected<ServerHealth>(edited(fullHealth, "/storage/byKind/1/files", 1.5), "storage.byKind[1].files",
                                 fraction);
    expectRejected<ServerHealth>(edited(fullHealth, "/library/tracks", "12"), "library.tracks", "expected integer");
    expectRejected<ServerHealth>(edited(fullHealth, "/lyrics", nullptr), "lyrics", "missing required value");
    expectRejected<ServerHealth>(edited(fullHealth, "/backup/last/at", 5), "backup.last.at", "expected string");
}

TEST(ServerUpload, ReadsNullAndMissingOptionalsAsAbsentAndDatesWithOrWithoutFraction) {
    const auto read = ServerUpload::fromJson(json::parse(upload));
    EXPECT_EQ(read.id, "u1");
    EXPECT_EQ(read.filename, "01 Intro.flac");
    EXPECT_EQ(read.sizeBytes, 200000);
    EXPECT_EQ(read.receivedBytes, 131072);
    EXPECT_EQ(read.errorCode, std::nullopt);   // null
    EXPECT_EQ(read.errorDetail, std::nullopt); // missing
    EXPECT_EQ(read.trackId, "t9");
    // 2025-01-02 starts at 1735776000 seconds and 03:04:05 adds 3 * 3600 + 4 * 60 + 5 = 11045,
    // which gives 1735787045; the fraction is kept.
    EXPECT_DOUBLE_EQ(read.updatedAt.secondsSince1970, 1735787045.678);

    const auto whole = ServerUpload::fromJson(json::parse(edited(upload, "/updatedAt", "2025-01-02T03:04:05Z")));
    EXPECT_DOUBLE_EQ(whole.updatedAt.secondsSince1970, 1735787045);
    // The two records differ in the fraction of a second alone, so equality has to take the date
    // into account.
    EXPECT_NE(whole, read);

    expectRejected<ServerUpload>(edited(upload, "/updatedAt"), "updatedAt", "missing required value");
    expectRejected<ServerUpload>(edited(upload, "/updatedAt", "2025-01-02"), "updatedAt", "bad date 2025-01-02");
    expectRejected<ServerUpload>(edited(upload, "/status", nullptr), "status", "missing required value");
    // Byte counts are read as numbers and not as integers, hence the different reason; digits in a
    // string are still not converted.
    expectRejected<ServerUpload>(edited(upload, "/receivedBytes", "131072"), "receivedBytes", "expected number");
}

TEST(ServerUpload, OnlyTheFourFinishedStatusesAreTerminal) {
    ServerUpload value;
    for (const char* status : {"ready", "error", "duplicate", "cancelled"}) {
        value.status = status;
        EXPECT_TRUE(value.isTerminal()) << status;
    }
    // The match is exact: another letter case or an empty status counts as unfinished.
    for (const char* status : {"uploading", "processing", "Ready", ""}) {
        value.status = status;
        EXPECT_FALSE(value.isTerminal()) << status;
    }
}

TEST(TrackPatch, CarriesExactlyThePresentFields) {
    EXPECT_TRUE(TrackPatch{}.isEmpty());
    EXPECT_EQ(TrackPatch{}.jsonObject(), Json::object());

    // Fields left out of the initializer stay absent, and the exact text below shows that they are
    // not sent as null.
    const TrackPatch yearOnly{.year = 1999};
    EXPECT_FALSE(yearOnly.isEmpty());
    EXPECT_EQ(yearOnly.jsonObject().dump(), R"({"year":1999})");

    const TrackPatch full{.title = "T", .artist = "A", .album = "B", .albumArtist = "C", .genre = "G",
                          .trackNo = 3, .discNo = 1, .year = 2001};
    EXPECT_EQ(full.jsonObject(), json::parse(R"({"title":"T","artist":"A","album":"B","albumArtist":"C",
                                                "genre":"G","trackNo":3,"discNo":1,"year":2001})"));
    EXPECT_FALSE(TrackPatch{.genre = ""}.isEmpty()); // an empty text is a value
}

} // namespace
} // namespace lyrelle
