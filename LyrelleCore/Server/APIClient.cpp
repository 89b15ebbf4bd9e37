/*
 * Turns calls on the server's API into HTTP requests, sends them through the transport and sorts
 * each answer into a 2xx response or an error. authorizedRequest and plainRequest build requests,
 * jsonRequest, exchange and upload add a body, and perform judges what comes back, tells
 * Connectivity and runs the unauthenticated handler. The credential is shared between threads:
 * changes after construction hold credentialOrder_ across the store call and the update in memory,
 * while mutex_ covers just the reading or replacing of credential_. A credential is checked by
 * isSendable before it is held, so the builders can put its tokens into headers as they are.
 */
#include "Server/APIClient.hpp"

#include "Base/Log.hpp"
#include "Server/CurlHandle.hpp"
#include "Server/CurlTransport.hpp"
#include "Server/TransportError.hpp"
#include "Server/URLPath.hpp"
#include "Server/UserAgent.hpp"

#include <algorithm>
#include <stdexcept>

namespace lyrelle {
namespace {

// curl_url_get allocates the text and leaves it to the caller to free, so it goes straight into
// CurlText. A part that the URL lacks comes back as an error code, which callers see as null.
CurlText part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK) {
        return nullptr;
    }
    return CurlText(text);
}

// Scheme, authority and path of an absolute http(s) URL, the path ending in "/". A plain http URL
// of a host other than loopback is accepted with a warning on the log.
std::string rootOf(const std::string& baseURL) {
    const CurlUrl url = makeCurlUrl();
    // With no flag that guesses or supplies a scheme, libcurl refuses text such as
    // "example.org/music" here.
    if (curl_url_set(url.get(), CURLUPART_URL, baseURL.c_str(), 0) != CURLUE_OK) {
        throw std::invalid_argument("the server URL is not an absolute URL");
    }
    const CurlText scheme = part(url.get(), CURLUPART_SCHEME);
    if (!scheme || (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https")) {
        throw std::invalid_argument("the server URL is not an http or https URL");
    }
    curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    const CurlText full = part(url.get(), CURLUPART_URL);
    if (!full) {
        throw std::invalid_argument("the server URL is not an absolute URL");
    }
    std::string root = full.get();
    if (!root.ends_with('/')) {
        root += '/';
    }
    const CurlText host = part(url.get(), CURLUPART_HOST);
    const std::string_view hostName = host ? host.get() : "";
    // libcurl returns an IPv6 host with its brackets, hence "[::1]".
    const bool loopback = hostName == "localhost" || hostName == "[::1]" || hostName.starts_with("127.");
    if (std::string_view(scheme.get()) == "http" && !loopback) {
        // Refusing would lock out servers on a local network without TLS; the user is told instead.
        Log::info("api", "the server URL uses plain http: the session cookie travels unencrypted");
    }
    return root;
}

// RFC 6265 cookie-octet: visible ASCII except DQUOTE, comma, semicolon and backslash.
bool isCookieValue(std::string_view token) {
    // A space (0x20) and bytes above 0x7E fail as well. An empty token passes, since all_of is
    // true for an empty range.
    return std::ranges::all_of(token, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x21 && byte <= 0x7E && c != '"' && c != ',' && c != ';' && c != '\\';
    });
}

