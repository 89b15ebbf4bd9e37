#include "Audio/ProgressiveHTTPSource.hpp"

#include "Audio/ReadAt.hpp"
#include "Base/Sha256.hpp"
#include "Server/APIError.hpp"
#include "Server/ContentRange.hpp"
#include "Server/HTTPByteStream.hpp"
#include "Server/TransportError.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

constexpr auto requestTimeout = 20s;
constexpr auto wakeInterval = 250ms;
constexpr auto longestBackOff = 8s;
// A restarted transfer hands over its chunks through a small queue: the bytes go to disk at once.
constexpr std::size_t streamQueueBytes = 1024 * 1024;
// A range answer that ends by itself with less than this (or than the range, when shorter) brought no
// real progress: one answering a byte at a time would otherwise be asked again without pause.
constexpr std::int64_t leastProgress = 65536;

std::string decimal(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Whether "bytes first-last/total" answers the request [from, end) of a file of `length` bytes: it
// must start at `from`, end within the request and name the same total.
bool contentRangeMatches(const std::optional<std::string>& header, std::int64_t from, std::int64_t end,
                         std::int64_t length) {
    const auto range = ContentRange::parse(header.value_or(""));
    return range && range->first == from && range->last <= end - 1 && range->total == length;
}

// The pairs of a ranges file: a JSON array of arrays of integers, else nothing at all.
std::vector<std::vector<std::int64_t>> readRangesFile(const std::filesystem::path& path,
                                                      std::int64_t length) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    const nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
    if (!document.is_array()) {
        return {};
    }
    std::vector<std::vector<std::int64_t>> pairs;
    for (const auto& element : document) {
        if (!element.is_array()) {
            return {};
        }
        std::vector<std::int64_t> numbers;
        for (const auto& number : element) {
            if (!number.is_number_integer() ||
                (number.is_number_unsigned() &&
                 number.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))) {
                return {};
            }
            numbers.push_back(number.get<std::int64_t>());
        }
        if (numbers.size() == 2 && numbers[0] >= 0 && numbers[1] <= length) {
            pairs.push_back(std::move(numbers));
        }
    }
    return pairs;
}

// Writes all of `size` bytes at `offset`; false with errno set when the file takes fewer.
bool writeFully(int fd, const char* data, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, off_t(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data += written;
        size -= std::size_t(written);
        offset += written;
    }
    return true;
}

} // namespace

std::shared_ptr<ProgressiveHTTPSource> ProgressiveHTTPSource::make(Settings settings) {
    std::shared_ptr<ProgressiveHTTPSource> source(new ProgressiveHTTPSource(std::move(settings)));
    source->startFetching();
    return source;
}

ProgressiveHTTPSource::ProgressiveHTTPSource(Settings settings)
    : length_(std::max<std::int64_t>(settings.length, 0)), files_(std::move(settings.files)),
      etag_(std::move(settings.etag)), expectedSHA_(std::move(settings.expectedSHA)),
      onOffline_(std::move(settings.onOffline)), makeRequest_(std::move(settings.makeRequest)),
      sleeper_(std::move(settings.sleeper)), clock_(settings.clock ? *settings.clock : Clock::system()),
      lastProgress_(clock_.steadyNow()) {
    fd_.reset(::open(files_.cache.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd_) {
        throw SourceError::io(errno);
    }
    restore();
}

void ProgressiveHTTPSource::restore() {
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) {
        throw SourceError::io(errno);
    }
    if (status.st_size == length_) {
        have_ = ByteRangeSet::fromPairs(readRangesFile(files_.ranges, length_));
    }
    // Bytes of a file of another size are not trusted; the fetch starts over.
    if (status.st_size != length_ && ::ftruncate(fd_.get(), off_t(length_)) != 0) {
        throw SourceError::io(errno);
    }
    complete_ = length_ > 0 && have_.total() >= length_;
}

// The fetch stopped while nobody read; a read that must wait starts it again (one read at a time, as
// `fetching_` says, and never together with the destructor, since the reader holds the source).
void ProgressiveHTTPSource::resumeFetching() {
    if (fetchThread_.joinable()) {
        fetchThread_.join(); // it has ended, or is about to
    }
    startFetching();
}

void ProgressiveHTTPSource::startFetching() {
    std::weak_ptr<ProgressiveHTTPSource> weak = weak_from_this();
    fetchThread_ = std::thread([weak = std::move(weak), stop = fetchStop_.get_token()] {
        if (const auto source = weak.lock()) {
            source->run(stop);
        }
    });
}

ProgressiveHTTPSource::~ProgressiveHTTPSource() {
    fetchStop_.request_stop();
    // The last owner may be the fetch thread itself, dropping its hold as its loop ends.
    if (fetchThread_.get_id() == std::this_thread::get_id()) {
        fetchThread_.detach();
    } else if (fetchThread_.joinable()) {
        fetchThread_.join();
    }
}

double ProgressiveHTTPSource::bufferedFraction() const {
    std::lock_guard lock(mutex_);
    return length_ < 1 ? 0.0 : double(have_.total()) / double(length_);
}

