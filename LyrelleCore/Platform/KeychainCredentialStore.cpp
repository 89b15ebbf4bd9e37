/*
 * Keeps one credential as JSON text in the user's secret service through libsecret, under a
 * service and account pair that load(), save() and clear() share. A failed lookup or unreadable
 * text loads as no credential, a failed save throws KeychainError, and a failed clear is ignored.
 * The calls are synchronous, so the calling thread waits for the service.
 */
#include "Platform/KeychainCredentialStore.hpp"

#include "Platform/ApplicationId.hpp"
#include "Platform/CredentialSecretSchema.hpp"

#include <cstring>
#include <libsecret/secret.h>
#include <memory>

namespace lyrelle {

namespace {

// unique_ptr skips its deleter on null, so g_error_free, which takes no null, runs only after a
// real error.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

// secret_password_free also wipes the text.
struct SecretFree {
    void operator()(gchar* text) const { secret_password_free(text); }
};
using SecretText = std::unique_ptr<gchar, SecretFree>;

// Wipes the secret's JSON text when saving ends.
struct WipedText {
    std::string text;
    // explicit_bzero, unlike memset, is not dropped by the compiler for a buffer about to die.
    ~WipedText() { explicit_bzero(text.data(), text.size()); }
};

} // namespace

KeychainCredentialStore KeychainCredentialStore::forApplication() {
    return KeychainCredentialStore(std::string(applicationId) + ".session", "default");
}

std::optional<Credential> KeychainCredentialStore::load() const {
    GError* rawError = nullptr;
    const SecretText secret(secret_password_lookup_sync(&credentialSecretSchema(), nullptr, &rawError,
                                                        "service", service_.c_str(), "account",
                                                        account_.c_str(), nullptr));
    const ErrorPointer error(rawError);
    // An entry that does not exist sets no error and gives a null text, so both are checked.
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
    const WipedText secret{credential.toJson().dump()};
    // The result of clearing is not looked at: saving goes on either way.
    clear();
    GError* rawError = nullptr;
    secret_password_store_sync(&credentialSecretSchema(), SECRET_COLLECTION_DEFAULT, "Lyrelle",
                               secret.text.c_str(), nullptr, &rawError, "service", service_.c_str(),
                               "account", account_.c_str(), nullptr);
    if (const ErrorPointer error(rawError); error) {
        // The exception is built while `error` still owns the GError; unwinding then frees it.
        throw KeychainError(g_quark_to_string(error->domain), error->code);
    }
}

void KeychainCredentialStore::clear() noexcept {
    GError* rawError = nullptr;
    secret_password_clear_sync(&credentialSecretSchema(), nullptr, &rawError, "service", service_.c_str(),
                               "account", account_.c_str(), nullptr);
    const ErrorPointer ignored(rawError);
}

} // namespace lyrelle
