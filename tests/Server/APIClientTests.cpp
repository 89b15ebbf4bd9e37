/*
 * Runs APIClient against a local server double and checks what goes over the wire, which error
 * each answer becomes, and what the shared Connectivity learns from it. The fixture wires server,
 * connectivity, credential store and client together; a test sets an answer with server.on, makes
 * a call, then reads the recorded requests or the queue of connectivity states. Where the double
 * cannot show something, small helpers take over: a server that reads slowly, transports that
 * record or script their answers, and a store that fails to save. The last test changes the
 * credential while eight threads send requests.
 */
#include "Library/Lyrics.hpp"
#include "Server/APIClient.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Server/TransportError.hpp"
#include "Server/WireOK.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "Support/ErrorThrownBy.hpp"
#include "Support/LoopbackListener.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::ServerDouble;

// Two calls with the same arguments give equal credentials, so tests use this both to store one
// and to state what they expect back.
Credential credentialFor(std::string server, std::string token = "tok-123") {
    return Credential{std::move(server), std::move(token), "csrf-456",
                      Account{"u1", "ann@example.org", "Ann", "listener", false}, std::nullopt};
}

using test::apiErrorOf;

class APIClientTest : public ::testing::Test {
protected:
    // The raw pointer is taken before the store moves into the client, which then owns it. It is
    // valid only while that client lives, so a test that replaces the client must do so through
    // this method.
    std::unique_ptr<APIClient> makeClient(std::optional<Credential> stored) {
        auto memory = std::make_unique<MemoryCredentialStore>(std::move(stored));
        store = memory.get();
        return std::make_unique<APIClient>(server.baseURL(), std::move(memory), connectivity);
    }

    ServerDouble server;
    Connectivity connectivity;
    // Must stay above client: the initialiser of client calls makeClient, which sets this pointer,
    // and a null initialiser running afterwards would wipe it. The server and connectivity stand
    // above for the same reason, as makeClient reads both.
    MemoryCredentialStore* store = nullptr;
    std::unique_ptr<APIClient> client = makeClient(credentialFor(server.baseURL()));
};

// Typed calls, raw exchanges and prepared requests are each refused as offline, and the count of 0
// shows that this happens before anything is sent. The probe alone disregards the switch, which
// takes the count to 1.
TEST_F(APIClientTest, ForcedOfflineSendsNothingButTheProbeStillGoesOut) {
    server.on("GET", "/api/health", Answer::empty(200));
    connectivity.setForcedOffline(true);
    const APIError offline = APIError::offline();

    EXPECT_EQ(apiErrorOf([&] { client->get<Json>("library/sync/me"); }), offline);
    EXPECT_EQ(apiErrorOf([&] {
                  client->send<WireOK>("POST", "auth/device/start", Json{{"deviceName", "x"}}, {}, false);
              }),
              offline);
    EXPECT_EQ(apiErrorOf([&] {
                  client->exchange("PUT", "admin/albums/a/artwork", {}, "img", "image/png", true, 5s);
              }),
              offline);
    EXPECT_EQ(apiErrorOf([&] { client->authorizedRequest("stream/t1", {}, "GET"); }), offline);
    EXPECT_EQ(server.requestCount(), 0u);

    EXPECT_TRUE(client->probe());
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(APIClientTest, TakesOverOnlyACredentialOfExactlyTheSameServer) {
    EXPECT_EQ(client->currentCredential(), credentialFor(server.baseURL()));
    EXPECT_EQ(client->account()->displayName, "Ann");

    std::string withoutSlash = server.baseURL();
    // The base address ends with a slash, so the two addresses differ by that character alone; it
    // is enough for the credential to be ignored, while the store keeps it.
    withoutSlash.pop_back();
    client = makeClient(credentialFor(withoutSlash));
    EXPECT_FALSE(client->currentCredential());
    EXPECT_FALSE(client->account());
    EXPECT_EQ(store->load(), credentialFor(withoutSlash)); // left untouched

    // A stored token that a Cookie header cannot carry is not taken over either.
    client = makeClient(credentialFor(server.baseURL(), "tok\r\nX-Evil: 1"));
    EXPECT_FALSE(client->currentCredential());
}

// A DELETE given no body still sends "{}" with its content type and the CSRF token. A GET sends
// neither body nor token, though both carry the session cookie.
TEST_F(APIClientTest, SendPutsCredentialCSRFAndBodyRulesOnTheWire) {
    server.on("DELETE", "/api/v1/library/playlists/p1", Answer::json(200, "{}"));
    server.on("GET", "/api/v1/auth/session", Answer::json(200, "{}"));

    client->send<WireOK>("DELETE", "library/playlists/p1");
    client->send<Json>("GET", "auth/session");

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    const auto& remove = received[0];
    EXPECT_EQ(remove.method, "DELETE");
    EXPECT_EQ(remove.body, "{}");
    EXPECT_EQ(remove.header("Content-Type"), "application/json");
    EXPECT_EQ(remove.header("X-CSRF-Token"), "csrf-456");
    EXPECT_EQ(remove.header("Cookie"), "lyrelle_session=tok-123");
    EXPECT_EQ(remove.header("Accept"), "application/json");
    EXPECT_EQ(remove.header("User-Agent"), APIClient::userAgent());
    // Counted because header() could hide a second Cookie line behind the first.
    EXPECT_EQ(remove.headerCount("Cookie"), 1u);

    const auto& get = received[1];
    EXPECT_EQ(get.body, "");
    EXPECT_FALSE(get.header("Content-Type"));
    EXPECT_FALSE(get.header("X-CSRF-Token"));
    EXPECT_EQ(get.header("Cookie"), "lyrelle_session=tok-123");
}

// The final false turns authentication off: although the client holds a credential, neither cookie
// nor CSRF token goes out. The User-Agent is sent regardless.
TEST_F(APIClientTest, UnauthenticatedSendCarriesNoCredential) {
    server.on("POST", "/api/v1/auth/device/start", Answer::json(200, R"({"deviceCode":"d"})"));
    const Json answer =
        client->send<Json>("POST", "auth/device/start", Json{{"deviceName", "Zoe"}}, {}, false);
    EXPECT_EQ(answer["deviceCode"], "d");
    const auto sent = server.requests().at(0);
    EXPECT_EQ(Json::parse(sent.body), (Json{{"deviceName", "Zoe"}}));
    EXPECT_FALSE(sent.header("Cookie"));
    EXPECT_FALSE(sent.header("X-CSRF-Token"));
    EXPECT_EQ(sent.header("User-Agent"), APIClient::userAgent());
}

TEST_F(APIClientTest, AuthorizedRequestSetsCSRFForEveryMethodButExactlyGETAndHEAD) {
    // The method is compared with case: "get" and "head" count as other methods and carry the
    // token, so an unusual spelling gets the header too many, not too few.
    const struct {
        std::string method;
        bool csrf;
    } cases[] = {{"GET", false}, {"HEAD", false}, {"get", true},   {"head", true},
                 {"POST", true}, {"PUT", true},   {"PATCH", true}, {"DELETE", true}};
    for (const auto& row : cases) {
        const HttpRequest request = client->authorizedRequest("stream/t1", {{"v", "compat"}}, row.method);
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.headers.contains("X-CSRF-Token"), row.csrf) << row.method;
        EXPECT_EQ(request.headers.value("Cookie"), "lyrelle_session=tok-123");
        EXPECT_EQ(request.headers.value("User-Agent"), APIClient::userAgent());
        EXPECT_EQ(request.timeout, 60s);
        EXPECT_EQ(request.url, server.baseURL() + "api/v1/stream/t1?v=compat");
    }
}

