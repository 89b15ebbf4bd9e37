#pragma once

#include "Audio/ByteRangeSet.hpp"
#include "Audio/ByteSource.hpp"
#include "Audio/SourceError.hpp"
#include "Base/Clock.hpp"
#include "Base/FileDescriptor.hpp"
#include "Server/HttpRequest.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace lyrelle {

class HTTPByteStream;

// The byte source of a track played while it is fetched from the server. It keeps a cache file
// exactly as long as the server's file and fills its gaps with HTTP range requests on a fetch thread
// of its own; a read blocks until its bytes are present. The fetch follows the reader: it starts where
// a read waits, and the running request is cancelled at once and replaced when a read jumps before it
// or more than 384 KiB past its write position. Once every byte is present the file is synced and
// checked against the expected SHA-256, the ranges file goes and the done marker appears. A source
// given up early with `cancel` writes the ranges it holds, so that the next source over the same files
// resumes there.
//
// Failed attempts are retried after a back-off (1, 2, 4, 8, 8, ... s), and a range answer that brings
// next to nothing counts as failed. Failing, the fetch goes on only while a read waits for it: once
// nobody reads it stops, and the next read that must wait starts it again.
//
// Files: the cache file (sparse, exactly `length` bytes), the ranges file (JSON pairs [start, end)),
// the done marker (empty). The caller names them; server ids in those names go through FileSafeId.
// Two live sources must not share the same files.
//
// Threading: `read` may run on any thread and blocks while its bytes are missing (waking every 250 ms
// to notice cancellation and stalls, timed by the settings' clock); every other call returns at once,
// from any thread. One lock
// guards the bookkeeping; it is never held across file I/O, the network or hashing. Reads and writes of
// the cache file are positioned calls on one descriptor, and a range is published only after its
// write returned. The fetch thread keeps the source alive while it runs, so an owner ends a source
// with `cancel`; the fetch ends on its own after completing or failing.
class ProgressiveHTTPSource final : public ByteSource,
                                    public std::enable_shared_from_this<ProgressiveHTTPSource> {
public:
    struct Files {
        std::filesystem::path cache;
        std::filesystem::path ranges;
        std::filesystem::path done;
    };

    // Builds the request for the whole file; the source adds Range, If-Range and its timeout. May
    // throw APIError::offline (forced offline) or APIError::unauthenticated (no session).
    using RequestBuilder = std::function<HttpRequest()>;
    // Waits out one back-off pause before the next attempt; on the fetch thread. The default waits on
    // the source itself, so that `cancel` cuts the pause short.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    struct Settings {
        std::int64_t length = 0;
        Files files;
        // The file's entity tag, sent as If-Range.
        std::optional<std::string> etag;
        // Compared exactly with the file's sha256; none or empty skips the check.
        std::optional<std::string> expectedSHA;
        // Called on the fetch thread at the first connectivity failure of each run of failed attempts.
        std::function<void()> onOffline;
        RequestBuilder makeRequest;
        Sleeper sleeper;
        // Times stalls; none: the system clock. It must outlive the source.
        const Clock* clock = nullptr;
    };

    // Opens or creates the cache file (mode 0600), restores the received ranges when the file has
    // the right size, and starts fetching. Throws SourceError::io with errno when the cache file
    // cannot be opened or sized.
    static std::shared_ptr<ProgressiveHTTPSource> make(Settings settings);

    ~ProgressiveHTTPSource() override;
    ProgressiveHTTPSource(const ProgressiveHTTPSource&) = delete;
    ProgressiveHTTPSource& operator=(const ProgressiveHTTPSource&) = delete;

    std::int64_t length() const override { return length_; }
    bool isLocal() const override { return false; }
    double bufferedFraction() const override;
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override;
    void interruptReads() override;
    void resumeReads() override;
    void cancel() override;

    // Every byte present and verified.
    bool isComplete() const;
    // A read waits for missing bytes (for tests, which must know that a reader is blocked).
    bool isReadWaiting() const;
    // How long a read may wait without any byte arriving before it throws SourceError::stalled.
    void setStallTimeout(std::chrono::duration<double> timeout);

    // Far jumps beyond the running request's write position restart it; nearer ones wait for it.
    static constexpr std::int64_t restartDistance = 393216;

private:
    struct Segment {
        std::int64_t from;
        std::int64_t end;
        // Stopped by a read that jumps elsewhere, and by the fetch's own stop.
        std::stop_source request;
    };
    // How one attempt ended: done or replaced, given up for good, failed, or answered with no real
    // progress.
    enum class Outcome { next, stop, retry, noProgress };

    explicit ProgressiveHTTPSource(Settings settings);
    void restore();
    void startFetching();

    void resumeFetching();
    void run(std::stop_token stop);
    bool keepFetching();
    Outcome attempt(const Segment& segment, std::stop_token stop);
    Outcome receive(HTTPByteStream& stream, const Segment& segment);
    void noteFailure(bool connectivity);
    void backOff();
    std::optional<Segment> nextSegment();
    void fail(const SourceError& error);
    void finish();
    void writeRanges(const std::vector<std::vector<std::int64_t>>& pairs) const;

    const std::int64_t length_;
    const Files files_;
    const std::optional<std::string> etag_;
    const std::optional<std::string> expectedSHA_;
    const std::function<void()> onOffline_;
    const RequestBuilder makeRequest_;
    const Sleeper sleeper_;
    const Clock& clock_;
    FileDescriptor fd_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ByteRangeSet have_;
    bool cancelled_ = false;
    bool interrupted_ = false;
    bool complete_ = false;
    std::optional<SourceError> failure_;
    std::optional<std::int64_t> wanted_;
    std::int64_t segmentStart_ = 0;
    std::int64_t head_ = 0;
    bool restart_ = false;
    std::stop_source request_; // the running request's
    int waitingReads_ = 0;
    bool fetching_ = true; // a fetch thread runs, or is being started
    Clock::SteadyTime lastProgress_;
    std::chrono::duration<double> stallTimeout_ = std::chrono::seconds(45);

    // The current run of failed attempts; used by one fetch thread at a time.
    int failures_ = 0;
    bool offlineReported_ = false;

    std::stop_source fetchStop_;
    std::thread fetchThread_;
};

} // namespace lyrelle