bool ProgressiveHTTPSource::isComplete() const {
    std::lock_guard lock(mutex_);
    return complete_;
}

bool ProgressiveHTTPSource::isReadWaiting() const {
    std::lock_guard lock(mutex_);
    return waitingReads_ > 0;
}

void ProgressiveHTTPSource::setStallTimeout(std::chrono::duration<double> timeout) {
    std::lock_guard lock(mutex_);
    stallTimeout_ = timeout;
}

std::int64_t ProgressiveHTTPSource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    if (offset < 0) {
        return 0;
    }
    const std::int64_t wantedBytes = std::min(length_ - offset, count);
    if (wantedBytes < 1) {
        return 0;
    }
    {
        std::unique_lock lock(mutex_);
        if (cancelled_) {
            throw SourceError::cancelled();
        }
        // Counts this read among the waiting ones while it waits, whichever way it leaves.
        struct Waiting {
            int& reads;
            bool counted = false;
            void begin() {
                counted = true;
                ++reads;
            }
            ~Waiting() {
                if (counted) {
                    --reads;
                }
            }
        } waiting{waitingReads_};
        while (true) {
            if (interrupted_) {
                throw SourceError::interrupted();
            }
            if (have_.contiguous(offset) >= wantedBytes) {
                wanted_.reset();
                break;
            }
            if (failure_) {
                throw *failure_;
            }
            const auto now = clock_.steadyNow();
            if (!waiting.counted) {
                // Every read gets a whole stall timeout from the moment it starts to wait.
                waiting.begin();
                lastProgress_ = now;
            }
            if (now - lastProgress_ > stallTimeout_) {
                throw SourceError::stalled();
            }
            // The fetch is judged by the first byte the read still lacks: a read whose start is
            // present must not restart, over and over, a request that is delivering its end.
            const std::int64_t missing = have_.firstMissing(offset, offset + wantedBytes).value_or(offset);
            wanted_ = missing;
            if (missing < segmentStart_ || missing > head_ + restartDistance) {
                restart_ = true;
                request_.request_stop(); // also a request that stalls: the next one starts here
            }
            if (!fetching_) {
                fetching_ = true;
                lock.unlock();
                resumeFetching();
                lock.lock();
                continue;
            }
            changed_.wait_for(lock, wakeInterval);
            if (cancelled_) {
                throw SourceError::cancelled();
            }
        }
    }

    return readAt(fd_.get(), offset, buffer, wantedBytes);
}

void ProgressiveHTTPSource::interruptReads() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

void ProgressiveHTTPSource::resumeReads() {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
}

void ProgressiveHTTPSource::cancel() {
    std::vector<std::vector<std::int64_t>> pairs;
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        pairs = have_.pairs();
        complete = complete_;
    }
    changed_.notify_all();
    fetchStop_.request_stop();
    if (!complete) {
        writeRanges(pairs);
    }
}

void ProgressiveHTTPSource::writeRanges(const std::vector<std::vector<std::int64_t>>& pairs) const {
    // Written beside the target and renamed over it, so a reader finds the old list or the new one.
    std::filesystem::path temporary = files_.ranges;
    temporary += ".partial";
    const std::string text = nlohmann::json(pairs).dump();
    const FileDescriptor fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
    const bool written = fd && writeFully(fd.get(), text.data(), text.size(), 0) && ::fsync(fd.get()) == 0 &&
                         ::rename(temporary.c_str(), files_.ranges.c_str()) == 0;
    if (!written) {
        // The next source then starts from nothing, which is only slower.
        ::unlink(temporary.c_str());
    }
}

std::optional<ProgressiveHTTPSource::Segment> ProgressiveHTTPSource::nextSegment() {
    std::lock_guard lock(mutex_);
    restart_ = false;
    std::int64_t from = have_.firstMissing(wanted_.value_or(0), length_).value_or(length_);
    if (from >= length_) {
        from = have_.firstMissing(0, length_).value_or(length_);
        if (from >= length_) {
            return std::nullopt;
        }
    }
    segmentStart_ = head_ = from;
    request_ = std::stop_source();
    return Segment{from, have_.holeEnd(from, length_), request_};
}

void ProgressiveHTTPSource::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        const auto segment = nextSegment();
        if (!segment) {
            finish();
            break;
        }
        const Outcome outcome = attempt(*segment, stop);
        if (outcome == Outcome::stop) {
            break;
        }
        if (outcome == Outcome::next) {
            failures_ = 0;
            offlineReported_ = false;
            continue;
        }
        noteFailure(outcome == Outcome::retry);
        if (stop.stop_requested() || !keepFetching()) {
            return;
        }
        backOff();
        if (!keepFetching()) {
            return;
        }
    }
    std::lock_guard lock(mutex_);
    fetching_ = false;
}

// A failing fetch goes on only while a read waits for it (an interrupted read is leaving).
bool ProgressiveHTTPSource::keepFetching() {
    std::lock_guard lock(mutex_);
    if (waitingReads_ > 0 && !interrupted_ && !cancelled_) {
        return true;
    }
    fetching_ = false;
    return false;
}

