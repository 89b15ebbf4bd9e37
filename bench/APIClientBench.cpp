// 1,000 sequential small GETs to the loopback server double through APIClient, against a raw
// libcurl loop that reuses one easy handle, in the same run. It measures what the client adds per
// request (request building, the answer rules, decoding, the channel pool) and that it keeps its
// connection alive.
#include "BenchReport.hpp"
#include "Server/APIClient.hpp"
#include "Server/CurlHandle.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "ServerDouble/ServerDouble.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using namespace lyrelle;
using Clock = std::chrono::steady_clock;

constexpr int requestCount = 1000;
constexpr int rounds = 5;
const std::string answer = R"({"ok":true,"rev":42})";

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double clientRound(APIClient& client) {
    const auto start = Clock::now();
    for (int i = 0; i < requestCount; ++i) {
        if (client.get<Json>("ping")["rev"] != 42) {
            throw std::runtime_error("unexpected answer");
        }
    }
    return millisecondsSince(start);
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The same request by hand: one easy handle, its headers set once, the body parsed as JSON.
double rawRound(const std::string& url, const std::string& cookie) {
    const CurlEasy easy = makeCurlEasy();
    CurlHeaderList headers;
    headers.append("Cookie: " + cookie);
    headers.append("User-Agent: " + APIClient::userAgent());
    headers.append("Accept: application/json");
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    const auto start = Clock::now();
    for (int i = 0; i < requestCount; ++i) {
        body.clear();
        long status = 0;
        const CURLcode result = curl_easy_perform(easy.get());
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || status != 200 || Json::parse(body)["rev"] != 42) {
            throw std::runtime_error("unexpected raw answer");
        }
    }
    return millisecondsSince(start);
}

} // namespace

int main() {
    test::ServerDouble server;
    server.on("GET", "/api/v1/ping", test::Answer::json(200, answer));

    Connectivity connectivity;
    const Credential credential{server.baseURL(), "bench-token", "bench-csrf",
                                Account{"u1", "bench@example.org", "Bench", "listener", false}, std::nullopt};
    APIClient client(server.baseURL(), std::make_unique<MemoryCredentialStore>(credential), connectivity);
    const std::string url = client.url("ping");
    const std::string cookie = std::string(APIClient::cookieName) + "=" + credential.sessionToken;

    // Best of several interleaved rounds, so that both loops see the same machine state.
    double ours = 1e300;
    double reference = 1e300;
    clientRound(client);
    rawRound(url, cookie);
    for (int round = 0; round < rounds; ++round) {
        ours = std::min(ours, clientRound(client));
        reference = std::min(reference, rawRound(url, cookie));
    }
    bench::report("APIClient.get 1000 sequential loopback GETs vs raw libcurl, one easy handle", ours, "ms",
                  reference, "ratio <=", 1.5);
    return 0;
}