// The handler belongs to a 401 from the server. A missing credential is noticed locally, so the
// caller gets the same error but the handler does not run and no request leaves.
TEST_F(APIClientTest, WithoutCredentialAuthenticatedRequestsFailWithoutRunningTheHandler) {
    int handlerRuns = 0;
    client = makeClient(std::nullopt);
    client->setUnauthenticatedHandler([&] { ++handlerRuns; });
    EXPECT_EQ(apiErrorOf([&] { client->get<Json>("library/sync/me"); }), APIError::unauthenticated());
    EXPECT_EQ(apiErrorOf([&] { client->authorizedRequest("x", {}, "GET"); }), APIError::unauthenticated());
    EXPECT_EQ(handlerRuns, 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(APIClientTest, QueryPairsGoOutSortedAndIdsStayOneSegment) {
    server.on("GET", "/api/v1/admin/uploads", Answer::json(200, R"({"items":[]})"));
    // The wildcard answers both lyrics requests, whose encoded ids still fill one segment.
    server.on("GET", "/api/v1/library/tracks/*", Answer::json(200, "null"));

    client->get<Json>("admin/uploads", {{"limit", "200"}, {"filter", "all"}});
    client->get<std::optional<Lyrics>>("library/tracks/" + APIClient::segment("..") + "/lyrics");
    // The "?" of this id is encoded as well; left alone, it would turn the rest of the path into a
    // query, which the empty query below rules out.
    client->get<std::optional<Lyrics>>("library/tracks/" + APIClient::segment("../../admin/x?y") + "/lyrics");

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].query, "filter=all&limit=200");
    EXPECT_EQ(received[1].path, "/api/v1/library/tracks/%2E%2E/lyrics");
    EXPECT_EQ(received[2].path, "/api/v1/library/tracks/..%2F..%2Fadmin%2Fx%3Fy/lyrics");
    EXPECT_EQ(received[2].query, "");
}

