/*
 * Runs HTTPByteStream against loopback servers and follows its path from start(), which gives the
 * head, through next(), which gives chunks until it yields nothing, with cancel() arriving at
 * different points. Most tests put an answer or a StreamRoute on the fixture's ServerDouble, build
 * a request from its base URL and read the body with drain(). The tests tell three endings apart:
 * an empty result for a complete body, CancelledError after a cancel, and TransportError for a
 * broken or refused connection. An ending sticks, so a later next() reports it again.
 */
#include "Server/APIError.hpp"
#include "Server/HTTPByteStream.hpp"
#include "Server/TransportError.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Support/LoopbackListener.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::ServerDouble;
using test::StreamRoute;

// The first term alone repeats after 256 bytes; index / 251 adds a slow drift so that neighbouring
// blocks differ and a lost or swapped chunk shows up. Index 0 gives 0, index 1 gives 239, and
// index 256 gives 1 instead of 0 again.
std::string fixtureBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        bytes[index] = char((index * 7919 + index / 251) & 0xff);
    }
    return bytes;
}

// Reads the body to its end; the error it ends with, if any, is rethrown after `received` is filled.
std::string drain(HTTPByteStream& stream, std::vector<std::string>* chunks = nullptr) {
    std::string body;
    // The loop stops on an empty optional, not on an empty string. If next() throws, the local
    // body is lost, while the chunks already pushed to the caller's vector stay.
    while (const auto chunk = stream.next()) {
        body += *chunk;
        if (chunks) {
            chunks->push_back(*chunk);
        }
    }
    return body;
}

// A loopback server that answers its one connection with a fixed reply, for answers the double
// cannot give (an interim 1xx head before the final one).
class OneShotServer {
public:
    explicit OneShotServer(std::string reply) : reply_(std::move(reply)), thread_([this] { serve(); }) {}
    // Joining here keeps reply_ and listener_ alive until serve(), which uses both, has returned.
    ~OneShotServer() { thread_.join(); }

    std::string url() const { return listener_.url(); }

private:
    void serve() const {
        const FileDescriptor connection = listener_.accept();
        if (!connection) {
            return;
        }
        std::string request;
        char buffer[1024];
        // The search runs over all that has been gathered, because the blank line that ends the
        // request head may be split between two reads. The request is read before replying, since
        // closing a socket with unread input can reset the connection and lose the reply.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, std::size_t(got));
        }
        ::send(connection.get(), reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::shutdown(connection.get(), SHUT_RDWR);
    }

    // Members are initialised in declaration order, so thread_ must stay last: serve() starts at
    // once and needs the reply and the listener ready.
    const std::string reply_;
    const test::LoopbackListener listener_;
    std::thread thread_;
};

class HTTPByteStreamTest : public ::testing::Test {
protected:
    // The path is appended as it is, so callers leave out the leading slash that the registered
    // routes have.
    HttpRequest request(const std::string& path) const {
        HttpRequest result;
        result.url = server.baseURL() + path;
        result.timeout = 5s;
        return result;
    }

    ServerDouble server;
};

