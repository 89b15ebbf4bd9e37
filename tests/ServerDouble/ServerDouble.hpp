#pragma once

#include "ServerDouble/Answer.hpp"
#include "ServerDouble/RecordedRequest.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lyrelle::test {

// An HTTP stand-in for the library server, listening on 127.0.0.1 on a free port from construction
// until stop() or destruction. It records every request it receives and answers each one from the
// script of its route. A test registers the routes it needs; later features add their own routes
// through the same calls.
//
// Routes are a method and a raw path: either exact ("/api/health") or a prefix ending in "*"
// ("/api/v1/stream/*"). An exact route wins over prefixes, a longer prefix over a shorter one; HEAD
// falls back to the GET route. Unrouted requests get 404 with the envelope code "no_route".
//
// Threading: every member may be called from any thread, also while requests are being served.
// Responders run on the server's worker threads, several at a time. Delays, pacing and stalls wait
// on the double, so stop() ends them at once; stop() returns when every connection is closed, which
// takes up to a second when a client still holds an idle keep-alive connection: drop clients first.
class ServerDouble {
public:
    using Responder = std::function<Answer(const RecordedRequest&)>;

    ServerDouble();
    ~ServerDouble();
    ServerDouble(const ServerDouble&) = delete;
    ServerDouble& operator=(const ServerDouble&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>/"
    std::string baseURL() const;

    // Stops listening and closes every connection; later connections are refused.
    void stop();

    // Answers requests to the route with `responder`; replaces any earlier script of the route.
    void on(const std::string& method, const std::string& path, Responder responder);
    // Always answers `answer`.
    void on(const std::string& method, const std::string& path, Answer answer);
    // Answers with each of `answers` in turn; the last one repeats.
    void onSequence(const std::string& method, const std::string& path, std::vector<Answer> answers);

    // Every request received so far, in order of arrival.
    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // The requests whose raw path is `path`.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lyrelle::test
