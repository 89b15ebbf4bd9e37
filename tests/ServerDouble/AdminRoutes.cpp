/*
 * Plays the administration API for client tests, with uploads that really collect bytes and move
 * through an analysis. One handler, installed for five methods, checks session, CSRF token and
 * role in that order, then takes the lock and lets the state's router answer. The router splits
 * the path into decoded segments and compares them with fixed shapes, top to bottom. Tests steer
 * it from outside by changing the same state under the same mutex, so a setting counts from the
 * next request that reads it.
 */
#include "ServerDouble/AdminRoutes.hpp"
#include "ServerDouble/PercentDecoding.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace lyrelle::test {
namespace {

using nlohmann::json;

constexpr std::string_view root = "/api/v1/admin/";

// The raw path below the administration root, split at "/", each segment decoded.
std::vector<std::string> segmentsOf(std::string_view path) {
    // The path must begin with root, which holds for requests matched by the pattern the
    // constructor registers.
    path.remove_prefix(root.size());
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // Decoding after the split keeps an encoded slash inside its segment: albums/a%2Fb/artwork
        // gives "albums", "a/b", "artwork". A trailing slash gives an empty last segment.
        segments.push_back(percentDecoded(path.substr(start, slash == std::string_view::npos ? slash : slash - start)));
        if (slash == std::string_view::npos) {
            return segments;
        }
        start = slash + 1;
    }
}

