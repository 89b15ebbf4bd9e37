#pragma once

#include "Base/Error.hpp"

#include <string>
#include <string_view>

namespace lyrelle {

// Every way a request to the server's API can fail, besides transport cancellation and decoding.
// It carries no user-facing text: the layer that faces the user words it.
class APIError : public Error {
public:
    enum class Kind {
        // The server answered a status outside 200-299 that no case below covers.
        http,
        // Forced offline mode, a connectivity failure, or a 502, 503 or 504 answer.
        offline,
        // No credential for an authenticated request, or a 401 answer to one.
        unauthenticated,
        // The answer is not an HTTP answer, or a value the client cannot use.
        invalidResponse,
    };

    static APIError http(int status, std::string code, std::string message);
    static APIError offline() { return APIError(Kind::offline, 0, {}, {}); }
    static APIError unauthenticated() { return APIError(Kind::unauthenticated, 0, {}, {}); }
    static APIError invalidResponse() { return APIError(Kind::invalidResponse, 0, {}, {}); }

    Kind kind() const { return kind_; }
    std::string localizedDescription() const override;
    // The payload of `http`; 0 and empty texts for the other cases.
    int status() const { return status_; }
    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }

    // `http` with status 404, whatever its code.
    bool isNotFound() const { return kind_ == Kind::http && status_ == 404; }
    // `http` with status 409 and the code exactly "conflict".
    bool isConflict() const { return kind_ == Kind::http && status_ == 409 && code_ == "conflict"; }

    friend bool operator==(const APIError& a, const APIError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_ && a.code_ == b.code_ && a.message_ == b.message_;
    }

    // The most of a server's code or message that an error keeps.
    static constexpr std::size_t maxServerTextBytes = 512;

    // The `http` error of a non-2xx answer: the code and message of the body's error envelope
    // {"error":{"code":…,"message":…}}, else "http_<status>" and "HTTP <status>", each on its own.
    // The envelope's texts lose their control characters and are cut to maxServerTextBytes, so
    // that they cannot rewrite a log line or a terminal.
    // A body that is not a JSON object, or whose envelope holds a key of another type than the
    // envelope's, has no envelope at all; a null counts as absent.
    static APIError fromAnswer(int status, std::string_view body);

private:
    APIError(Kind kind, int status, std::string code, std::string message);

    Kind kind_;
    int status_;
    std::string code_;
    std::string message_;
};

} // namespace lyrelle
