#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"
#include "Server/APIError.hpp"
#include "Server/Account.hpp"
#include "Server/Connectivity.hpp"
#include "Server/Credential.hpp"
#include "Server/CredentialStore.hpp"
#include "Server/HttpTransport.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>

namespace lyrelle {

// The application's one way to talk to the server's JSON API: it holds the session credential,
// builds requests under "<base>/api/v1/" (session cookie, CSRF header, User-Agent), sends them, and
// turns every answer into a decoded value or an APIError while reporting reachability to
// Connectivity. Components that stream build their requests with authorizedRequest and judge the
// answers themselves.
//
// Threading: every member may be called from any thread at the same time. One mutex guards the
// credential and the unauthenticated handler; it is held only to copy or replace one of them, never
// while the store, the transport, Connectivity or the handler runs, and Connectivity's own lock is
// never taken under it. A second mutex puts every change of the credential in one order: it is
// held across the store's save or clear and the change in memory that follows, so that the store
// always ends up holding what memory holds, and a sign-out that starts while a session check is
// saving comes after it and wins. It is taken before the first mutex, never under it, and never
// while a request is under way. Requests block the calling thread until the answer is complete or
// their stated timeout has passed, as an idle limit and as a limit on the whole request (uploads: as
// an idle limit alone); the stop token given to a request ends it at once with CancelledError, which
// reports nothing to Connectivity. The unauthenticated handler runs on the thread that received the
// 401 answer.
class APIClient {
public:
    // Query pairs by name; they go out sorted by name.
    using Query = std::map<std::string, std::string>;

    static constexpr std::string_view cookieName = "lyrelle_session";
    static constexpr std::chrono::seconds authorizedTimeout{60};
    static constexpr std::chrono::seconds requestTimeout{30};
    static constexpr std::chrono::seconds probeTimeout{6};
    // A JSON answer longer than this fails with invalidResponse before it is held whole; the largest
    // real answer, a full catalogue page, stays far below it.
    static constexpr std::size_t maxAnswerBytes = 64 * 1024 * 1024;

    // Takes over the stored credential only when its serverURL is exactly `baseURL` (a trailing
    // slash counts) and its tokens are safe to send; otherwise starts without one and leaves the
    // store as it is. `baseURL` must be an absolute http(s) URL (std::invalid_argument otherwise).
    // `connectivity` must outlive the client.
    APIClient(std::string baseURL, std::unique_ptr<CredentialStore> store, Connectivity& connectivity,
              std::unique_ptr<HttpTransport> transport);
    // Over libcurl.
    APIClient(std::string baseURL, std::unique_ptr<CredentialStore> store, Connectivity& connectivity);
    APIClient(const APIClient&) = delete;
    APIClient& operator=(const APIClient&) = delete;

    const std::string& baseURL() const { return baseURL_; }
    Connectivity& connectivity() const { return connectivity_; }
    HttpTransport& transport() const { return *transport_; }

    std::optional<Credential> currentCredential() const;
    std::optional<Account> account() const;
    // Saves `credential` through the store, then holds it. A token that a Cookie or a header cannot
    // carry as it is (the session token must be cookie-octets, the CSRF token free of control
    // characters) fails with APIError::invalidResponse; a failed save throws the store's error. In
    // both cases the held credential stays as it was.
    void adopt(const Credential& credential);
    // Like adopt, but only while the held credential still carries `sessionToken`: a sign-out or
    // another sign-in that came first wins. Returns whether `next` is now held.
    bool replaceCredential(std::string_view sessionToken, const Credential& next);
    // Clears the store, then drops the held credential. Never fails.
    void forgetCredential() noexcept;
    // forgetCredential, but only while the held credential carries `sessionToken`, so that a
    // sign-in finished meanwhile stays. Returns whether it was forgotten.
    bool forgetCredential(std::string_view sessionToken) noexcept;
    // Replaces the handler run when the server ends the session; an empty function removes it.
    void setUnauthenticatedHandler(std::function<void()> handler);
    // Runs the handler, if any, on the calling thread, outside the lock.
    void noteUnauthenticated() const;

    // "<base>/api/v1/<path>?<query>": see URLPath for the encoding. An id taken from the server goes
    // into a path through segment(), which makes it exactly one segment.
    std::string url(std::string_view path, const Query& query = {}) const;
    static std::string segment(std::string_view id);

    // A request carrying the credential: "Cookie: lyrelle_session=<token>", User-Agent, and
    // "X-CSRF-Token" for every method other than exactly "GET" and "HEAD"; timeout 60 s. Fails with
    // offline when forced offline, with unauthenticated without a credential (no handler runs).
    HttpRequest authorizedRequest(std::string_view path, const Query& query, std::string_view method) const;

    // An authenticated GET (30 s) decoded as T; an empty body fails to decode. T may be
    // std::optional<U>, which a JSON null gives as none. Decoding errors pass unchanged.
    template <class T> T get(std::string_view path, const Query& query = {}, std::stop_token stop = {}) {
        return decode<T>(fetch(path, query, std::move(stop)));
    }