// Accepts exactly "offset=N" and nothing beside it; another parameter makes the query invalid.
std::optional<std::int64_t> offsetOf(const std::string& query) {
    constexpr std::string_view name = "offset=";
    if (!query.starts_with(name) || query.find('&') != std::string::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = query.data() + query.size();
    const auto [stop, error] = std::from_chars(query.data() + name.size(), end, value);
    // Checking where the parser stopped rejects "offset=12x", which from_chars alone would read as
    // 12. An empty or too large number sets the error. A negative one passes here and then fails
    // to match the count held.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

Answer acknowledged() {
    return Answer::json(200, "{}");
}

} // namespace

// Raw literals side by side join into one JSON text. It is a constant, set before any code runs,
// so the state can use it as its default.
const char* const AdminRoutes::fullHealth =
    R"({"storage":{"available":true,"freeBytes":1.2e12,"totalBytes":2.0e12,"usedBytes":5.1e11,"quotaBytes":0,)"
    R"("byKind":[{"kind":"original","files":1234,"bytes":4.5e11},{"kind":"rendition","files":20,"bytes":2.0e9},)"
    R"({"kind":"artwork","files":300,"bytes":1.5e8},{"kind":"thumbnail","files":900,"bytes":2.0e7},)"
    R"({"kind":"other","files":1,"bytes":10}]},)"
    R"("library":{"tracks":1234,"albums":98,"artists":40,"durationMs":3.6e8,"renditionsPending":0,)"
    R"("renditionErrors":1},"worker":{"ok":true,"ageSec":42},)"
    R"("backup":{"configured":true,"last":{"at":"2025-01-02T03:04:05Z"}},)"
    R"("lyrics":{"mode":"local","configured":true}})";

AdminRoutes::AdminRoutes(ServerDouble& server, const AuthRoutes& auth) {
    for (const char* method : {"GET", "POST", "PATCH", "PUT", "DELETE"}) {
        // The handler holds its own pointer to the state and its own copy of auth, so it does not
        // depend on this object staying alive.
        server.on(method, std::string(root) + "*", [state = state_, auth](const RecordedRequest& request) {
            const auto caller = auth.caller(request);
            if (!caller) {
                return Answer::envelope(401, "unauthenticated", "No session");
            }
            // Tested before the role, so a write by a non-administrator without the token gets
            // "csrf" and not "forbidden".
            if (request.method != "GET" && !caller->csrfMatches) {
                return Answer::envelope(403, "csrf", "Missing or wrong CSRF token");
            }
            if (caller->role != "admin") {
                return Answer::envelope(403, "forbidden", "Administrators only");
            }
            // Held for the whole of route and its helpers, which do not lock themselves. The mutex
            // is not recursive, so they must not call the public methods of AdminRoutes.
            std::lock_guard lock(state->mutex);
            return state->route(request);
        });
    }
}

// The pointer leads into the vector: adding or erasing an upload can invalidate it, and it must
// not be kept after the lock is released.
AdminRoutes::Upload* AdminRoutes::State::find(const std::string& id) {
    const auto found = std::ranges::find(uploads, id, &Upload::id);
    return found == uploads.end() ? nullptr : &*found;
}

Answer AdminRoutes::State::statusOf(Upload& upload, bool advance) {
    // Sent back word for word; byte counts and analysis play no part for such an upload.
    if (upload.fixed) {
        return Answer::json(200, *upload.fixed);
    }
    const auto held = static_cast<std::int64_t>(upload.bytes.size());
    Outcome ended{"uploading"};
    // An upload of size 0 is complete from its creation.
    if (held >= upload.size) {
        // An outcome set for the file name wins over the list of statuses and leaves the analysis
        // step where it is.
        if (const auto scripted = outcomes.find(upload.filename); scripted != outcomes.end()) {
            ended = scripted->second;
        } else {
            // The index stops at the last status. With "processing", "ready" the reads use 0, 1, 1
            // and so on, giving "processing" once and "ready" from then on. The list must hold at
            // least one status.
            ended.status = analysis[std::min(upload.analysisStep, analysis.size() - 1)];
            if (advance) {
                ++upload.analysisStep;
            }
            // These defaults apply to the analysis list; a scripted outcome brings its own codes
            // and title.
            const bool named = ended.status == "ready" || ended.status == "duplicate";
            ended.errorCode = ended.status == "duplicate" ? std::optional<std::string>("same_track")
                              : ended.status == "error"   ? std::optional<std::string>("unreadable")
                                                          : std::nullopt;
            ended.errorDetail = ended.status == "error" ? std::optional<std::string>("no audio stream") : std::nullopt;
            ended.trackTitle = named ? std::optional<std::string>("Intro") : std::nullopt;
        }
    }
    // Absent texts are written as null, so the keys are present in every record. A track id such
    // as "t-up-1" appears exactly when there is a title.
    const auto optional = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
    return Answer::json(200, json{{"id", upload.id},
                                  {"filename", upload.filename},
                                  {"sizeBytes", upload.size},
                                  {"receivedBytes", held},
                                  {"status", ended.status},
                                  {"errorCode", optional(ended.errorCode)},
                                  {"errorDetail", optional(ended.errorDetail)},
                                  {"trackId", ended.trackTitle ? json("t-" + upload.id) : json(nullptr)},
                                  {"duplicateOf", ended.status == "duplicate" ? json("t0") : json(nullptr)},
                                  {"trackTitle", optional(ended.trackTitle)},
                                  {"updatedAt", "2025-01-02T03:04:05.678Z"}}
                                 .dump());
}

Answer AdminRoutes::State::route(const RecordedRequest& request) {
    const std::vector<std::string> at = segmentsOf(request.path);
    const std::string& method = request.method;
    // Matches when the number of segments agrees and each one is equal, with "{}" standing for any
    // one segment. So {"uploads", "{}", "replace"} fits uploads/up-3/replace but not uploads/up-3.
    const auto is = [&](std::initializer_list<std::string_view> shape) {
        if (at.size() != shape.size()) {
            return false;
        }
        std::size_t index = 0;
        for (const std::string_view part : shape) {
            if (part != "{}" && part != at[index]) {
                return false;
            }
            ++index;
        }
        return true;
    };

    if (method == "GET" && is({"health"})) {
        return Answer::json(200, health);
    }
    if (method == "GET" && is({"uploads"})) {
        json items = json::array();
        for (Upload& upload : uploads) {
            // Reading the list must not move an analysis on, hence false. The body is parsed again
            // so that the items are objects and not quoted text.
            items.push_back(json::parse(statusOf(upload, false).body));
        }
        return Answer::json(200, json{{"items", items}}.dump());
    }
    if (method == "POST" && is({"uploads"})) {
        // With exceptions off, malformed text gives a discarded value. That is not an object, so
        // it ends in the 400 below.
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("filename") || !body["filename"].is_string() ||
            !body.contains("size") || !body["size"].is_number_integer()) {
            return Answer::envelope(400, "bad_request", "filename and size expected");
        }
        Upload upload;
        // The counter only grows, so an id is not used again after its upload was deleted.
        upload.id = "up-" + std::to_string(++created);
        upload.filename = body["filename"].get<std::string>();
        upload.size = body["size"].get<std::int64_t>();
        uploads.push_back(upload);
        Answer answer = Answer::json(201, json{{"id", upload.id}, {"chunkBytes", chunkBytes}}.dump());
        // The upload is already in the list while its answer is held, so a test can see it there.
        // The gate is just attached here; waiting in this place would keep the lock and block the
        // other requests.
        if (const auto gate = creationGates.find(upload.filename); gate != creationGates.end()) {
            answer.heldBeforeHead(gate->second);
        }
        return answer;
    }
    // Must stand before the branch for single uploads, which would take "clear" for an id and
    // answer 404.
    if (method == "POST" && is({"uploads", "clear"})) {
        std::erase_if(uploads, [&](Upload& upload) {
            // Asks for the status as a client would see it, again without advancing. Uploads still
            // "uploading" or "processing" stay.
            const std::string status = json::parse(statusOf(upload, false).body)["status"];
            return status == "ready" || status == "error" || status == "duplicate" || status == "cancelled";
        });
        return acknowledged();
    }
    if (at.size() >= 2 && at[0] == "uploads") {
        // The id is resolved before the method is looked at, so an unknown upload gets the same
        // 404 for all of them.
        Upload* upload = find(at[1]);
        if (!upload) {
            return Answer::envelope(404, "not_found", "No such upload");
        }
        if (method == "GET" && at.size() == 2) {
            // A fixed answer also leaves the analysis step untouched.
            return statusAnswer ? *statusAnswer : statusOf(*upload);
        }
        if (method == "DELETE" && at.size() == 2) {
            std::erase_if(uploads, [&](const Upload& each) { return each.id == at[1]; });
            return acknowledged();
        }
        if (method == "POST" && is({"uploads", "{}", "replace"})) {
            return replaceAnswer ? *replaceAnswer : acknowledged();
        }
        if (method == "PATCH" && at.size() == 2) {
            // Counted before the offset is checked, so a refused chunk uses up its number and the
            // script for it. A chunk for an unknown upload is not counted.
            const std::size_t attempt = chunkAttempts++;
            const auto offset = offsetOf(request.query);
            if (!offset) {
                return Answer::envelope(400, "bad_offset", "offset expected");
            }
            const auto script = chunkScripts.find(attempt);
            const auto held = static_cast<std::int64_t>(upload->bytes.size());
            // A scripted attempt that does not keep its bytes also skips the offset check and goes
            // straight to its answer.
            const bool keep = script == chunkScripts.end() || script->second.keepBytes;
            // If 1000 bytes are held, a chunk at 500 or at 1500 is refused. This is also what a
            // client meets when it repeats a chunk that was kept although its answer was lost. A
            // script that keeps bytes is refused here as well, and its own answer is not sent.
            if (keep && *offset != held) {
                return Answer::envelope(409, "offset_mismatch", "The server holds " + std::to_string(held) + " bytes");
            }
            if (keep) {
                upload->bytes += request.body;
                upload->chunks.push_back({*offset, request.body.size()});
            }
            return script == chunkScripts.end() ? Answer::empty(204) : script->second.answer;
        }
    }
    if ((method == "PATCH" && is({"tracks"})) || (method == "POST" && is({"tracks", "delete"})) ||
        (method == "PATCH" && is({"albums", "{}"})) || (method == "POST" && is({"albums", "{}", "delete"})) ||
        (method == "POST" && is({"lyrics", "generate"}))) {
        return acknowledged();
    }
    if (method == "PUT" && is({"albums", "{}", "artwork"})) {
        return Answer::empty(204);
    }
    // Also reached for an existing upload when method and shape fit no branch, such as PUT
    // uploads/up-1.
    return Answer::envelope(404, "no_route", "No administration route");
}