TEST_F(APIClientTest, UnreachableStatusesAreOfflineAndOtherAnswersMarkTheServerReachable) {
    // Each round ends with a 500, which puts connectivity back online, so the next status has to
    // take it offline anew. A 500 shows that the server itself answered, so it is an HTTP error
    // and not offline.
    for (const int status : {502, 503, 504}) {
        server.on("GET", "/api/v1/x", Answer::text(status, "<html>down</html>"));
        EXPECT_EQ(apiErrorOf([&] { client->get<Json>("x"); }), APIError::offline()) << status;
        EXPECT_FALSE(connectivity.isOnline()) << status;

        server.on("GET", "/api/v1/x", Answer::text(500, "<html>oops</html>"));
        EXPECT_EQ(apiErrorOf([&] { client->get<Json>("x"); }), APIError::http(500, "http_500", "HTTP 500"));
        EXPECT_TRUE(connectivity.isOnline()) << status;
    }
}

TEST_F(APIClientTest, FailuresReachConnectivityOncePerRequest) {
    auto states = connectivity.states();
    // The queue begins with the current state, which is taken off here so that what follows is
    // change alone.
    ASSERT_EQ(states.tryNext(), true);
    server.on("GET", "/api/v1/x", Answer::empty(503));
    EXPECT_THROW(client->get<Json>("x"), APIError);
    EXPECT_THROW(client->get<Json>("x"), APIError);
    // Two failed requests leave a single false: the second finds the state already offline and
    // adds nothing to the queue.
    EXPECT_EQ(states.tryNext(), false);
    EXPECT_EQ(states.tryNext(), std::nullopt);
}

TEST_F(APIClientTest, A401EndsTheSessionOnlyForAuthenticatedRequests) {
    std::vector<std::thread::id> handlerThreads;
    // The handler runs on the thread that made the request, before the call returns, so the vector
    // needs no lock.
    client->setUnauthenticatedHandler([&] { handlerThreads.push_back(std::this_thread::get_id()); });
    server.on("GET", "/api/v1/auth/session", Answer::envelope(401, "session_expired", "Session expired"));
    server.on("POST", "/api/v1/auth/device/poll", Answer::envelope(401, "bad_code", "Unknown code"));
    server.on("POST", "/api/v1/auth/device/start", Answer::empty(401));

    EXPECT_EQ(apiErrorOf([&] { client->get<Json>("auth/session"); }), APIError::unauthenticated());
    ASSERT_EQ(handlerThreads.size(), 1u);
    EXPECT_EQ(handlerThreads[0], std::this_thread::get_id());
    EXPECT_TRUE(client->currentCredential()); // the handler decides what follows

    // Sent without a credential, a 401 says nothing about the session. It stays an ordinary HTTP
    // error with the server's code, and the handler count remains 1.
    EXPECT_EQ(apiErrorOf([&] {
                  client->send<Json>("POST", "auth/device/poll", Json{{"deviceCode", "d"}}, {}, false);
              }),
              APIError::http(401, "bad_code", "Unknown code"));
    EXPECT_EQ(apiErrorOf([&] { client->send<Json>("POST", "auth/device/start", std::nullopt, {}, false); }),
              APIError::http(401, "http_401", "HTTP 401"));
    EXPECT_EQ(handlerThreads.size(), 1u);

    // exchange follows its `authenticated` flag too.
    server.on("PUT", "/api/v1/admin/albums/a/artwork", Answer::empty(401));
    EXPECT_EQ(apiErrorOf(
                  [&] { client->exchange("PUT", "admin/albums/a/artwork", {}, "x", "image/png", true, 5s); }),
              APIError::unauthenticated());
    EXPECT_EQ(handlerThreads.size(), 2u);
}

TEST_F(APIClientTest, ErrorEnvelopesGiveCodeAndMessageWithIndependentFallbacks) {
    // Code and message fall back separately: a null message gives "HTTP 404" beside the given
    // code, and the reverse. A value of the wrong type, such as the code 7, voids the whole
    // envelope, so its message "m" is lost too.
    const struct {
        Answer answer;
        APIError expected;
    } cases[] = {
        {Answer::envelope(404, "not_found", std::nullopt), APIError::http(404, "not_found", "HTTP 404")},
        {Answer::envelope(404, std::nullopt, "Gone fishing"),
         APIError::http(404, "http_404", "Gone fishing")},
        {Answer::text(404, "<html>Not Found</html>"), APIError::http(404, "http_404", "HTTP 404")},
        {Answer::json(404, R"({"error":{"code":7,"message":"m"}})"),
         APIError::http(404, "http_404", "HTTP 404")},
        {Answer::json(409, R"({"error":{"code":"conflict","message":null}})"),
         APIError::http(409, "conflict", "HTTP 409")},
        {Answer::json(410, R"({"error":"gone"})"), APIError::http(410, "http_410", "HTTP 410")},
        {Answer::json(429, R"([{"error":{"code":"x"}}])"), APIError::http(429, "http_429", "HTTP 429")},
        {Answer::json(403, R"({"error":{"code":"forbidden","message":"No","extra":1},"x":2})"),
         APIError::http(403, "forbidden", "No")},
        {Answer::empty(416), APIError::http(416, "http_416", "HTTP 416")},
    };
    for (const auto& row : cases) {
        // Setting the route again replaces its answer, so one path serves the whole table.
        server.on("GET", "/api/v1/x", row.answer);
        EXPECT_EQ(apiErrorOf([&] { client->get<Json>("x"); }), row.expected) << row.answer.body;
    }
    // Even error answers prove that the server can be reached.
    EXPECT_TRUE(connectivity.isOnline());
}

