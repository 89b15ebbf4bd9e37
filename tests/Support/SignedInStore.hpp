#pragma once

#include "Server/MemoryCredentialStore.hpp"

#include <memory>
#include <optional>
#include <string>

namespace lyrelle::test {

// A credential store holding the session of a signed-in listener (account "u1", Ann) on `baseURL`,
// for an APIClient that talks to the server double. Needs no test framework (benchmarks use it too).
inline std::unique_ptr<MemoryCredentialStore> signedInStore(const std::string& baseURL) {
    return std::make_unique<MemoryCredentialStore>(
        Credential{baseURL, "tok-1", "csrf-1", Account{"u1", "ann@example.org", "Ann", "listener", false},
                   std::nullopt});
}

} // namespace lyrelle::test
