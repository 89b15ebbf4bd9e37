#pragma once

#include "Base/Error.hpp"

#include <cstdint>
#include <string>

namespace lyrelle {

// Why a byte source could not deliver. Two errors are equal when case and payload are equal.
class SourceError : public Error {
public:
    enum class Case {
        unavailable,     // payload: the HTTP status of the range request
        io,              // payload: errno of open, fstat, pread or pwrite
        cancelled,       // the source was cancelled
        interrupted,     // interruptReads was called
        stalled,         // no byte arrived within the stall timeout
        unauthenticated, // the server answered 401, or there is no session to build the request
        corrupt,         // the complete file did not match its expected SHA-256
    };

    static SourceError unavailable(int status) { return SourceError(Case::unavailable, status); }
    static SourceError io(std::int32_t error) { return SourceError(Case::io, error); }
    static SourceError cancelled() { return SourceError(Case::cancelled, 0); }
    static SourceError interrupted() { return SourceError(Case::interrupted, 0); }
    static SourceError stalled() { return SourceError(Case::stalled, 0); }
    static SourceError unauthenticated() { return SourceError(Case::unauthenticated, 0); }
    static SourceError corrupt() { return SourceError(Case::corrupt, 0); }

    Case errorCase() const { return case_; }
    std::string localizedDescription() const override;
    // The HTTP status for `unavailable`, errno for `io`, 0 otherwise.
    std::int32_t payload() const { return payload_; }

    friend bool operator==(const SourceError& a, const SourceError& b) {
        return a.case_ == b.case_ && a.payload_ == b.payload_;
    }

private:
    SourceError(Case errorCase, std::int32_t payload);

    Case case_;
    std::int32_t payload_;
};

} // namespace lyrelle
