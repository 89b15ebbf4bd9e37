/*
 * Runs one HTTP request at a time on a libcurl easy handle driven through a multi handle, blocking
 * the caller and streaming the answer to a receiver. perform sets up a Transfer on its stack,
 * configure points the libcurl callbacks at it, and those callbacks deliver the head once, then
 * the body, on the calling thread. Callbacks cannot throw through libcurl, so they leave their
 * outcome in the Transfer and perform turns it into an exception after the handle is detached.
 */
#include "Server/CurlChannel.hpp"

#include "Server/TransportError.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace lyrelle {
namespace {

// State of a single perform call, reached by the callbacks through their user pointer. It refers
// to the caller's receiver, so it must not outlive that call.
struct Transfer {
    Transfer(const CurlChannel::Receiver& receiver, std::stop_token stop, CURL* easy)
        : receiver(receiver), stop(std::move(stop)), easy(easy) {}

    const CurlChannel::Receiver& receiver;
    std::stop_token stop;
    CURL* easy;
    HttpHeaders headers;
    bool headDelivered = false;
    // Tells a receiver that returned false from other write errors, since libcurl reports both as
    // CURLE_WRITE_ERROR.
    bool receiverDeclined = false;
    std::exception_ptr failure;
    // The body file and the position of its next byte to send.
    std::optional<HttpRequest::FileBody> bodyFile;
    std::int64_t bodyOffset = 0;

    // The flag is set before the receiver runs, so a head that throws is not delivered again. The
    // headers are moved out and are empty afterwards.
    void deliverHead() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        headDelivered = true;
        if (receiver.head) {
            receiver.head(static_cast<int>(status), std::move(headers));
        }
    }
};

std::string_view trimmed(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// No exception crosses these callbacks: each stores it and makes libcurl stop the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.headDelivered) {
        return length; // trailers of a chunked body
    }
    try {
        const std::string_view line = trimmed(std::string_view(data, length));
        // A new status line starts a new answer, so fields gathered from an interim 1xx answer are
        // dropped.
        if (line.starts_with("HTTP/")) {
            transfer.headers = {};
        } else if (line.empty()) {
            long status = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            // An empty line also ends a 1xx block; only the final answer's head goes to the
            // receiver.
            if (status >= 200 || status < 100) {
                transfer.deliverHead();
            }
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            transfer.headers.add(std::string(trimmed(line.substr(0, colon))),
                                 std::string(trimmed(line.substr(colon + 1))));
        }
        return length;
    } catch (...) {
        transfer.failure = std::current_exception();
        // Header lines are never empty, so 0 differs from the length and ends the transfer;
        // perform then rethrows the stored exception.
        return 0;
    }
}

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        // Keeps the order of head before data even if no empty header line was seen before the
        // body.
        if (!transfer.headDelivered) {
            transfer.deliverHead();
        }
        if (transfer.receiver.data && !transfer.receiver.data(std::string_view(data, length))) {
            transfer.receiverDeclined = true;
            return 0;
        }
        return length;
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // Never reads past the announced size: with size 100, offset 90 and a 64-byte buffer, 10 bytes
    // are wanted. At the end, 0 tells libcurl that the body is complete.
    const auto wanted = std::min<std::int64_t>(static_cast<std::int64_t>(size * count),
                                               transfer.bodyFile->size - transfer.bodyOffset);
    if (wanted <= 0) {
        return 0;
    }
    ssize_t got = 0;
    do {
        // pread leaves the descriptor's own position alone, so bodyOffset is the sole record of
        // progress and a rewind needs no lseek.
        got = ::pread(transfer.bodyFile->fd, buffer, static_cast<std::size_t>(wanted), transfer.bodyOffset);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // A file that ends early would otherwise read as a lost connection.
        transfer.failure = std::make_exception_ptr(
            got < 0 ? std::system_error(errno, std::generic_category(), "cannot read the file being sent")
                    : std::system_error(std::make_error_code(std::errc::io_error),
                                        "the file being sent ended before its size"));
        return CURL_READFUNC_ABORT;
    }
    transfer.bodyOffset += got;
    return static_cast<std::size_t>(got);
}

// libcurl rewinds the body when it sends the request again on a fresh connection.
int onSeek(void* user, curl_off_t offset, int origin) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > transfer.bodyFile->size) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer.bodyOffset = offset;
    return CURL_SEEKFUNC_OK;
}

// A nonzero result makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which perform reports as
// CancelledError.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// The length 3 is given because the NUL would otherwise end the literal and drop out of the
// searched set.
bool isHeaderText(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void check(CURLcode code) {
    if (code != CURLE_OK) {
        throw std::logic_error(std::string("libcurl option refused: ") + curl_easy_strerror(code));
    }
}

void check(CURLMcode code) {
    if (code != CURLM_OK) {
        throw std::runtime_error(std::string("libcurl multi failure: ") + curl_multi_strerror(code));
    }
}

} // namespace

CurlChannel::CurlChannel() : multi_(makeCurlMulti()), easy_(makeCurlEasy()) {}

