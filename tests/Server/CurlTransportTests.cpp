/*
 * Runs CurlTransport and CurlChannel against a local ServerDouble that answers with scripted
 * timing, sizes and breaks. Each test registers an answer for a method and path, sends a request,
 * and then checks the response or exception and what the server recorded. Three kinds of ending
 * are kept apart: TransportError for network trouble, APIError for an answer over its size limit,
 * and CancelledError for a stop. The last test checks the table from curl codes to error codes
 * without any network.
 */
#include "Base/FileDescriptor.hpp"
#include "Server/APIError.hpp"
#include "Server/CurlTransport.hpp"
#include "Server/TransportError.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "Support/TempDir.hpp"

#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <system_error>
#include <thread>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::ServerDouble;

class CurlTransportTest : public ::testing::Test {
protected:
    // The base URL ends in a slash, so paths are passed without a leading one, while routes on the
    // server are registered with it. The 5 s timeout limits idle time, not the whole transfer.
    HttpRequest request(const std::string& method, const std::string& path) const {
        HttpRequest result;
        result.method = method;
        result.url = server.baseURL() + path;
        result.timeout = 5s;
        return result;
    }

    // Declared before the transport, so it is destroyed after it and the transport's connections
    // close first.
    ServerDouble server;
    CurlTransport transport;
};

TEST_F(CurlTransportTest, SendsMethodHeadersAndBodyAsGiven) {
    // The escaped slash has to reach the server as %2F. Decoding or normalising the URL would
    // change the path and miss this route.
    server.on("PUT", "/things/a%2Fb", Answer::json(201, R"({"ok":true})"));
    HttpRequest put = request("PUT", "things/a%2Fb?z=1&a=2");
    put.headers.add("X-Empty", "");
    put.headers.add("Content-Type", "application/json");
    put.body = R"({"a":1})";

    const HttpResponse response = transport.send(put, {});

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    EXPECT_EQ(response.headers.value("content-type"), "application/json");
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "PUT");
    EXPECT_EQ(received[0].path, "/things/a%2Fb");
    // The parameters keep the order given, z before a, with no sorting.
    EXPECT_EQ(received[0].query, "z=1&a=2");
    EXPECT_EQ(received[0].body, R"({"a":1})");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    // libcurl can add Expect to an upload by itself, which would make it wait for an interim
    // answer before sending the body.
    EXPECT_FALSE(received[0].header("Expect"));
    EXPECT_FALSE(received[0].header("Cookie"));
}

