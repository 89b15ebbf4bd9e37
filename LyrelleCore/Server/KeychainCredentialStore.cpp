/*
 * Keeps one credential in the desktop keyring through a table of libsecret functions, which may be
 * null. Loading, saving and clearing name the item by the same schema and the same service and
 * account pair, so a change to one must be made in the others or a saved item is no longer found.
 * Saving calls clear first. Failures come back in a GError that each method owns and frees; only
 * save turns one into an exception.
 */
#include "Server/KeychainCredentialStore.hpp"

#include "Platform/ApplicationId.hpp"
#include "Platform/CredentialSecretSchema.hpp"
#include "Platform/SecretLibrary.hpp"

#include <cstring>
#include <memory>

namespace lyrelle {

namespace {

struct ErrorFree {
    const secret::Functions* library;
    void operator()(GError* error) const { library->freeError(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

// secret_password_free also wipes the text.
struct SecretFree {
    const secret::Functions* library;
    void operator()(gchar* text) const { library->free(text); }
};
using SecretText = std::unique_ptr<gchar, SecretFree>;

// Wipes the secret's JSON text when saving ends.
struct WipedText {
    std::string text;
    ~WipedText() { explicit_bzero(text.data(), text.size()); }
};

} // namespace

KeychainCredentialStore KeychainCredentialStore::forApplication() {
    return KeychainCredentialStore(std::string(applicationId) + ".session", "default");
}

std::optional<Credential> KeychainCredentialStore::load() const {
    const secret::Functions* library = secret::functions();
    if (!library) {
        return std::nullopt;
    }
    GError* rawError = nullptr;
    const SecretText secret(library->lookup(&credentialSecretSchema(), nullptr, &rawError, "service",
                                            service_.c_str(), "account", account_.c_str(), nullptr),
                            SecretFree{library});
    // Wrapped only after lookup has run, since lookup is what fills rawError.
    const ErrorPointer error(rawError, ErrorFree{library});
    // A lookup without a match yields null and no error, hence both tests.
    if (error || !secret) {
        return std::nullopt;
    }
    try {
        return Credential::fromJson(json::parse(secret.get()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void KeychainCredentialStore::save(const Credential& credential) {
    // Built before the old item is deleted, so that a credential that fails to serialize leaves
    // the stored one in place.
    const WipedText secret{credential.toJson().dump()};
    clear();
    const secret::Functions* library = secret::functions();
    if (!library) {
        // No GError exists here, so the domain is a fixed word and the code 0.
        throw KeychainError("libsecret-unavailable", 0);
    }
    GError* rawError = nullptr;
    library->store(&credentialSecretSchema(), SECRET_COLLECTION_DEFAULT, "Lyrelle", secret.text.c_str(),
                   nullptr, &rawError, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (const ErrorPointer error(rawError, ErrorFree{library}); error) {
        throw KeychainError(library->quarkText(error->domain), error->code);
    }
}

void KeychainCredentialStore::clear() noexcept {
    const secret::Functions* library = secret::functions();
    if (!library) {
        return;
    }
    GError* rawError = nullptr;
    library->clear(&credentialSecretSchema(), nullptr, &rawError, "service", service_.c_str(), "account",
                   account_.c_str(), nullptr);
    const ErrorPointer ignored(rawError, ErrorFree{library});
}

} // namespace lyrelle