// `transfer` must point to a Transfer. libcurl keeps pointers to it, to the header list and to the
// request's body without copying them, so all three must live until the transfer ends.
void CurlChannel::configure(const HttpRequest& request, CurlHeaderList& headers, void* transfer) {
    CURL* easy = easy_.get();
    // Keeps the channel's live connections; forgets every option of the previous transfer.
    curl_easy_reset(easy);

    for (const auto& [name, value] : request.headers.fields()) {
        if (!isHeaderText(name) || !isHeaderText(value)) {
            throw std::invalid_argument("a header field holds a line break or NUL");
        }
        // "Name:" would remove a header; "Name;" sends it with an empty value.
        headers.append(value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl would otherwise add "Expect: 100-continue" to large bodies, and a form content type.
    headers.append("Expect:");
    if ((request.body || request.bodyFile || request.method == "POST") && !request.headers.contains("Content-Type")) {
        headers.append("Content-Type:");
    }

    check(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
    check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    // A redirect therefore reaches the receiver as an ordinary 3xx answer.
    check(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // not just this thread.
    check(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    // Without this, a proxy's 200 answer to CONNECT would reach onHeader and be taken for the
    // server's head.
    check(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    check(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()));
    if (request.receiveBufferBytes > 0) {
        check(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(request.receiveBufferBytes)));
    }

    if (request.method == "HEAD") {
        check(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
    } else if (request.body) {
        // The explicit size lets the body contain NUL bytes; libcurl would otherwise measure it
        // with strlen.
        check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(request.body->size())));
        check(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data()));
        // POSTFIELDS turns the request into a POST, so another method only replaces the verb and
        // keeps the body.
        if (request.method != "POST") {
            check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
        }
    } else if (request.bodyFile) {
        static_cast<Transfer*>(transfer)->bodyFile = request.bodyFile;
        check(curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L));
        check(curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.bodyFile->size)));
        check(curl_easy_setopt(easy, CURLOPT_READFUNCTION, onRead));
        check(curl_easy_setopt(easy, CURLOPT_READDATA, transfer));
        check(curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, onSeek));
        check(curl_easy_setopt(easy, CURLOPT_SEEKDATA, transfer));
        // An upload is sent as PUT unless the verb is named.
        check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    } else if (request.method == "POST") {
        // An empty POST needs an explicit empty body, or libcurl would ask a read callback for
        // one.
        check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}));
        check(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, ""));
    } else if (request.method != "GET") {
        check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }

    // At least 1 ms, because libcurl reads a connect timeout of 0 as its own default. The total
    // timeout below has the same floor, as 0 there means no limit.
    const auto idle = std::max(request.timeout, std::chrono::milliseconds(1));
    // Rounded up to whole seconds: 1500 ms gives 2, and 1 ms gives 1. The transfer fails after
    // staying below one byte per second for that long, so a slow but moving download is not cut
    // off.
    const long idleSeconds =
        static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, (idle.count() + 999) / 1000));
    check(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle.count())));
    check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds));
    if (request.totalTimeout) {
        const auto total = std::max(*request.totalTimeout, std::chrono::milliseconds(1));
        check(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count())));
    }

    check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader));
    check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer));
    check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData));
    check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer));
    // libcurl leaves the progress callback uncalled by default, and a stop would then go
    // unnoticed.
    check(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
    check(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress));
    check(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer));
}

void CurlChannel::perform(const HttpRequest& request, const Receiver& receiver, std::stop_token stop) {
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    Transfer transfer(receiver, stop, easy_.get());
    CurlHeaderList headers;
    // Runs before the handle joins the multi handle, so an exception here leaves nothing to
    // detach.
    configure(request, headers, &transfer);

    CURLM* multi = multi_.get();
    check(curl_multi_add_handle(multi, easy_.get()));
    CURLcode result = CURLE_OK;
    try {
        // The progress callback sees the stop on the next turn; the wake-up makes that turn now.
        const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        int running = 1;
        while (true) {
            check(curl_multi_perform(multi, &running));
            if (running == 0) {
                break;
            }
            // Waits for socket activity, a wake-up or at most one second. No lock or busy loop is
            // needed.
            check(curl_multi_poll(multi, nullptr, 0, 1000, nullptr));
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
                result = message->data.result;
            }
        }
    } catch (...) {
        // The handle must be detached on this path too, or adding it for the next request would be
        // refused.
        curl_multi_remove_handle(multi, easy_.get());
        throw;
    }
    long osErrno = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osErrno);
    curl_multi_remove_handle(multi, easy_.get());

    // Checked first because a stored failure also shows up as a write error or a callback abort: a
    // file read error would otherwise pass for a cancellation.
    if (transfer.failure) {
        std::rethrow_exception(transfer.failure);
    }
    if (result == CURLE_ABORTED_BY_CALLBACK || (result == CURLE_WRITE_ERROR && transfer.receiverDeclined)) {
        throw CancelledError();
    }
    if (result != CURLE_OK) {
        throw TransportError(netErrorCodeForCurl(result, osErrno), result);
    }
    // A successful transfer that has not yet delivered its head does so now, so the receiver also
    // learns the status of an answer without a body.
    if (!transfer.headDelivered) {
        transfer.deliverHead();
    }
}

} // namespace lyrelle