TEST_F(CurlTransportTest, ABodyFileGoesOutAsItIsAndOneThatEndsEarlyIsAFileError) {
    server.on("PATCH", "/file", Answer::empty(204));
    const test::TempDir folder;
    const std::string bytes = "0123456789";
    std::ofstream(folder / "body", std::ios::binary) << bytes;
    // The test keeps ownership of the descriptor; the request carries just its number, so fd has
    // to stay open across both sends.
    const FileDescriptor fd(::open((folder / "body").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);

    HttpRequest patch = request("PATCH", "file");
    patch.bodyFile = HttpRequest::FileBody{fd.get(), 10};
    EXPECT_EQ(transport.send(patch, {}).status, 204);
    EXPECT_EQ(server.requests().at(0).body, bytes);
    EXPECT_FALSE(server.requests().at(0).header("Expect"));

    // Announced longer than the file: not a lost connection, which would mark the server unreachable.
    patch.bodyFile->size = 20;
    // Ten bytes are there and twenty are announced, so reading runs dry halfway. The error must
    // name the local file as the cause, although curl sees an aborted upload.
    EXPECT_THROW(transport.send(patch, {}), std::system_error);
}

TEST_F(CurlTransportTest, MethodsWithoutBodySendNoContentType) {
    server.on("DELETE", "/x", Answer::empty(204));
    server.on("POST", "/x", Answer::empty(200));
    server.on("GET", "/x", Answer::empty(200));
    for (const std::string method : {"DELETE", "POST", "GET"}) {
        EXPECT_TRUE(transport.send(request(method, "x"), {}).body.empty());
    }
    for (const auto& received : server.requests()) {
        EXPECT_EQ(received.body, "") << received.method;
        EXPECT_FALSE(received.header("Content-Type")) << received.method;
    }
    // Index 1 is the second send of the loop: a POST without a body must still go out as POST.
    EXPECT_EQ(server.requests().at(1).method, "POST");
}

TEST_F(CurlTransportTest, KeepsEverySetCookieAndFollowsNoRedirect) {
    server.on("GET", "/login",
              Answer::empty(302)
                  .withHeader("Location", server.baseURL() + "elsewhere")
                  .withHeader("Set-Cookie", "lyrelle_session=abc; Path=/; HttpOnly")
                  .withHeader("Set-Cookie", "other=1"));
    server.on("GET", "/login2", Answer::empty(200));

    const HttpResponse response = transport.send(request("GET", "login"), {});

    EXPECT_EQ(response.status, 302);
    // Repeated headers stay separate values, and a lower-case name finds them.
    EXPECT_EQ(response.headers.values("set-cookie").size(), 2u);
    // A count of one proves that the Location target was not fetched.
    EXPECT_EQ(server.requestCount(), 1u);
    // Cookies set by the server are never sent back.
    transport.send(request("GET", "login2"), {});
    EXPECT_FALSE(server.requests().back().header("Cookie"));
}

TEST_F(CurlTransportTest, ReassemblesPacedAndChunkedBodies) {
    const std::string body(10000, 'x');
    // The body goes out as three pieces of 3000 bytes and one of 1000. The last argument switches
    // chunked encoding, so the two routes differ in how the end of the body is marked.
    server.on("GET", "/paced", Answer::text(200, body, "audio/flac").inPieces(3000, 5ms, false));
    server.on("GET", "/chunked", Answer::text(200, body, "audio/flac").inPieces(3000, 5ms, true));
    EXPECT_EQ(transport.send(request("GET", "paced"), {}).body, body);
    const HttpResponse chunked = transport.send(request("GET", "chunked"), {});
    EXPECT_EQ(chunked.body, body);
    EXPECT_EQ(chunked.headers.value("Transfer-Encoding"), "chunked");
}

TEST_F(CurlTransportTest, ATotalTimeoutEndsATransferThatKeepsDripping) {
    // A byte every 100 ms keeps the 5 s idle limit happy for the whole 10 s of this body.
    server.on("GET", "/drip", Answer::text(200, std::string(100, 'x')).inPieces(1, 100ms));
    HttpRequest drip = request("GET", "drip");
    // The full body would take about 10 s, so this limit cuts it off after roughly three bytes.
    drip.totalTimeout = 300ms;
    try {
        transport.send(drip, {});
        FAIL() << "the whole body arrived";
    } catch (const TransportError& error) {
        EXPECT_TRUE(error.isOffline());
    }
}

TEST_F(CurlTransportTest, AnAnswerBeyondItsLimitIsRefusedAsItArrives) {
    server.on("GET", "/big", Answer::text(200, std::string(5000, 'x')).inPieces(1000, 0ms));
    HttpRequest big = request("GET", "big");
    // One byte below the body size. The limit is inclusive: the same 5000 bytes pass once it is
    // raised to 5000.
    big.maxBodyBytes = 4999;
    EXPECT_THROW(transport.send(big, {}), APIError);
    big.maxBodyBytes = 5000;
    EXPECT_EQ(transport.send(big, {}).body.size(), 5000u);

    // A declared length beyond the limit is refused before any of the body is sent.
    const auto gate = std::make_shared<test::Gate>();
    server.on("GET", "/declared", Answer::text(200, std::string(5000, 'x')).heldAfter(0, gate));
    HttpRequest declared = request("GET", "declared");
    declared.maxBodyBytes = 4999;
    // No body byte can arrive while the gate is closed, so the refusal has to come from the
    // declared length. Waiting for data instead would end in a timeout, which is a TransportError
    // and not the APIError expected here.
    EXPECT_THROW(transport.send(declared, {}), APIError);
    // Given up after the check, so the server is not left holding the answer.
    gate->abandon();
}

TEST_F(CurlTransportTest, AHeaderValueWithALineBreakOrNULIsNeverSent) {
    server.on("GET", "/h", Answer::empty(204));
    // The explicit length keeps the NUL inside the third string; built from the literal alone, it
    // would end after "a".
    for (const std::string& value :
         {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        HttpRequest injected = request("GET", "h");
        injected.headers.set("User-Agent", value);
        EXPECT_THROW(transport.send(injected, {}), std::invalid_argument);
    }
    // Nothing reached the server, so the value is refused before a request goes out, not cut short
    // or cleaned up.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(CurlTransportTest, BrokenConnectionsAreConnectionLost) {
    // The first route breaks after 1000 of 5000 bytes, the second before any status line. Curl
    // reports these differently, yet callers must see the same code for both.
    server.on("GET", "/midbody", Answer::text(200, std::string(5000, 'x')).closedAfter(1000));
    server.on("GET", "/nohead", Answer::closedBeforeHead());
    for (const std::string path : {"midbody", "nohead"}) {
        try {
            transport.send(request("GET", path), {});
            ADD_FAILURE() << path;
        } catch (const TransportError& error) {
            EXPECT_EQ(error.code(), NetErrorCode::networkConnectionLost) << path;
            EXPECT_TRUE(error.isOffline());
        }
    }
}

TEST_F(CurlTransportTest, RefusedConnectionCannotConnect) {
    // Read while the server still runs. After stop nothing listens on that port, so the connection
    // is refused.
    const std::string url = server.baseURL();
    server.stop();
    HttpRequest refused;
    refused.url = url + "x";
    try {
        transport.send(refused, {});
        FAIL();
    } catch (const TransportError& error) {
        EXPECT_EQ(error.code(), NetErrorCode::cannotConnectToHost);
    }
}

TEST_F(CurlTransportTest, StopEndsAWaitingRequestAtOnce) {
    server.on("GET", "/slow", Answer::json(200, "{}").delayed(5s));
    std::stop_source stopSource;
    // send blocks this thread, so the stop has to come from another one, 100 ms into the wait.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stopSource.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(transport.send(request("GET", "slow"), stopSource.get_token()), CancelledError);
    // The answer is due after 5 s, so ending within 2 s shows that the stop cut the wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // A stop requested before sending sends nothing.
    server.clearRequests();
    // The stop source stays stopped, so its token is already set when this send begins. Clearing
    // the record first keeps the earlier request out of the count.
    EXPECT_THROW(transport.send(request("GET", "slow"), stopSource.get_token()), CancelledError);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(CurlTransportTest, AStreamThatKeepsMovingOutlivesTheIdleTimeout) {
    const std::string body(40, 'x');
    // Forty single bytes at 60 ms take about 2.4 s, longer than the 2 s idle limit set below, so a
    // limit on the total time would fail this test.
    server.on("GET", "/trickle", Answer::text(200, body).inPieces(1, 60ms));
    HttpRequest trickle = request("GET", "trickle");
    // libcurl measures the speed once per clock second, so a one-second window can see a stale zero
    // before the first byte; two seconds cannot, and the trickle lasts longer than that.
    trickle.timeout = 2s;
    EXPECT_EQ(transport.send(trickle, {}).body, body);
}

TEST_F(CurlTransportTest, AChannelStreamsTheHeadThenEachPieceAndStopsMidBody) {
    // The server falls silent after 1200 of 5000 bytes without closing, so the transfer can't
    // finish by itself.
    server.on("GET", "/stalled", Answer::text(206, std::string(5000, 'a'), "audio/flac").stalledAfter(1200));
    CurlChannel channel;
    std::stop_source stop;
    int status = 0;
    std::string received;
    const CurlChannel::Receiver receiver{
        .head =
            [&](int answered, HttpHeaders headers) {
                status = answered;
                EXPECT_EQ(headers.value("content-length"), "5000");
            },
        .data =
            [&](std::string_view chunk) {
                received.append(chunk);
                // Chunk boundaries are up to curl and the network, so the test compares the
                // running total and does not expect a single chunk of 1200.
                if (received.size() >= 1200) {
                    stop.request_stop();
                }
                // Still accepts the data after requesting the stop, so the cancellation has to
                // come from the token and not from a declining receiver.
                return true;
            },
    };
    EXPECT_THROW(channel.perform(request("GET", "stalled"), receiver, stop.get_token()), CancelledError);
    EXPECT_EQ(status, 206);
    // Data received before the stop has been passed on in full, without loss or repetition.
    EXPECT_EQ(received, std::string(1200, 'a'));

    // A receiver that declines more data ends the transfer as cancelled too.
    const CurlChannel::Receiver declining{.head = {}, .data = [](std::string_view) { return false; }};
    // An empty token can't request a stop, so the false from data is what cancels here. The empty
    // head also shows that this callback may be left out.
    EXPECT_THROW(channel.perform(request("GET", "stalled"), declining, {}), CancelledError);
}

TEST(NetErrorCodeForCurl, MapsFailuresToTheirClasses) {
    // The same curl code can need the system error to tell cases apart: CURLE_COULDNT_CONNECT with
    // ENETUNREACH means no network, with ECONNREFUSED a host that turned the connection down. The
    // offline column separates failures to reach the server from certificate problems and bad
    // replies, which must not count as being offline.
    const struct {
        CURLcode curl;
        long osErrno;
        NetErrorCode expected;
        bool offline;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, NetErrorCode::cannotFindHost, true},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, NetErrorCode::dnsLookupFailed, true},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, NetErrorCode::notConnectedToInternet, true},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, NetErrorCode::cannotConnectToHost, true},
        {CURLE_OPERATION_TIMEDOUT, 0, NetErrorCode::timedOut, true},
        {CURLE_SEND_ERROR, 0, NetErrorCode::networkConnectionLost, true},
        {CURLE_RECV_ERROR, 0, NetErrorCode::networkConnectionLost, true},
        {CURLE_GOT_NOTHING, 0, NetErrorCode::networkConnectionLost, true},
        {CURLE_PARTIAL_FILE, 0, NetErrorCode::networkConnectionLost, true},
        {CURLE_SSL_CONNECT_ERROR, 0, NetErrorCode::secureConnectionFailed, true},
        {CURLE_PEER_FAILED_VERIFICATION, 0, NetErrorCode::serverCertificateUntrusted, false},
        {CURLE_SSL_CACERT_BADFILE, 0, NetErrorCode::serverCertificateUntrusted, false},
        {CURLE_WEIRD_SERVER_REPLY, 0, NetErrorCode::badServerResponse, false},
        {CURLE_OUT_OF_MEMORY, 0, NetErrorCode::unknown, false},
    };
    for (const auto& row : cases) {
        const NetErrorCode code = netErrorCodeForCurl(row.curl, row.osErrno);
        EXPECT_EQ(code, row.expected) << row.curl;
        // Builds the error from the mapped code, so a wrong mapping and a wrong offline class show
        // up as separate failures, each printed with its curl code.
        EXPECT_EQ(TransportError(code, row.curl).isOffline(), row.offline) << row.curl;
    }
}

} // namespace
} // namespace lyrelle
