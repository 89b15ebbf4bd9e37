#include "ServerDouble/ServerDouble.hpp"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <thread>

namespace lyrelle::test {
namespace {

using namespace std::chrono_literals;

// Enough workers that every client thread of a test keeps its own keep-alive connection while a
// stalled answer holds one more.
constexpr std::size_t workerCount = 32;

// httplib hands the connection's addresses to handlers as pseudo-headers; no client sent them.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

RecordedRequest recordOf(const httplib::Request& request) {
    RecordedRequest record;
    record.method = request.method;
    const auto question = request.target.find('?');
    record.path = request.target.substr(0, question);
    if (question != std::string::npos) {
        record.query = request.target.substr(question + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isPseudoHeader(name)) {
            record.headers.emplace_back(name, value);
        }
    }
    record.body = request.body;
    return record;
}

int portOf(const std::string& address) {
    const auto colon = address.find(':');
    return colon == std::string::npos ? -1 : std::stoi(address.substr(colon + 1), nullptr, 16);
}

// The inode of the loopback TCP socket whose ends are `localPort` and `remotePort`.
std::optional<std::string> socketInode(int localPort, int remotePort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        if (portOf(local) == localPort && portOf(remote) == remotePort) {
            return inode;
        }
    }
    return std::nullopt;
}

// httplib offers no way to drop a connection without answering, so the double finds the socket of
// the request being served and shuts it down. The descriptors are only named (readlink), never
// touched, so that no other thread's descriptor is disturbed; the one shut down belongs to the
// calling handler's connection, which cannot close meanwhile.
void dropConnection(const httplib::Request& request) {
    const auto inode = socketInode(request.local_port, request.remote_port);
    if (!inode) {
        return;
    }
    const std::string target = "socket:[" + *inode + "]";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError).string() == target && !linkError) {
            shutdown(std::stoi(entry.path().filename().string()), SHUT_RDWR);
            return;
        }
    }
}

} // namespace

struct ServerDouble::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool stopped = false;
    std::map<std::pair<std::string, std::string>, Responder> routes;
    std::vector<RecordedRequest> records;
    // The gates answers wait at now: stopping abandons them.
    std::vector<Gate*> gates;

    // Waits `duration`; false when the double stops meanwhile.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, duration, [&] { return stopping; });
    }

    void waitUntilStopping() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping; });
    }

    std::optional<Responder> responderFor(const std::string& method, const std::string& path) const {
        std::lock_guard lock(mutex);
        for (const std::string& candidate : {method, method == "HEAD" ? std::string("GET") : std::string()}) {
            if (candidate.empty()) {
                continue;
            }
            if (const auto exact = routes.find({candidate, path}); exact != routes.end()) {
                return exact->second;
            }
            const Responder* best = nullptr;
            std::size_t bestLength = 0;
            for (const auto& [key, responder] : routes) {
                const auto& [routeMethod, pattern] = key;
                if (routeMethod != candidate || pattern.empty() || pattern.back() != '*') {
                    continue;
                }
                const std::string_view prefix(pattern.data(), pattern.size() - 1);
                if (path.starts_with(prefix) && (!best || prefix.size() > bestLength)) {
                    best = &responder;
                    bestLength = prefix.size();
                }
            }
            if (best) {
                return *best;
            }
        }
        return std::nullopt;
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        // httplib would slice the body and rewrite Content-Range for a Range request on its own;
        // the double sends exactly what its script says. The request object is httplib's own,
        // not a const one, so this write is sound.
        const_cast<httplib::Request&>(request).ranges.clear();
        RecordedRequest record = recordOf(request);
        {
            std::lock_guard lock(mutex);
            records.push_back(record);
        }
        const auto responder = responderFor(record.method, record.path);
        const auto answer = std::make_shared<const Answer>(
            responder ? (*responder)(record)
                      : Answer::envelope(404, "no_route", "No route in the server double"));

        if (answer->delayBeforeHead > 0ms && !pause(answer->delayBeforeHead)) {
            dropConnection(request);
            return;
        }
        if (answer->headGate && !passGate(*answer->headGate)) {
            dropConnection(request);
            return;
        }
        if (answer->closeBeforeHead) {
            dropConnection(request);
            return;
        }

        response.status = answer->status;
        std::string contentType;
        for (const auto& [name, value] : answer->headers) {
            if (strcasecmp(name.c_str(), "Content-Type") == 0) {
                contentType = value;
            } else {
                response.headers.emplace(name, value);
            }
        }
        const bool plain = !answer->chunked && answer->pieceBytes == 0 && !answer->cutAfter;
        if (plain) {
            if (!contentType.empty()) {
                response.headers.emplace("Content-Type", contentType);
            }
            response.body = answer->body;
            return;
        }
        if (contentType.empty()) {
            contentType = "application/octet-stream";
        }
        if (answer->chunked) {
            response.set_chunked_content_provider(
                contentType, [this, answer](std::size_t offset, httplib::DataSink& sink) {
                    if (!writePiece(*answer, offset, sink)) {
                        return false;
                    }
                    if (offset + pieceSize(*answer, offset) >= answer->body.size()) {
                        sink.done();
                    }
                    return true;
                });
        } else {
            response.set_content_provider(
                answer->body.size(), contentType,
                [this, answer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return writePiece(*answer, offset, sink);
                });
        }
    }

    static std::size_t limitOf(const Answer& answer) {
        if (answer.cut == Answer::Cut::hold && answer.gate) {
            return answer.body.size(); // the gate pauses the body; it does not shorten it
        }
        return std::min(answer.cutAfter.value_or(answer.body.size()), answer.body.size());
    }

    // Waits at the answer's gate; false when the double stops first.
    bool passGate(Gate& gate) {
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                return false;
            }
            gates.push_back(&gate);
        }
        const bool opened = gate.wait();
        std::lock_guard lock(mutex);
        std::erase(gates, &gate);
        return opened;
    }

    static std::size_t pieceSize(const Answer& answer, std::size_t offset) {
        std::size_t end = limitOf(answer);
        if (answer.cut == Answer::Cut::hold && answer.cutAfter && offset < *answer.cutAfter) {
            end = std::min(end, *answer.cutAfter); // a piece ends at the gate
        }
        const std::size_t remaining = end - offset;
        return answer.pieceBytes == 0 ? remaining : std::min(answer.pieceBytes, remaining);
    }

    // Sends the piece of the body that starts at `offset`; false ends the connection.
    bool writePiece(const Answer& answer, std::size_t offset, httplib::DataSink& sink) {
        if (answer.cut == Answer::Cut::hold && answer.gate && answer.cutAfter && offset == *answer.cutAfter &&
            !passGate(*answer.gate)) {
            return false;
        }
        if (offset >= limitOf(answer) && answer.cutAfter) {
            if (answer.cut == Answer::Cut::stall) {
                waitUntilStopping();
            }
            return false;
        }
        if (offset > 0 && answer.pieceInterval > 0ms && !pause(answer.pieceInterval)) {
            return false;
        }
        const std::size_t size = pieceSize(answer, offset);
        return size == 0 || sink.write(answer.body.data() + offset, size);
    }
};

