#pragma once

#include "Server/CredentialStore.hpp"
#include "Server/KeychainError.hpp"

#include <string>

namespace lyrelle {

// The credential as one item of the Secret Service (the desktop's keyring), found by the attributes
// "service" and "account"; its secret is the credential's JSON text, its label "Lyrelle". The item
// goes to the default collection, which the desktop unlocks at login; a keyring cannot bind an item
// to one machine, so the secret is as safe as the login keyring itself.
//
// Threading: no state of its own; any thread. Every call is a D-Bus round trip and may wait for an
// unlock prompt, so it never runs on the application's main thread. Without a Secret Service, load
// gives none and save throws KeychainError.
class KeychainCredentialStore final : public CredentialStore {
public:
    KeychainCredentialStore(std::string service, std::string account)
        : service_(std::move(service)), account_(std::move(account)) {}

    // The application's item: service = application id + ".session", account = "default".
    static KeychainCredentialStore forApplication();

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

    std::optional<Credential> load() const override;
    // Deletes any item, then stores the new one, so that a failed store leaves nothing behind.
    void save(const Credential& credential) override;
    void clear() noexcept override;

private:
    std::string service_;
    std::string account_;
};

} // namespace lyrelle