// A header value without control characters, so that it cannot end its header line.
bool isHeaderValue(std::string_view token) {
    return std::ranges::none_of(token, [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would compare as negative and be taken
        // for a control character; the cast lets it pass.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The two tokens follow different rules because they travel differently: the session token sits
// inside a Cookie header, where a semicolon would end it, while the CSRF token fills a header of
// its own.
bool isSendable(const Credential& credential) {
    return isCookieValue(credential.sessionToken) && isHeaderValue(credential.csrfToken);
}

// Gateway statuses, which perform reports as lost reachability. A 500 is not among them: it counts
// as an answer from the server.
bool meansUnreachable(int status) {
    return status == 502 || status == 503 || status == 504;
}

} // namespace

// Members are initialised in the order the class declares them, so baseURL_ must stay declared
// before root_, which is computed from it. A bad URL therefore throws before the null checks in
// the body run.
APIClient::APIClient(std::string baseURL, std::unique_ptr<CredentialStore> store, Connectivity& connectivity,
                     std::unique_ptr<HttpTransport> transport)
    : baseURL_(std::move(baseURL)), root_(rootOf(baseURL_)), connectivity_(connectivity),
      store_(std::move(store)), transport_(std::move(transport)) {
    if (!store_ || !transport_) {
        throw std::invalid_argument("APIClient needs a credential store and a transport");
    }
    std::optional<Credential> stored = store_->load();
    // The comparison uses the URL text as it was given, not root_. No lock is needed, since no
    // other thread can use the object before its constructor ends.
    if (stored && stored->serverURL == baseURL_ && isSendable(*stored)) {
        credential_ = std::move(stored);
    }
}

APIClient::APIClient(std::string baseURL, std::unique_ptr<CredentialStore> store, Connectivity& connectivity)
    : APIClient(std::move(baseURL), std::move(store), connectivity, std::make_unique<CurlTransport>()) {}

// Returns a copy, so the caller can use it without a lock; it may be out of date as soon as the
// lock is released.
std::optional<Credential> APIClient::currentCredential() const {
    std::lock_guard lock(mutex_);
    return credential_;
}

std::optional<Account> APIClient::account() const {
    std::lock_guard lock(mutex_);
    if (!credential_) {
        return std::nullopt;
    }
    return credential_->account;
}

void APIClient::adopt(const Credential& credential) {
    if (!isSendable(credential)) {
        throw APIError::invalidResponse();
    }
    const std::lock_guard order(credentialOrder_);
    // The save comes first because it may throw, and credential_ is then still untouched. mutex_
    // is taken only after it, so that readers do not wait for the store.
    store_->save(credential);
    const std::lock_guard lock(mutex_);
    credential_ = credential;
}

// Locks mutex_ itself, so a caller must not already hold it: std::mutex is not recursive. The
// answer stays true after the return only for a caller that holds credentialOrder_.
bool APIClient::holds(std::string_view sessionToken) const {
    const std::lock_guard lock(mutex_);
    return credential_ && credential_->sessionToken == sessionToken;
}

// A compare-and-swap keyed on the session token. If the caller worked with token A and another
// sign-in has since put B in place, holds(A) is false and neither store nor memory changes. The
// check of `next` comes first, so an unsendable one throws even when the token no longer matches.
bool APIClient::replaceCredential(std::string_view sessionToken, const Credential& next) {
    if (!isSendable(next)) {
        throw APIError::invalidResponse();
    }
    const std::lock_guard order(credentialOrder_);
    // Every change of the credential waits for this one, so what is checked here still holds after
    // the save.
    if (!holds(sessionToken)) {
        return false;
    }
    store_->save(next);
    const std::lock_guard lock(mutex_);
    credential_ = next;
    return true;
}

// Between the store's clear and the reset, another thread can still copy the old credential and
// build a request with it.
void APIClient::forgetCredential() noexcept {
    const std::lock_guard order(credentialOrder_);
    store_->clear();
    const std::lock_guard lock(mutex_);
    credential_.reset();
}

bool APIClient::forgetCredential(std::string_view sessionToken) noexcept {
    const std::lock_guard order(credentialOrder_);
    // Testing under credentialOrder_ keeps a newer sign-in's saved credential from being cleared:
    // none can be saved between this test and the clear.
    if (!holds(sessionToken)) {
        return false;
    }
    store_->clear();
    const std::lock_guard lock(mutex_);
    credential_.reset();
    return true;
}

// A thread already inside noteUnauthenticated may have copied the previous handler, which can then
// still run once after this returns.
void APIClient::setUnauthenticatedHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    unauthenticatedHandler_ = std::move(handler);
}

void APIClient::noteUnauthenticated() const {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied so that it runs with mutex_ released. It may then call members
        // that lock mutex_, such as currentCredential, which would otherwise deadlock.
        handler = unauthenticatedHandler_;
    }
    if (handler) {
        handler();
    }
}

std::string APIClient::url(std::string_view path, const Query& query) const {
    std::string result = root_ + "api/v1/" + URLPath::path(path);
    if (!query.empty()) {
        result += '?';
        result += URLPath::query(query);
    }
    return result;
}

std::string APIClient::segment(std::string_view id) {
    return URLPath::segment(id);
}

// Sets no headers: sendWithClientHeaders fills in User-Agent and Accept when the request goes out.
HttpRequest APIClient::plainRequest(std::string url, std::string_view method,
                                    std::chrono::milliseconds timeout) const {
    HttpRequest request;
    request.url = std::move(url);
    request.method = std::string(method);
    request.timeout = timeout;
    return request;
}

