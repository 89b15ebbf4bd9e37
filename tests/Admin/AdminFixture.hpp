/*
 * Sets up a server double with two sessions, an administrator's and a listener's, and an AdminAPI
 * that reaches it through a client holding the administrator's token. Tests script the routes,
 * call `api`, then look at what the server recorded. The members build on one another in
 * declaration order, so that order must be kept.
 */
#pragma once

#include "Admin/AdminAPI.hpp"
#include "Server/APIClient.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "ServerDouble/AdminRoutes.hpp"
#include "ServerDouble/AuthRoutes.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "Support/ErrorThrownBy.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace lyrelle {

// GoogleTest finds this by argument-dependent lookup, so it has to live in APIError's own
// namespace.
inline void PrintTo(const APIError& error, std::ostream* out) {
    *out << error.description();
}

} // namespace lyrelle

namespace lyrelle::test {

// An administrator signed in to the server double, with the administration routes served.
class AdminFixture : public ::testing::Test {
protected:
    static constexpr const char* listenerJson =
        R"({"id":"u2","email":"bob@example.org","displayName":"Bob","role":"listener","isOwner":false})";

    AdminFixture() {
        auth.addSession("tok-admin", "csrf-admin");
        auth.addSession("tok-listener", "csrf-listener", listenerJson);
        client->setUnauthenticatedHandler([this] { ++handlerRuns; });
    }

    // The account is the administrator's whatever the token, so a client built for `tok-listener`
    // is a listener only in the server's eyes.
    std::unique_ptr<APIClient> clientFor(const std::string& token, const std::string& csrf) {
        const Credential credential{server.baseURL(), token, csrf,
                                    Account{"u1", "ann@example.org", "Ann", "admin", true}, std::nullopt};
        return std::make_unique<APIClient>(server.baseURL(),
                                           std::make_unique<MemoryCredentialStore>(credential), connectivity);
    }

    ServerDouble server;
    AuthRoutes auth{server};
    AdminRoutes admin{server, auth};
    Connectivity connectivity;
    std::unique_ptr<APIClient> client = clientFor("tok-admin", "csrf-admin");
    AdminAPI api{*client};
    std::atomic<int> handlerRuns = 0;
};

} // namespace lyrelle::test
