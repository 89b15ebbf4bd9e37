#pragma once

#include "Server/Credential.hpp"

#include <optional>

namespace lyrelle {

// Where the credential survives restarts.
//
// Threading: every store may be called from any thread. The Secret Service store makes D-Bus round
// trips and may wait for an unlock prompt, so it is never called on the application's main thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored credential; anything missing or unreadable is none. Never throws.
    virtual std::optional<Credential> load() const = 0;
    // Stores `credential`, replacing any previous one; throws the store's own error.
    virtual void save(const Credential& credential) = 0;
    // Removes the stored credential; errors are ignored.
    virtual void clear() noexcept = 0;
};

} // namespace lyrelle