ProgressiveHTTPSource::Outcome ProgressiveHTTPSource::attempt(const Segment& segment, std::stop_token stop) {
    try {
        HttpRequest request = makeRequest_();
        request.headers.set("Range", "bytes=" + decimal(segment.from) + "-" + decimal(segment.end - 1));
        if (etag_) {
            request.headers.set("If-Range", *etag_);
        }
        request.timeout = requestTimeout;

        // The request stops with the fetch, and alone when a read jumps elsewhere.
        std::stop_source requestStop = segment.request;
        const std::stop_callback stopRequestToo(stop, [&requestStop] { requestStop.request_stop(); });
        HTTPByteStream stream(streamQueueBytes);
        const HTTPByteStream::Head head = stream.start(std::move(request), requestStop.get_token());
        switch (head.status) {
        case 206:
            if (contentRangeMatches(head.header("Content-Range"), segment.from, segment.end, length_)) {
                return receive(stream, segment);
            }
            // Another range than the one asked for: its bytes would land at the wrong offsets.
            stream.cancel();
            fail(SourceError::unavailable(409));
            return Outcome::stop;
        case 200:
            stream.cancel();
            fail(SourceError::unavailable(409));
            return Outcome::stop;
        case 401:
            stream.cancel();
            fail(SourceError::unauthenticated());
            return Outcome::stop;
        case 502:
        case 503:
        case 504:
            stream.cancel();
            return Outcome::retry;
        default:
            stream.cancel();
            fail(SourceError::unavailable(head.status));
            return Outcome::stop;
        }
    } catch (const SourceError& error) {
        if (stop.stop_requested()) {
            return Outcome::stop;
        }
        fail(error);
        return Outcome::stop;
    } catch (const APIError& error) {
        if (stop.stop_requested()) {
            return Outcome::stop;
        }
        if (error.kind() == APIError::Kind::unauthenticated) {
            fail(SourceError::unauthenticated());
            return Outcome::stop;
        }
        return Outcome::retry;
    } catch (const std::exception&) {
        // Transport failures, a cancellation for a read that jumped elsewhere (the next request
        // starts there), and one that is not ours (the server went away).
        if (stop.stop_requested()) {
            return Outcome::stop;
        }
        return segment.request.stop_requested() ? Outcome::next : Outcome::retry;
    }
}

ProgressiveHTTPSource::Outcome ProgressiveHTTPSource::receive(HTTPByteStream& stream,
                                                              const Segment& segment) {
    std::int64_t offset = segment.from;
    while (const auto chunk = stream.next()) {
        // Never past the end of the file, whatever the server sends.
        const auto size =
            std::int64_t(std::min<std::uint64_t>(chunk->size(), std::uint64_t(length_ - offset)));
        if (size > 0 && !writeFully(fd_.get(), chunk->data(), std::size_t(size), offset)) {
            throw SourceError::io(errno);
        }
        bool restart = false;
        {
            std::lock_guard lock(mutex_);
            have_.insert(offset, offset + size);
            head_ = offset + size;
            lastProgress_ = clock_.steadyNow();
            restart = restart_;
        }
        changed_.notify_all();
        offset += size;
        if (restart || offset >= length_) {
            stream.cancel();
            return Outcome::next;
        }
    }
    return offset - segment.from >= std::min(segment.end - segment.from, leastProgress) ? Outcome::next
                                                                                        : Outcome::noProgress;
}

// A connectivity failure tells the rest of the app, once per run of failures; a server that answers
// with no real progress is no sign of that.
void ProgressiveHTTPSource::noteFailure(bool connectivity) {
    ++failures_;
    if (connectivity && !offlineReported_) {
        offlineReported_ = true;
        if (onOffline_) {
            onOffline_();
        }
    }
}

void ProgressiveHTTPSource::backOff() {
    // 1, 2, 4, 8, 8, ... seconds.
    const std::chrono::milliseconds pause = std::min<std::chrono::seconds>(
        std::chrono::seconds(1LL << std::min(failures_ - 1, 3)), longestBackOff);
    if (sleeper_) {
        sleeper_(pause);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pause, [&] { return cancelled_; });
}

void ProgressiveHTTPSource::fail(const SourceError& error) {
    {
        std::lock_guard lock(mutex_);
        failure_ = error;
    }
    changed_.notify_all();
}

void ProgressiveHTTPSource::finish() {
    ::fsync(fd_.get());
    if (expectedSHA_ && !expectedSHA_->empty()) {
        std::string actual;
        try {
            actual = sha256(files_.cache);
        } catch (const std::exception&) {
            // An unreadable file counts as a mismatch.
        }
        if (actual != *expectedSHA_) {
            {
                std::lock_guard lock(mutex_);
                failure_ = SourceError::corrupt();
                // A source restored with every range present started out complete.
                complete_ = false;
            }
            std::error_code ignored;
            std::filesystem::remove(files_.cache, ignored);
            std::filesystem::remove(files_.ranges, ignored);
            changed_.notify_all();
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        complete_ = true;
    }
    changed_.notify_all();
    std::error_code ignored;
    std::filesystem::remove(files_.ranges, ignored);
    const FileDescriptor done(::open(files_.done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
}

} // namespace lyrelle