TEST_F(APIClientTest, EmptySuccessfulBodiesFollowEachOperationsRule) {
    server.on("POST", "/api/v1/library/history", Answer::empty(200));
    server.on("PUT", "/api/v1/admin/albums/a/artwork", Answer::empty(204));
    server.on("GET", "/api/v1/library/sync/me", Answer::empty(200));

    // An empty body is success for WireOK, which asks for no content, and plain data for exchange.
    // A typed get of Json has nothing to parse and throws.
    EXPECT_NO_THROW(client->send<WireOK>("POST", "library/history", Json{{"events", Json::array()}}));
    const HttpResponse exchanged =
        client->exchange("PUT", "admin/albums/a/artwork", {}, std::string("\x89PNG\0", 5),
                         "application/octet-stream", true, 120s);
    EXPECT_EQ(exchanged.status, 204);
    EXPECT_EQ(exchanged.body, "");
    EXPECT_THROW(client->get<Json>("library/sync/me"), JsonError);

    // The body holds a zero byte, hence the explicit length 5 on both sides: a comparison of C
    // strings would stop before it.
    const auto upload = server.requestsTo("/api/v1/admin/albums/a/artwork").at(0);
    EXPECT_EQ(upload.body, std::string("\x89PNG\0", 5));
    EXPECT_EQ(upload.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(upload.header("X-CSRF-Token"), "csrf-456");
}

TEST_F(APIClientTest, TypedGetDecodesOptionalValuesAndPassesDecodingErrorsOn) {
    server.on("GET", "/api/v1/library/tracks/t1/lyrics",
              Answer::json(200, R"({"state":"ready","lines":[{"t":0,"e":900,"text":"La"}]})"));
    server.on("GET", "/api/v1/library/tracks/t2/lyrics", Answer::json(200, "null"));
    server.on("GET", "/api/v1/library/tracks/t3/lyrics", Answer::json(200, R"({"state":1})"));

    const auto lyrics = client->get<std::optional<Lyrics>>("library/tracks/t1/lyrics");
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->lines.at(0).text, "La");
    // A JSON null is a valid answer meaning no lyrics, and becomes an empty optional.
    EXPECT_FALSE(client->get<std::optional<Lyrics>>("library/tracks/t2/lyrics"));
    // A mistyped field throws JsonError and is not turned into an APIError, so callers can tell
    // bad content from a failed request.
    EXPECT_THROW(client->get<std::optional<Lyrics>>("library/tracks/t3/lyrics"), JsonError);
}

TEST_F(APIClientTest, AnIdleTimeoutIsOfflineAndReportsAFailure) {
    // The answer comes after 3 s against a timeout of 1 s, leaving two seconds of margin on a slow
    // machine.
    server.on("GET", "/api/v1/admin/health", Answer::json(200, "{}").delayed(3s));
    // libcurl's idle window counts whole seconds, so this test waits one.
    const APIError error =
        apiErrorOf([&] { client->exchange("GET", "admin/health", {}, std::nullopt, "", true, 1s); });
    EXPECT_EQ(error, APIError::offline());
    EXPECT_TRUE(APIClient::isOffline(error));
    EXPECT_FALSE(connectivity.isOnline());
}

// A loopback server that takes an upload's body slowly: `piece` bytes every `interval`, then answers
// 204. With no piece it reads the request's head and nothing more, until it goes. Its receive buffer
// is small, so that what it has not read holds the client back.
class SlowReadingServer {
public:
    SlowReadingServer(std::size_t piece, std::chrono::milliseconds interval)
        : piece_(piece), interval_(interval), thread_([this] { serve(); }) {}
    // The flag is set under the mutex so that serve() cannot miss it between testing it and
    // falling asleep. Then the wait is woken, a pending accept is ended, and the join comes last,
    // since the thread uses the members until it returns.
    ~SlowReadingServer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        listener_.shutdown();
        thread_.join();
    }

    std::string url() const { return listener_.url(); }
    std::size_t bodyBytesRead() const { return bodyBytes_; }