HttpRequest APIClient::authorizedRequest(std::string_view path, const Query& query,
                                         std::string_view method) const {
    // Connectivity's lock first and alone: it is never taken under this client's lock.
    if (connectivity_.forcedOffline()) {
        throw APIError::offline();
    }
    // One copy supplies both tokens. Reading the credential twice could pair the cookie of one
    // session with the CSRF token of another if a sign-in landed in between.
    const std::optional<Credential> credential = currentCredential();
    if (!credential) {
        throw APIError::unauthenticated();
    }
    // This timeout stands for callers that send the request themselves; fetch, jsonRequest,
    // exchange and sendUpload each replace it with their own.
    HttpRequest request = plainRequest(url(path, query), method, authorizedTimeout);
    request.headers.set("Cookie", std::string(cookieName) + "=" + credential->sessionToken);
    // Set here as well as in sendWithClientHeaders, because a request sent directly through the
    // transport does not pass through that method.
    request.headers.set("User-Agent", userAgent());
    if (method != "GET" && method != "HEAD") {
        request.headers.set("X-CSRF-Token", credential->csrfToken);
    }
    return request;
}

HttpRequest APIClient::request(std::string_view path, const Query& query, std::string_view method,
                               bool authenticated) const {
    return authenticated ? authorizedRequest(path, query, method)
                         : plainRequest(url(path, query), method, requestTimeout);
}

std::string APIClient::fetch(std::string_view path, const Query& query, std::stop_token stop) {
    if (connectivity_.forcedOffline()) {
        throw APIError::offline();
    }
    HttpRequest get = authorizedRequest(path, query, "GET");
    get.timeout = requestTimeout;
    return perform(std::move(get), true, std::move(stop)).body;
}

HttpRequest APIClient::jsonRequest(std::string_view method, std::string_view path,
                                   const std::optional<Json>& json, const Query& query,
                                   bool authenticated) const {
    std::optional<std::string> body;
    // Three cases: given JSON is sent whatever the method, a call without JSON sends an empty
    // object, and a GET without JSON has neither body nor Content-Type.
    if (json) {
        body = json->dump();
    } else if (method != "GET") {
        body = "{}";
    }
    // request() tests forced offline mode only on its authenticated branch, so this test is what
    // stops a call made without a credential.
    if (connectivity_.forcedOffline()) {
        throw APIError::offline();
    }
    HttpRequest outgoing = request(path, query, method, authenticated);
    outgoing.timeout = requestTimeout;
    if (body) {
        outgoing.body = std::move(body);
        outgoing.headers.set("Content-Type", "application/json");
    }
    return outgoing;
}

std::string APIClient::submit(std::string_view method, std::string_view path, const std::optional<Json>& json,
                              const Query& query, bool authenticated, std::stop_token stop) {
    std::string answer =
        perform(jsonRequest(method, path, json, query, authenticated), authenticated, std::move(stop)).body;
    // An empty body, such as that of a 204, holds no JSON value to parse; the empty object gives
    // decode something to read. fetch makes no such substitution.
    return answer.empty() ? "{}" : answer;
}

// Because perform is told the request is unauthenticated, a 401 surfaces as an `http` error with
// status 401, not as `unauthenticated`.
HttpResponse APIClient::sendPrepared(HttpRequest request, std::stop_token stop) {
    // Its credential is no longer held: a 401 says nothing of the session there may be now.
    return perform(std::move(request), false, std::move(stop));
}

HttpResponse APIClient::exchange(std::string_view method, std::string_view path, const Query& query,
                                 std::optional<std::string> body, std::string_view contentType,
                                 bool authenticated, std::chrono::milliseconds timeout,
                                 std::stop_token stop) {
    if (connectivity_.forcedOffline()) {
        throw APIError::offline();
    }
    HttpRequest outgoing = request(path, query, method, authenticated);
    outgoing.timeout = timeout;
    // A body that is present but empty still sets Content-Type; only an absent one leaves the
    // header out.
    if (body) {
        outgoing.body = std::move(body);
        outgoing.headers.set("Content-Type", std::string(contentType));
    }
    return perform(std::move(outgoing), authenticated, std::move(stop));
}

HttpResponse APIClient::upload(std::string_view method, std::string_view path, const Query& query,
                               std::string body, std::chrono::milliseconds idleTimeout,
                               std::stop_token stop) {
    HttpRequest outgoing = authorizedRequest(path, query, method);
    outgoing.body = std::move(body);
    return sendUpload(std::move(outgoing), idleTimeout, std::move(stop));
}

// The body is read while the request is under way, so the file must stay open until this call
// returns.
HttpResponse APIClient::upload(std::string_view method, std::string_view path, const Query& query,
                               HttpRequest::FileBody body, std::chrono::milliseconds idleTimeout,
                               std::stop_token stop) {
    HttpRequest outgoing = authorizedRequest(path, query, method);
    outgoing.bodyFile = body;
    return sendUpload(std::move(outgoing), idleTimeout, std::move(stop));
}

