#pragma once

#include "ServerDouble/AuthRoutes.hpp"
#include "ServerDouble/ServerDouble.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lyrelle::test {

// The server's administration endpoints under "/api/v1/admin/", played statefully by a
// ServerDouble. Only a known session whose account has the role "admin" is served: no session gets
// 401, another role 403 "forbidden", a write without the session's CSRF token 403 "csrf".
//
//   GET    health                      the report of setHealth (a full one at first)
//   GET    uploads                     {"items":[every upload, oldest first]}
//   POST   uploads                     {"filename","size"} creates "up-1", "up-2"... and answers
//                                      201 {"id","chunkBytes"} (setChunkBytes, 1 MiB at first)
//   PATCH  uploads/{id}?offset=N       appends the body when N is the count held, else 409
//                                      "offset_mismatch"; 204
//   GET    uploads/{id}                "uploading" while bytes are missing, then each status of
//                                      setAnalysis in turn, the last one repeating, or at once the
//                                      outcome set for the file's name
//   POST   uploads/{id}/replace, DELETE uploads/{id}, POST uploads/clear (drops finished ones)
//   PATCH  tracks, PATCH albums/{id}, PUT albums/{id}/artwork (204), POST tracks/delete,
//   POST   albums/{id}/delete, POST lyrics/generate: {} (the journal of the double keeps the bodies)
// Ids in paths are percent-decoded; an unknown upload gets 404 "not_found".
//
// Threading: every member may be called from any thread while requests are served.
class AdminRoutes {
public:
    // What the double does with the chunk request number `attempt` (0 for the first PATCH it
    // receives, counted over every upload).
    struct ChunkScript {
        // Answered in place of 204.
        Answer answer;
        // Whether the chunk's bytes are kept all the same, as when an answer is lost on its way.
        bool keepBytes = false;
    };

    struct Chunk {
        std::int64_t offset;
        std::size_t length;
        friend bool operator==(const Chunk&, const Chunk&) = default;
    };

    // Installs the routes on `server`; `auth` tells who is asking.
    AdminRoutes(ServerDouble& server, const AuthRoutes& auth);

    void setHealth(std::string json);
    void setChunkBytes(std::int64_t chunkBytes);
    // The statuses an upload reports once every byte arrived; "ready" and "duplicate" name a track.
    void setAnalysis(std::vector<std::string> statuses);
    void scriptChunk(std::size_t attempt, ChunkScript script);
    // Answers every status read of an upload with `answer` from now on.
    void answerStatusReads(Answer answer);
    // How the server's analysis ends for the uploads of files named `filename`, from the first
    // status read once every byte arrived.
    struct Outcome {
        std::string status;
        std::optional<std::string> errorCode = std::nullopt;
        std::optional<std::string> errorDetail = std::nullopt;
        std::optional<std::string> trackTitle = std::nullopt;
    };
    void setOutcome(const std::string& filename, Outcome outcome);
    // The creation of each upload of a file named `filename` is answered once `gate` opens.
    void holdCreation(const std::string& filename, std::shared_ptr<Gate> gate);
    // Answers the replace requests with `answer` in place of {}.
    void answerReplace(Answer answer);
    // An upload in the list from the start, as its JSON object.
    void addUpload(std::string json);

    // The bytes the upload holds, in order, and the chunks it accepted.
    std::string bytesOf(const std::string& uploadID) const;
    std::vector<Chunk> chunksOf(const std::string& uploadID) const;
    std::vector<std::string> uploadIDs() const;

    static const char* const fullHealth;

private:
    struct Upload {
        std::string id;
        std::string filename;
        std::int64_t size = 0;
        std::string bytes;
        std::vector<Chunk> chunks;
        std::size_t analysisStep = 0;
        // Set for uploads added whole with addUpload.
        std::optional<std::string> fixed;
    };
    struct State {
        mutable std::mutex mutex;
        std::string health = fullHealth;
        std::int64_t chunkBytes = 1024 * 1024;
        std::vector<std::string> analysis{"processing", "ready"};
        std::map<std::size_t, ChunkScript> chunkScripts;
        std::size_t chunkAttempts = 0;
        std::vector<Upload> uploads;
        std::optional<Answer> statusAnswer;
        std::map<std::string, Outcome> outcomes;
        std::map<std::string, std::shared_ptr<Gate>> creationGates;
        std::optional<Answer> replaceAnswer;
        int created = 0;

        Answer route(const RecordedRequest& request);
        // The upload's record; `advance` moves a complete upload on to its next analysis status.
        Answer statusOf(Upload& upload, bool advance = true);
        Upload* find(const std::string& id);
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace lyrelle::test