private:
    // Whether the server is going, after waiting `pause` for it.
    bool stoppingAfter(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex_);
        // Returns true at once when stopping_ is set, even if it was set before the wait began,
        // and false when the pause has run out.
        return stopped_.wait_for(lock, pause, [this] { return stopping_; });
    }

    void serve() {
        const FileDescriptor connection = listener_.accept();
        // The listener gives an empty descriptor when it is shut down before a client connects.
        if (!connection) {
            return;
        }
        std::string head;
        char byte = 0;
        // Reading byte by byte stops exactly after the blank line. A larger read could swallow the
        // start of the body, which would then be missing from the count.
        while (!head.ends_with("\r\n\r\n") && ::recv(connection.get(), &byte, 1, 0) == 1) {
            head += byte;
        }
        const std::size_t at = head.find("Content-Length: ");
        // "Content-Length: " has 16 characters, so the number starts there, and stoul stops at the
        // line break. Without the header there is no body to read.
        std::size_t remaining = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        std::vector<char> buffer(std::max<std::size_t>(piece_, 1));
        // Every round waits once and then takes one piece, so pieces of 256 KiB need 32 rounds for
        // 8 MiB. With a piece of 0 the loop is skipped.
        while (piece_ > 0 && remaining > 0 && !stoppingAfter(interval_)) {
            std::size_t taken = 0;
            // recv may return less than asked, so this repeats until the piece, or the shorter
            // rest of the body, is complete.
            while (taken < std::min(piece_, remaining)) {
                const ssize_t got =
                    ::recv(connection.get(), buffer.data(), std::min(piece_, remaining) - taken, 0);
                if (got <= 0) {
                    // A closed or failed connection ends both loops: the outer one sees nothing
                    // remaining. The bytes already taken are still counted below.
                    remaining = 0;
                    break;
                }
                taken += std::size_t(got);
            }
            // After an early end remaining is 0 while taken may not be; the minimum keeps the
            // unsigned subtraction from wrapping round.
            remaining -= std::min(remaining, taken);
            bodyBytes_ += taken;
        }
        if (piece_ > 0) {
            // Sent after the last update of bodyBytes_, so a client that has its 204 reads the
            // final count. MSG_NOSIGNAL makes a vanished peer an error instead of a signal that
            // would end the test process.
            const std::string answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
            ::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        } else {
            // Holds the connection open and silent, which is what stalls the client. The
            // destructor cuts the hour short.
            stoppingAfter(std::chrono::hours(1));
        }
        ::shutdown(connection.get(), SHUT_RDWR);
    }

    const std::size_t piece_;
    const std::chrono::milliseconds interval_;
    const test::LoopbackListener listener_{16 * 1024};
    // Atomic because the test reads it from its own thread while serve() may be adding to it.
    std::atomic<std::size_t> bodyBytes_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    // Declared last, since members are built in order and the thread starts running at once: the
    // mutex, the condition variable, the flag and the listener must exist by then.
    std::thread thread_;
};

// An 8 MiB chunk on a link slower than its timeout allows as a whole: it arrives, since its bytes
// never stop moving for that long; one whose bytes stop goes no further than its timeout.
TEST(APIClientUploads, TheTimeoutOfAnUploadBoundsItsPausesAndNotItsLength) {
    Connectivity connectivity;
    const std::string chunk(8 * 1024 * 1024, 'c');
    {
        // 256 KiB every 80 ms: about 2.6 s against a timeout of 1 s.
        SlowReadingServer slow(256 * 1024, 80ms);
        APIClient client(slow.url(), std::make_unique<MemoryCredentialStore>(credentialFor(slow.url())),
                         connectivity);
        // 32 pieces at 80 ms take 2.56 s, beyond the 1 s timeout as a whole, but no pause between
        // pieces comes near it.
        EXPECT_EQ(client.upload("PATCH", "admin/uploads/up-1", {{"offset", "0"}}, chunk, 1s).status, 204);
        EXPECT_EQ(slow.bodyBytesRead(), chunk.size());
        EXPECT_TRUE(connectivity.isOnline());
    }
    // This server takes nothing of the body. Once the buffers between the two ends are full the
    // client can send no more, so 8 MiB is needed to reach that point; a small chunk would vanish
    // into the buffers.
    SlowReadingServer stalled(0, 0ms);
    APIClient client(stalled.url(), std::make_unique<MemoryCredentialStore>(credentialFor(stalled.url())),
                     connectivity);
    EXPECT_EQ(apiErrorOf([&] {
                  client.upload("PATCH", "admin/uploads/up-1", {{"offset", "0"}}, chunk, 1s);
              }),
              APIError::offline());
    EXPECT_FALSE(connectivity.isOnline());
}

// Records what the client hands the transport and answers 200 "{}".
class RecordingTransport final : public HttpTransport {
public:
    HttpResponse send(const HttpRequest& request, std::stop_token) override {
        // Keeps a copy, since the caller's request may be gone by the time the test looks.
        sent.push_back(request);
        return HttpResponse{200, {}, "{}"};
    }
    std::vector<HttpRequest> sent;
};