TEST_F(HTTPByteStreamTest, RangeAnswerGivesHeadThenEveryChunkInOrder) {
    const std::string bytes = fixtureBytes(300'000);
    StreamRoute route(server, "/api/v1/stream/", "t1", bytes, "\"e1\"");
    route.always({.pieceBytes = 16'384, .pieceInterval = 1ms});
    HttpRequest ranged = request("api/v1/stream/t1");
    // Both ends of a byte range count: 250999 - 1000 + 1 = 250000 bytes, which is the length
    // passed to substr below.
    ranged.headers.set("Range", "bytes=1000-250999");

    HTTPByteStream stream;
    const HTTPByteStream::Head head = stream.start(ranged);

    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.headers.at("content-range"), "bytes 1000-250999/300000");
    EXPECT_EQ(head.header("Content-Range"), "bytes 1000-250999/300000");
    EXPECT_EQ(head.header("ETAG"), "\"e1\"");
    EXPECT_FALSE(head.header("X-Absent"));
    // Names in the map are lower case, which is why at() above needs "content-range" while
    // header() takes any spelling.
    for (const auto& [name, value] : head.headers) {
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            << name << ": " << value;
    }
    std::vector<std::string> chunks;
    EXPECT_EQ(drain(stream, &chunks), bytes.substr(1000, 250'000));
    // The transport may join or split the server's pieces, so the test asks for more than one
    // chunk and not for an exact number.
    EXPECT_GT(chunks.size(), 1u);
    EXPECT_FALSE(stream.next()); // stays ended
}

TEST_F(HTTPByteStreamTest, ErrorStatusStreamsItsBodyUntilCancelled) {
    // Some 489 pieces at 1 ms intervals keep the body running for a good part of a second, so the
    // cancel below lands before its end.
    server.on("GET", "/missing", Answer::text(404, std::string(2'000'000, 'x')).inPieces(4096, 1ms, true));
    HTTPByteStream stream;
    const auto head = stream.start(request("missing"));
    ASSERT_EQ(head.status, 404);
    const auto first = stream.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->front(), 'x');

    stream.cancel();
    stream.cancel();
    EXPECT_THROW(drain(stream), CancelledError);
}

TEST_F(HTTPByteStreamTest, CancellingWhileTheHeadIsAwaitedThrowsCancelled) {
    server.on("GET", "/slow", Answer::empty(200).delayed(10s));
    // The wait for the head can be ended in two ways, by the stop token given to start() or by
    // cancel() from another thread; both must give the same error.
    for (const bool callerStop : {false, true}) {
        HTTPByteStream stream;
        std::stop_source caller;
        std::thread canceller([&] {
            std::this_thread::sleep_for(50ms);
            // request_stop() returns a bool, and the cast gives both arms of the conditional the
            // type void.
            callerStop ? void(caller.request_stop()) : stream.cancel();
        });
        EXPECT_THROW(stream.start(request("slow"), caller.get_token()), CancelledError) << callerStop;
        // The thread holds references to stream and caller, so it must finish before this round
        // destroys them.
        canceller.join();
        EXPECT_THROW(stream.next(), CancelledError);
    }
}

TEST_F(HTTPByteStreamTest, CloseMidBodyEndsWithAnErrorAfterTheChunksReceived) {
    const std::string bytes = fixtureBytes(100'000);
    StreamRoute route(server, "/api/v1/stream/", "t1", bytes, "\"e1\"");
    route.always({.pieceBytes = 10'000, .pieceInterval = 1ms, .closeAfter = 40'000});
    HTTPByteStream stream;
    ASSERT_EQ(stream.start(request("api/v1/stream/t1")).status, 200);
    std::string received;
    // The loop is written out because drain() would drop its partial body when next() throws, and
    // the test needs the 40000 bytes, four pieces of 10000, that came before the close.
    try {
        while (const auto chunk = stream.next()) {
            received += *chunk;
        }
        FAIL() << "the body ended normally";
    } catch (const TransportError&) {
    }
    EXPECT_EQ(received, bytes.substr(0, 40'000));
}

TEST_F(HTTPByteStreamTest, CancelBeforeStartAndAfterTheEndChangesNothing) {
    server.on("GET", "/small", Answer::text(200, "hello"));
    HTTPByteStream stream;
    // A cancel with no transfer to stop is not remembered, so the start() that follows works as
    // usual.
    stream.cancel();
    ASSERT_EQ(stream.start(request("small")).status, 200);
    EXPECT_EQ(drain(stream), "hello");
    // The body has already ended normally, and a late cancel must not turn that end into a
    // CancelledError.
    stream.cancel();
    EXPECT_FALSE(stream.next());
}

TEST_F(HTTPByteStreamTest, InterimHeadIsNotReturned) {
    OneShotServer raw("HTTP/1.1 103 Early Hints\r\nLink: </a>; rel=preload\r\n\r\n"
                      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Final: yes\r\n\r\nok");
    HTTPByteStream stream;
    HttpRequest early;
    early.url = raw.url();
    early.timeout = 5s;
    const auto head = stream.start(early);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("x-final"), "yes");
    // The Link field belongs to the 103 head; its absence shows that the two heads are not merged.
    EXPECT_FALSE(head.header("link"));
    EXPECT_EQ(drain(stream), "ok");
}

TEST_F(HTTPByteStreamTest, NoServerFailsStartWithATransportError) {
    const std::string url = server.baseURL();
    server.stop();
    HTTPByteStream stream;
    HttpRequest refused;
    refused.url = url;
    refused.timeout = 2s;
    EXPECT_THROW(stream.start(refused), TransportError);
    // The failure of start() is kept, so next() reports it too instead of looking like an empty
    // body.
    EXPECT_THROW(stream.next(), TransportError);
}

TEST_F(HTTPByteStreamTest, CancelEndsAReadThatWaitsAndATransferHeldBack) {
    // The consumer waits in next() for a body that has stalled.
    server.on("GET", "/stalled", Answer::text(200, std::string(1000, 'a')).stalledAfter(10));
    {
        HTTPByteStream stream;
        ASSERT_EQ(stream.start(request("stalled")).status, 200);
        std::thread canceller([&] {
            std::this_thread::sleep_for(50ms);
            stream.cancel();
        });
        // No more data comes once the body stalls, so the cancel has to wake the blocked next()
        // itself.
        EXPECT_THROW(drain(stream), CancelledError);
        canceller.join();
    }
    // The transfer waits for room in a full one-byte queue while the consumer cancels, many times
    // over, so that the cancel also lands as the transfer is about to wait.
    const std::string bytes = fixtureBytes(64 * 1024);
    StreamRoute route(server, "/api/v1/stream/", "t1", bytes, "\"e1\"");
    for (int round = 0; round < 200; ++round) {
        HTTPByteStream stream(1);
        ASSERT_EQ(stream.start(request("api/v1/stream/t1")).status, 200);
        // Taking one chunk makes room in the queue, so the transfer is moving again just when the
        // cancel arrives.
        ASSERT_TRUE(stream.next());
        stream.cancel();
        EXPECT_THROW(drain(stream), CancelledError) << round;
    }
}

TEST(HTTPByteStreamTimeout, AStreamWaitsOutAPauseOfAtMostThirtySeconds) {
    HttpRequest request;
    // The result is the smaller of the request's timeout and 30 s: the default is cut to 30 s,
    // while 20 s passes unchanged.
    EXPECT_EQ(HTTPByteStream::idleTimeoutOf(request), 30s); // authorizedRequest's 60 s
    request.timeout = 20s;
    EXPECT_EQ(HTTPByteStream::idleTimeoutOf(request), 20s);
}

TEST_F(HTTPByteStreamTest, FullQueueHoldsTheTransferBack) {
    const std::string bytes = fixtureBytes(4'000'000);
    StreamRoute route(server, "/api/v1/stream/", "t1", bytes, "\"e1\"");
    // The body is about 61 times the size of this queue, so the transfer must stop and resume many
    // times; the comparison below shows that no byte is lost or repeated on the way.
    HTTPByteStream stream(64 * 1024);
    ASSERT_EQ(stream.start(request("api/v1/stream/t1")).status, 200);
    std::this_thread::sleep_for(100ms); // the transfer fills the queue and waits
    EXPECT_EQ(drain(stream), bytes);
}

} // namespace
} // namespace lyrelle