// The text is not parsed, so a test can also serve a malformed report.
void AdminRoutes::setHealth(std::string json) {
    std::lock_guard lock(state_->mutex);
    state_->health = std::move(json);
}

// Only announced in the answer to a creation; the length of arriving chunks is not compared with
// it.
void AdminRoutes::setChunkBytes(std::int64_t chunkBytes) {
    std::lock_guard lock(state_->mutex);
    state_->chunkBytes = chunkBytes;
}

// Uploads already under analysis keep their step, which then counts in the new list.
void AdminRoutes::setAnalysis(std::vector<std::string> statuses) {
    std::lock_guard lock(state_->mutex);
    state_->analysis = std::move(statuses);
}

// Has no effect for a number that has already been used up.
void AdminRoutes::scriptChunk(std::size_t attempt, ChunkScript script) {
    std::lock_guard lock(state_->mutex);
    state_->chunkScripts[attempt] = std::move(script);
}

// The list of uploads does not use this answer and goes on showing the real records.
void AdminRoutes::answerStatusReads(Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->statusAnswer = std::move(answer);
}

// Looked up at each status read, so it may be set after the upload was created.
void AdminRoutes::setOutcome(const std::string& filename, Outcome outcome) {
    std::lock_guard lock(state_->mutex);
    state_->outcomes[filename] = std::move(outcome);
}

// Looked up while the creation is handled, so it must be set before that request arrives.
void AdminRoutes::holdCreation(const std::string& filename, std::shared_ptr<Gate> gate) {
    std::lock_guard lock(state_->mutex);
    state_->creationGates[filename] = std::move(gate);
}

void AdminRoutes::answerReplace(Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->replaceAnswer = std::move(answer);
}

void AdminRoutes::addUpload(std::string text) {
    std::lock_guard lock(state_->mutex);
    // Text that is not JSON, or has no "id", throws before the list is changed. A "status" text is
    // needed too if the test calls uploads/clear.
    const json value = json::parse(text);
    Upload upload;
    upload.id = value.at("id").get<std::string>();
    upload.filename = value.value("filename", "");
    upload.fixed = std::move(text);
    state_->uploads.push_back(std::move(upload));
}

// Returns a copy, since the upload may change once the lock is gone. An unknown id gives the same
// empty text as an upload without bytes.
std::string AdminRoutes::bytesOf(const std::string& uploadID) const {
    std::lock_guard lock(state_->mutex);
    const Upload* upload = state_->find(uploadID);
    return upload ? upload->bytes : std::string();
}

std::vector<AdminRoutes::Chunk> AdminRoutes::chunksOf(const std::string& uploadID) const {
    std::lock_guard lock(state_->mutex);
    const Upload* upload = state_->find(uploadID);
    return upload ? upload->chunks : std::vector<Chunk>();
}

// In list order, so oldest first.
std::vector<std::string> AdminRoutes::uploadIDs() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> ids;
    for (const Upload& upload : state_->uploads) {
        ids.push_back(upload.id);
    }
    return ids;
}

} // namespace lyrelle::test