    // A JSON request (30 s): `json` compact, or "{}" for every method other than exactly "GET"; an
    // empty 2xx body decodes as "{}".
    template <class T>
    T send(std::string_view method, std::string_view path, const std::optional<Json>& json = std::nullopt,
           const Query& query = {}, bool authenticated = true, std::stop_token stop = {}) {
        return decode<T>(submit(method, path, json, query, authenticated, std::move(stop)));
    }

    // The request that `send` makes, built now: it carries the credential held at this moment.
    HttpRequest jsonRequest(std::string_view method, std::string_view path,
                            const std::optional<Json>& json = std::nullopt, const Query& query = {},
                            bool authenticated = true) const;
    // Sends a request made by jsonRequest, and returns its 2xx answer, under the rules of `send`,
    // except that a 401 runs no handler: for a request that goes out after the credential it
    // carries was forgotten, as the sign-out's logout does.
    HttpResponse sendPrepared(HttpRequest request, std::stop_token stop = {});

    // Raw bytes both ways; the 2xx answer is returned as received. `timeout` bounds the whole request.
    HttpResponse exchange(std::string_view method, std::string_view path, const Query& query,
                          std::optional<std::string> body, std::string_view contentType, bool authenticated,
                          std::chrono::milliseconds timeout, std::stop_token stop = {});
    // An authenticated upload of raw bytes ("application/octet-stream"), answered as exchange is. Its
    // length follows the link's speed, so `idleTimeout` bounds only a pause: no byte sent or received
    // for that long; a slow upload that keeps moving completes.
    HttpResponse upload(std::string_view method, std::string_view path, const Query& query, std::string body,
                        std::chrono::milliseconds idleTimeout, std::stop_token stop = {});
    // The same with the body read from an open file as it goes out, so that a large one is never held
    // whole; a file that ends before `body.size` bytes fails with std::system_error.
    HttpResponse upload(std::string_view method, std::string_view path, const Query& query,
                        HttpRequest::FileBody body, std::chrono::milliseconds idleTimeout,
                        std::stop_token stop = {});

    // GET "<base>/api/health" without credential (6 s): true only for status 200. It ignores forced
    // offline mode, reports nothing to Connectivity and never fails.
    bool probe(std::stop_token stop = {}) const noexcept;

    static const std::string& userAgent();
    static std::string iso(Timestamp time) { return lyrelle::iso(time); }
    static std::optional<Timestamp> parseISO(std::string_view text) { return lyrelle::parseISO(text); }
    // True for APIError::offline and for transport failures that mean the server is out of reach;
    // false for everything else, cancellation included.
    static bool isOffline(const std::exception& error);
    static bool isOffline(const std::exception_ptr& error);
    // True for APIError::unauthenticated: the server refused the session.
    static bool isUnauthenticated(const std::exception& error);
    static bool isUnauthenticated(const std::exception_ptr& error);

private:
    template <class T> struct OptionalOf : std::false_type {};
    template <class U> struct OptionalOf<std::optional<U>> : std::true_type { using Value = U; };

    template <class T> static T decode(const std::string& body) {
        const Json value = json::parse(body);
        if constexpr (OptionalOf<T>::value) {
            if (value.is_null()) {
                return std::nullopt;
            }
            return json::decode<typename OptionalOf<T>::Value>(value);
        } else {
            return json::decode<T>(value);
        }
    }

    std::string fetch(std::string_view path, const Query& query, std::stop_token stop);
    std::string submit(std::string_view method, std::string_view path, const std::optional<Json>& json,
                       const Query& query, bool authenticated, std::stop_token stop);
    HttpRequest plainRequest(std::string url, std::string_view method,
                             std::chrono::milliseconds timeout) const;
    HttpRequest request(std::string_view path, const Query& query, std::string_view method,
                        bool authenticated) const;
    // What a request's timeout bounds: the whole request, or only its pauses (uploads).
    enum class TimeoutBound { wholeRequest, idleOnly };
    // Sends with the client's own headers and applies the answer rules; returns a 2xx answer.
    HttpResponse perform(HttpRequest request, bool authenticated, std::stop_token stop,
                         TimeoutBound bound = TimeoutBound::wholeRequest);
    HttpResponse sendWithClientHeaders(HttpRequest request, std::stop_token stop,
                                       TimeoutBound bound = TimeoutBound::wholeRequest) const;
    HttpResponse sendUpload(HttpRequest request, std::chrono::milliseconds idleTimeout, std::stop_token stop);
    bool holds(std::string_view sessionToken) const;

    const std::string baseURL_;
    // The base URL's scheme, authority and path, ending in "/".
    const std::string root_;
    Connectivity& connectivity_;
    const std::unique_ptr<CredentialStore> store_;
    const std::unique_ptr<HttpTransport> transport_;

    // Held across each store call and the memory change that follows it; see Threading.
    std::mutex credentialOrder_;
    mutable std::mutex mutex_;
    std::optional<Credential> credential_;
    std::function<void()> unauthenticatedHandler_;
};

} // namespace lyrelle