ServerDouble::ServerDouble() : impl_(std::make_unique<Impl>()) {
    // A client that leaves mid-answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    Impl& impl = *impl_;
    impl.server.new_task_queue = [] { return new httplib::ThreadPool(workerCount); };
    impl.server.set_keep_alive_max_count(1'000'000);
    // stop() waits for idle keep-alive connections that clients still hold, at most this long.
    impl.server.set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this, Nagle holds the body for an ACK.
    impl.server.set_tcp_nodelay(true);
    const auto handler = [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.serve(request, response);
    };
    impl.server.Get(".*", handler);
    impl.server.Post(".*", handler);
    impl.server.Put(".*", handler);
    impl.server.Patch(".*", handler);
    impl.server.Delete(".*", handler);
    impl.server.Options(".*", handler);
    impl.port = impl.server.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0) {
        throw std::runtime_error("server double: cannot bind a loopback port");
    }
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // stop() is only heard once the loop runs.
    while (!impl.server.is_running()) {
        std::this_thread::sleep_for(1ms);
    }
}

ServerDouble::~ServerDouble() {
    stop();
}

int ServerDouble::port() const {
    return impl_->port;
}

std::string ServerDouble::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

void ServerDouble::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped) {
            return;
        }
        impl_->stopped = true;
        impl_->stopping = true;
        for (Gate* gate : impl_->gates) {
            gate->abandon();
        }
    }
    impl_->wake.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

void ServerDouble::on(const std::string& method, const std::string& path, Responder responder) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(responder);
}

void ServerDouble::on(const std::string& method, const std::string& path, Answer answer) {
    on(method, path, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void ServerDouble::onSequence(const std::string& method, const std::string& path,
                              std::vector<Answer> answers) {
    if (answers.empty()) {
        throw std::invalid_argument("server double: an answer sequence needs an answer");
    }
    auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
    on(method, path, [state, answers = std::move(answers)](const RecordedRequest&) {
        std::lock_guard lock(state->first);
        const std::size_t index = std::min(state->second++, answers.size() - 1);
        return answers[index];
    });
}

std::vector<RecordedRequest> ServerDouble::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

std::size_t ServerDouble::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records.size();
}

std::vector<RecordedRequest> ServerDouble::requestsTo(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> matching;
    std::ranges::copy_if(impl_->records, std::back_inserter(matching),
                         [&](const RecordedRequest& record) { return record.path == path; });
    return matching;
}

void ServerDouble::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
}

} // namespace lyrelle::test
