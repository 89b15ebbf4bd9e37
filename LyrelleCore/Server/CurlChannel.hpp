#pragma once

#include "Server/CurlHandle.hpp"
#include "Server/HttpHeaders.hpp"
#include "Server/HttpRequest.hpp"

#include <functional>
#include <stop_token>
#include <string_view>

namespace lyrelle {

// One libcurl easy handle driven through a multi handle of its own, so that a stop request wakes the
// transfer at once, and whose connections stay open for the channel's next transfer.
//
// Every transfer: no cookie engine, no redirect followed, http and https only, no signals; the
// request's timeout is an idle timeout (connect timeout, and a low-speed limit of 1 byte/s for the
// same time, in whole seconds); the whole transfer's duration is limited only by the request's
// totalTimeout, when it has one. Header fields holding CR, LF or NUL are refused before anything
// is sent (std::invalid_argument), so no value can add a line of its own. A request's body file is
// read as it goes out, from its start again when libcurl resends on a fresh connection; a file
// that cannot be read or ends early fails the transfer with std::system_error.
//
// Threading: one transfer at a time, on the thread that calls perform; a pool hands a channel to one
// thread per transfer. `stop` may fire from any thread.
class CurlChannel {
public:
    // What a transfer delivers as it arrives, on the transferring thread. A receiver that throws
    // ends the transfer, and perform rethrows its exception.
    struct Receiver {
        // The final answer's status and headers (interim 1xx answers are skipped), once.
        std::function<void(int status, HttpHeaders headers)> head;
        // Each piece of the body in order; false ends the transfer as cancelled.
        std::function<bool(std::string_view chunk)> data;
    };

    CurlChannel();
    CurlChannel(const CurlChannel&) = delete;
    CurlChannel& operator=(const CurlChannel&) = delete;

    // Runs `request` to its end. Throws CancelledError when `stop` fires or the receiver declines
    // data, TransportError when no complete answer arrives.
    void perform(const HttpRequest& request, const Receiver& receiver, std::stop_token stop);

private:
    void configure(const HttpRequest& request, CurlHeaderList& headers, void* transfer);

    // Declared first so that it goes last: the easy handle leaves it after every transfer.
    CurlMulti multi_;
    CurlEasy easy_;
};

} // namespace lyrelle
