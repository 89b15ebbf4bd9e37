#pragma once

#include "Base/Error.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace lyrelle {

// Why a request got no complete answer, in the classes callers act on.
enum class NetErrorCode {
    notConnectedToInternet,
    cannotFindHost,
    cannotConnectToHost,
    networkConnectionLost,
    timedOut,
    dnsLookupFailed,
    secureConnectionFailed,
    serverCertificateUntrusted,
    badServerResponse,
    unknown,
};

std::string_view name(NetErrorCode code);

// The class of a libcurl failure; `osErrno` is the transfer's CURLINFO_OS_ERRNO.
NetErrorCode netErrorCodeForCurl(int curlCode, long osErrno);

// A request that got no complete answer. Its text names the class and libcurl's reason, never the
// request's URL or headers.
class TransportError : public Error {
public:
    TransportError(NetErrorCode code, int curlCode);

    NetErrorCode code() const { return code_; }
    int curlCode() const { return curlCode_; }
    std::string localizedDescription() const override;
    // Whether the failure means the server is out of reach (as opposed to a certificate refused,
    // a malformed answer or an unknown failure).
    bool isOffline() const;

    friend bool operator==(const TransportError& a, const TransportError& b) {
        return a.code_ == b.code_ && a.curlCode_ == b.curlCode_;
    }

private:
    NetErrorCode code_;
    int curlCode_;
};

// The caller stopped the request. It says nothing about the server's reachability.
class CancelledError : public Error {
public:
    CancelledError() : Error("cancelled") {}
    std::string localizedDescription() const override { return "L’opération a été annulée."; }
    friend bool operator==(const CancelledError&, const CancelledError&) { return true; }
};

// Whether `failure` holds a CancelledError.
bool isCancellation(const std::exception_ptr& failure);

} // namespace lyrelle
