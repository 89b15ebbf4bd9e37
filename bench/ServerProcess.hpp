#pragma once

#include "ServerDouble/ServerDouble.hpp"
#include "ServerDouble/StreamRoute.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lyrelle::bench {

// Pseudo-random bytes (xorshift), the same for every call of one size.
inline std::string fixtureBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint64_t state = 88172645463325252ull;
    for (std::size_t index = 0; index + 8 <= size; index += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + index, &state, 8);
    }
    return bytes;
}

// The server double in a child process, so that its state and its work count neither in the
// benchmark's memory nor on its CPU, until the object goes. Construct it before the benchmark starts a
// thread: it forks.
class ServerProcess {
public:
    struct File {
        std::string id;
        std::size_t size = 0;
    };

    // Serves what `install` puts on the double; what it returns (the routes) lives as long as the
    // double serves, and goes first.
    using Install = std::function<std::shared_ptr<void>(test::ServerDouble&)>;

    explicit ServerProcess(const Install& install) {
        int portPipe[2];
        int holdPipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(holdPipe) != 0) {
            throw std::runtime_error("pipe");
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(portPipe[0]);
            ::close(holdPipe[1]);
            {
                test::ServerDouble server;
                const std::shared_ptr<void> routes = install(server);
                const int port = server.port();
                (void)!::write(portPipe[1], &port, sizeof port);
                char byte;
                (void)!::read(holdPipe[0], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(portPipe[1]);
        ::close(holdPipe[0]);
        hold_ = holdPipe[1];
        int port = 0;
        if (::read(portPipe[0], &port, sizeof port) != sizeof port) {
            throw std::runtime_error("server process did not start");
        }
        ::close(portPipe[0]);
        baseURL_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    }

    // Serves fixtureBytes(size) on "<prefix><id>" for each file, with the ETag "\"bench\"".
    ServerProcess(std::string prefix, const std::vector<File>& files)
        : ServerProcess([&](test::ServerDouble& server) {
              auto routes = std::make_shared<std::list<test::StreamRoute>>();
              for (const File& file : files) {
                  routes->emplace_back(server, prefix, file.id, fixtureBytes(file.size), "\"bench\"");
              }
              return std::shared_ptr<void>(std::move(routes));
          }) {
        prefix_ = std::move(prefix);
    }
    ~ServerProcess() {
        ::close(hold_);
        ::waitpid(child_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "http://127.0.0.1:<port>/"
    const std::string& baseURL() const { return baseURL_; }
    std::string url(std::string_view id) const { return baseURL_ + prefix_.substr(1) + std::string(id); }

private:
    std::string prefix_;
    pid_t child_ = -1;
    int hold_ = -1;
    std::string baseURL_;
};

} // namespace lyrelle::bench