HttpResponse APIClient::sendUpload(HttpRequest request, std::chrono::milliseconds idleTimeout,
                                   std::stop_token stop) {
    request.timeout = idleTimeout;
    request.headers.set("Content-Type", "application/octet-stream");
    // idleOnly leaves totalTimeout unset, so the idle limit stored in `timeout` is not turned into
    // a limit on the whole upload.
    return perform(std::move(request), true, std::move(stop), TimeoutBound::idleOnly);
}

// Goes around perform, which is what keeps the result away from Connectivity and a 401 away from
// the handler. Every exception becomes false, so a probe ended by its stop token looks the same as
// an unreachable server.
bool APIClient::probe(std::stop_token stop) const noexcept {
    try {
        return sendWithClientHeaders(plainRequest(root_ + "api/health", "GET", probeTimeout), std::move(stop))
                   .status == 200;
    } catch (...) {
        return false;
    }
}

HttpResponse APIClient::sendWithClientHeaders(HttpRequest request, std::stop_token stop,
                                              TimeoutBound bound) const {
    if (!request.headers.contains("User-Agent")) {
        request.headers.set("User-Agent", userAgent());
    }
    if (!request.headers.contains("Accept")) {
        request.headers.set("Accept", "application/json");
    }
    // Answers held whole end at their stated timeout however slowly the server drips bytes, so that
    // no call and no reconnection probe can be held, and never grow beyond a bound. An upload takes
    // as long as its bytes need on the link: only a pause ends it.
    if (bound == TimeoutBound::wholeRequest) {
        request.totalTimeout = request.timeout;
    }
    // The bound is set for uploads too: it limits the answer, not the body sent.
    request.maxBodyBytes = maxAnswerBytes;
    return transport_->send(request, std::move(stop));
}

// The order of the tests decides the outcome. A 503 notes a failure and throws offline; a 404
// notes a success and throws `http`; a 401 to an authenticated request notes a success, runs the
// handler and throws unauthenticated.
HttpResponse APIClient::perform(HttpRequest request, bool authenticated, std::stop_token stop,
                                TimeoutBound bound) {
    HttpResponse response;
    try {
        response = sendWithClientHeaders(std::move(request), std::move(stop), bound);
    } catch (const TransportError& error) {
        // Failures that do not mean the server is out of reach pass on unchanged, with nothing
        // reported to Connectivity.
        if (!error.isOffline()) {
            throw;
        }
        connectivity_.noteFailure();
        throw APIError::offline();
    }
    if (!response.isHTTP()) {
        throw APIError::invalidResponse();
    }
    if (meansUnreachable(response.status)) {
        connectivity_.noteFailure();
        throw APIError::offline();
    }
    // Any status that gets this far shows that the server answered, even a 500, so success is
    // noted before the status is judged.
    connectivity_.noteSuccess();
    if (response.status == 401 && authenticated) {
        // The handler finishes before the caller sees the error. An exception thrown by the
        // handler would take the place of the unauthenticated error.
        noteUnauthenticated();
        throw APIError::unauthenticated();
    }
    // Redirect statuses that reach this point, such as 304, are errors as well.
    if (response.status < 200 || response.status > 299) {
        throw APIError::fromAnswer(response.status, response.body);
    }
    return response;
}

const std::string& APIClient::userAgent() {
    return UserAgent::current();
}

// Two types are tested because perform turns offline transport failures into APIError, while code
// that uses the transport directly meets TransportError itself.
bool APIClient::isOffline(const std::exception& error) {
    if (const auto* api = dynamic_cast<const APIError*>(&error)) {
        return api->kind() == APIError::Kind::offline;
    }
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        return transport->isOffline();
    }
    return false;
}

// An exception_ptr can be inspected only by rethrowing it. Null is handled first because
// rethrowing a null pointer is undefined, and an exception not derived from std::exception gives
// false.
bool APIClient::isOffline(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isOffline(caught);
    } catch (...) {
        return false;
    }
}

// Matches by kind, not by status: the `http` error with status 401 that sendPrepared can throw
// gives false.
bool APIClient::isUnauthenticated(const std::exception& error) {
    const auto* api = dynamic_cast<const APIError*>(&error);
    return api && api->kind() == APIError::Kind::unauthenticated;
}

bool APIClient::isUnauthenticated(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isUnauthenticated(caught);
    } catch (...) {
        return false;
    }
}

} // namespace lyrelle