TEST(APIClientLimits, RequestsEndAtTheirTimeoutAsAWholeButUploadsAtAPauseAndAllBoundTheirAnswers) {
    Connectivity connectivity;
    auto recording = std::make_unique<RecordingTransport>();
    // The reference is taken before the pointer moves into the client, which owns the transport
    // from then on.
    RecordingTransport& transport = *recording;
    APIClient client("http://127.0.0.1:1/",
                     std::make_unique<MemoryCredentialStore>(credentialFor("http://127.0.0.1:1/")),
                     connectivity, std::move(recording));
    client.get<Json>("auth/session");
    client.send<Json>("POST", "auth/device/poll", Json{{"deviceCode", "d"}}, {}, false);
    client.exchange("GET", "art/a1", {{"s", "320"}}, std::nullopt, "", true, 120s);
    client.probe();
    // In the order of the calls above: the two JSON calls use the default of 30 s, exchange the
    // 120 s passed to it, and the probe its own 6 s.
    const std::chrono::milliseconds expected[] = {30s, 30s, 120s, 6s};
    ASSERT_EQ(transport.sent.size(), std::size(expected));
    for (std::size_t i = 0; i < transport.sent.size(); ++i) {
        EXPECT_EQ(transport.sent[i].timeout, expected[i]) << i;
        // For these four the idle limit and the overall limit are equal, so an answer that
        // trickles in still ends on time.
        EXPECT_EQ(transport.sent[i].totalTimeout, expected[i]) << i;
        EXPECT_EQ(transport.sent[i].maxBodyBytes, APIClient::maxAnswerBytes) << i;
    }
    // Uploads take as long as the link needs: their timeout bounds a pause alone.
    transport.sent.clear();
    client.upload("PATCH", "admin/uploads/up-1", {{"offset", "0"}}, "chunk", 300s);
    // The recorder reads no body, so no open file has to stand behind this one.
    client.upload("PUT", "admin/albums/a/artwork", {}, HttpRequest::FileBody{-1, 0}, 120s);
    ASSERT_EQ(transport.sent.size(), 2u);
    for (const HttpRequest& upload : transport.sent) {
        EXPECT_FALSE(upload.totalTimeout) << upload.url;
        EXPECT_EQ(upload.maxBodyBytes, APIClient::maxAnswerBytes) << upload.url;
        EXPECT_EQ(upload.headers.value("Content-Type"), "application/octet-stream") << upload.url;
    }
    EXPECT_EQ(transport.sent[0].timeout, 300s);
    EXPECT_EQ(transport.sent[1].timeout, 120s);
    // Streams build their requests here too and keep idle timeouts only.
    const HttpRequest stream = client.authorizedRequest("stream/t1", {}, "GET");
    // A stream may last as long as its listener wants, so neither an overall time nor a size limit
    // is set on it.
    EXPECT_FALSE(stream.totalTimeout);
    EXPECT_FALSE(stream.maxBodyBytes);
}

TEST_F(APIClientTest, ADeeplyNestedOrHugeAnswerIsRefused) {
    server.on("POST", "/api/v1/auth/login/options",
              Answer::json(200, std::string(100'000, '[') + std::string(100'000, ']')));
    // 100,000 nested arrays must end as a parsing error; a parser recursing that deep could
    // exhaust the stack.
    EXPECT_THROW(client->send<Json>("POST", "auth/login/options", std::nullopt, {}, false), JsonError);
    server.on("GET", "/api/v1/deep", Answer::json(500, std::string(100'000, '{') + "}"));
    // Reading the error envelope meets the same depth and falls back to the status, so the caller
    // still gets an HTTP error.
    EXPECT_EQ(apiErrorOf([&] { client->get<Json>("deep"); }), APIError::http(500, "http_500", "HTTP 500"));

    // Its length is declared: refused before the body comes, however slow the machine.
    server.on("GET", "/api/v1/huge",
              Answer::json(200, "[" + std::string(APIClient::maxAnswerBytes, ' ') + "]"));
    EXPECT_EQ(apiErrorOf([&] { client->get<Json>("huge"); }), APIError::invalidResponse());
}

TEST_F(APIClientTest, ServerTextsLoseControlCharactersAndAreCut) {
    const std::string longTail(2000, 'x');
    // The bytes c2 9b are the UTF-8 form of U+009B, a control character beyond ASCII that must go
    // too. The literal is split after it because "2" would otherwise be read as part of the hex
    // escape.
    server.on("GET", "/api/v1/a",
              Answer::envelope(400, "bad\r\ncode",
                               "Line one\r\nFORGED log line\x1b[31m red\xc2\x9b"
                               "2J é" +
                                   longTail + "é"));
    const APIError error = apiErrorOf([&] { client->get<Json>("a"); });
    EXPECT_EQ(error.code(), "badcode");
    // The prefix is 36 bytes for 35 characters, as "é" takes two. Only the escape byte itself is
    // removed, so its "[31m" stays as harmless text.
    EXPECT_EQ(error.message().substr(0, 36), "Line oneFORGED log line[31m red2J é");
    EXPECT_EQ(error.message().size(), APIError::maxServerTextBytes);
    const std::string text = error.what();
    EXPECT_EQ(text.find_first_of("\r\n\x1b"), std::string::npos) << text;
}

TEST_F(APIClientTest, CancellationPassesThroughAndReportsNothing) {
    // The answer is due after 5 s and the stop comes at 50 ms, so the request is well under way
    // when it is cancelled.
    server.on("GET", "/api/v1/x", Answer::json(200, "{}").delayed(5s));
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    auto states = connectivity.states();
    ASSERT_EQ(states.tryNext(), true);
    try {
        client->get<Json>("x", {}, stop.get_token());
        FAIL();
    } catch (const CancelledError& error) {
        EXPECT_FALSE(APIClient::isOffline(error));
    }
    // A cancelled request tells nothing about the server, so no change of state may follow.
    EXPECT_EQ(states.tryNext(), std::nullopt);
}

TEST_F(APIClientTest, ProbeIsTrueOnlyFor200AndReportsNothing) {
    // Health means exactly 200: even the successful 204 is not enough. A connection closed before
    // any answer gives false instead of an exception.
    const struct {
        Answer answer;
        bool healthy;
    } cases[] = {{Answer::json(200, R"({"ok":true})"), true},
                 {Answer::empty(204), false},
                 {Answer::empty(503), false},
                 {Answer::closedBeforeHead(), false}};
    auto states = connectivity.states();
    ASSERT_EQ(states.tryNext(), true);
    for (const auto& row : cases) {
        server.on("GET", "/api/health", row.answer);
        EXPECT_EQ(client->probe(), row.healthy) << row.answer.status;
    }
    // The failed probes would have queued a false if they were reported, as failed requests are.
    EXPECT_EQ(states.tryNext(), std::nullopt);
    const auto probe = server.requestsTo("/api/health").at(0);
    EXPECT_FALSE(probe.header("Cookie"));
    EXPECT_EQ(probe.header("Accept"), "application/json");

    server.stop();
    // With the server gone the probe still answers false and does not throw.
    EXPECT_FALSE(client->probe());
}

TEST_F(APIClientTest, ARefusedConnectionIsOffline) {
    server.stop();
    EXPECT_EQ(apiErrorOf([&] { client->send<Json>("POST", "auth/logout"); }), APIError::offline());
    EXPECT_FALSE(connectivity.isOnline());
}

TEST_F(APIClientTest, AdoptKeepsOnlyTokensThatHeadersCanCarry) {
    client = makeClient(std::nullopt);
    // Each token holds something that a cookie value may not contain: a separator, a blank, a line
    // break, a quote, a backslash or a character beyond ASCII.
    for (const std::string token : {"a;b", "a b", "a\r\nX: y", "a\"b", "a,b", "a\\b", "é"}) {
        EXPECT_EQ(apiErrorOf([&] { client->adopt(credentialFor(server.baseURL(), token)); }),
                  APIError::invalidResponse());
    }
    // The CSRF token travels in a header of its own, so it is checked as well, and one bad part
    // refuses the whole credential.
    Credential badCSRF = credentialFor(server.baseURL());
    badCSRF.csrfToken = "x\nSet-Cookie: y";
    EXPECT_EQ(apiErrorOf([&] { client->adopt(badCSRF); }), APIError::invalidResponse());
    // Refused credentials must leave no trace, neither in the client nor in the store.
    EXPECT_FALSE(client->currentCredential());
    EXPECT_FALSE(store->load());

    // The counterpart to the list above: the punctuation that remains permitted, so that
    // tightening the check too far fails here.
    const Credential good = credentialFor(server.baseURL(), "Zm9v.YmFy-_~!#$%&'()*+/:<=>?@[]^`{|}");
    client->adopt(good);
    EXPECT_EQ(client->currentCredential(), good);
    EXPECT_EQ(store->load(), good);

    client->forgetCredential();
    EXPECT_FALSE(client->currentCredential());
    EXPECT_FALSE(store->load());
}

class FailingStore final : public CredentialStore {
public:
    std::optional<Credential> load() const override { return std::nullopt; }
    // Stands for a store that cannot write, the one step of adopt that can fail after the
    // credential has passed its checks.
    void save(const Credential&) override { throw std::runtime_error("disk full"); }
    void clear() noexcept override {}
};

TEST_F(APIClientTest, AFailedSaveLeavesTheHeldCredential) {
    APIClient failing(server.baseURL(), std::make_unique<FailingStore>(), connectivity);
    // The store must be written before the client takes the credential over. In the other order
    // the client would hold one that is gone after a restart.
    EXPECT_THROW(failing.adopt(credentialFor(server.baseURL())), std::runtime_error);
    EXPECT_FALSE(failing.currentCredential());
}

// A transport that answers without touching the network.
class ScriptedTransport final : public HttpTransport {
public:
    explicit ScriptedTransport(std::function<HttpResponse()> answer) : answer_(std::move(answer)) {}
    // Runs the function anew for each send, on the caller's thread; whatever it throws leaves
    // through send.
    HttpResponse send(const HttpRequest&, std::stop_token) override { return answer_(); }

private:
    std::function<HttpResponse()> answer_;
};

TEST_F(APIClientTest, NonHTTPAnswersAndOtherTransportFailuresReportNothing) {
    const auto clientWith = [&](std::function<HttpResponse()> answer) {
        return APIClient(server.baseURL(),
                         std::make_unique<MemoryCredentialStore>(credentialFor(server.baseURL())),
                         connectivity, std::make_unique<ScriptedTransport>(std::move(answer)));
    };
    auto states = connectivity.states();
    ASSERT_EQ(states.tryNext(), true);

    // A default response has no HTTP status, so it is an invalid answer for a typed call and plain
    // unhealthy for the probe.
    APIClient notHTTP = clientWith([] { return HttpResponse{}; });
    EXPECT_EQ(apiErrorOf([&] { notHTTP.get<Json>("x"); }), APIError::invalidResponse());
    EXPECT_FALSE(notHTTP.probe());

    const TransportError certificate(NetErrorCode::serverCertificateUntrusted, 60);
    APIClient untrusted = clientWith([&]() -> HttpResponse { throw certificate; });
    try {
        untrusted.get<Json>("x");
        FAIL();
    } catch (const TransportError& error) {
        // The failure arrives unchanged, with its code intact. An untrusted certificate is not a
        // lack of connection, so it counts neither as offline nor as a report.
        EXPECT_EQ(error, certificate);
        EXPECT_FALSE(APIClient::isOffline(error));
    }
    EXPECT_EQ(states.tryNext(), std::nullopt);
}

TEST_F(APIClientTest, NoSecretReachesAnErrorText) {
    Credential secret = credentialFor(server.baseURL(), "SECRET-TOKEN");
    secret.csrfToken = "SECRET-CSRF";
    client->adopt(secret);
    server.on("DELETE", "/api/v1/a", Answer::envelope(400, "bad", "Bad request"));
    server.on("DELETE", "/api/v1/b", Answer::text(200, "not json"));
    server.on("DELETE", "/api/v1/c", Answer::closedBeforeHead());
    // A truncated answer whose last token is a secret: the parse error names no byte of it.
    server.on("DELETE", "/api/v1/d",
              Answer::json(200, R"({"status":"approved","sessionToken":"SECRET-TOKEN)"));
    std::vector<std::string> texts;
    // Four different ways to fail while the secrets are in use: an error envelope, a body that is
    // not JSON, a connection closed early, and JSON cut off inside the token.
    for (const std::string path : {"a", "b", "c", "d"}) {
        try {
            client->send<Json>("DELETE", path);
        } catch (const std::exception& error) {
            texts.emplace_back(error.what());
        }
    }
    try {
        // The semicolon makes adopt refuse this token, and the refusal must not quote it.
        client->adopt(credentialFor(server.baseURL(), "SECRET;TOKEN"));
    } catch (const std::exception& error) {
        texts.emplace_back(error.what());
    }
    // Shows that all five attempts did throw. Without this count, a call that succeeded would
    // simply have no text to search.
    ASSERT_EQ(texts.size(), 5u);
    for (const auto& text : texts) {
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    }
}

TEST_F(APIClientTest, ConcurrentRequestsSeeWholeCredentialsWhileTheyChange) {
    server.on("GET", "/api/v1/library/sync/me", Answer::json(200, R"({"ok":true})"));
    const Credential first = credentialFor(server.baseURL(), "first-token");
    const Credential second = credentialFor(server.baseURL(), "second-token");
    std::atomic<bool> done = false;
    std::atomic<int> succeeded = 0;
    std::atomic<int> unauthenticated = 0;
    std::atomic<int> unexpected = 0;
    {
        std::vector<std::jthread> requesters;
        for (int t = 0; t < 8; ++t) {
            requesters.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    try {
                        // Each attempt ends in exactly one of three counters, so 8 threads of 25
                        // attempts must add up to 200 below. Being unauthenticated is expected,
                        // when the credential has just been forgotten.
                        client->get<Json>("library/sync/me");
                        ++succeeded;
                    } catch (const APIError& error) {
                        (error == APIError::unauthenticated() ? unauthenticated : unexpected)++;
                    } catch (...) {
                        ++unexpected;
                    }
                }
            });
        }
        std::jthread changer([&] {
            for (int i = 0; !done; ++i) {
                // Cycles through first, second and none, one step per millisecond, so requests
                // meet both a replaced and a missing credential.
                if (i % 3 == 2) {
                    client->forgetCredential();
                } else {
                    client->adopt(i % 3 == 0 ? first : second);
                }
                std::this_thread::sleep_for(1ms);
            }
        });
        // Clearing the vector joins the requesters, so the credential keeps changing until the
        // last of them is done. The flag must be set next: the changer is joined at the end of
        // this scope and loops until it sees it.
        requesters.clear();
        done = true;
    }
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(succeeded + unauthenticated, 200);
    // Guards against a run in which every request came upon a missing credential and proved
    // nothing.
    EXPECT_GT(succeeded, 0);
    for (const auto& request : server.requests()) {
        const auto cookie = request.header("Cookie");
        // A cookie must match one of the three tokens in full, the first being the one that the
        // fixture stored; a mixture would mean that a request read the credential halfway through
        // a change.
        EXPECT_TRUE(cookie == "lyrelle_session=tok-123" || cookie == "lyrelle_session=first-token" ||
                    cookie == "lyrelle_session=second-token")
            << cookie.value_or("none");
    }
}

} // namespace
} // namespace lyrelle
