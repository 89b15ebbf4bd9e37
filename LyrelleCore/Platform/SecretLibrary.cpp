/*
 * Binds six C functions from libsecret at run time and offers them as one table, which exists only
 * when failure() is empty after the last lookup.
 */
#include "Platform/SecretLibrary.hpp"

#include "Base/LoadedLibrary.hpp"
#include "Base/Log.hpp"

#include <optional>

namespace lyrelle::secret {
namespace {

std::optional<Functions> load() {
    // The ABI the header describes; GLib's functions come from the libraries libsecret itself needs.
    LoadedLibrary library("libsecret-1.so.0");
    Functions functions{};
    library.resolve("secret_password_lookup_sync", functions.lookup);
    library.resolve("secret_password_store_sync", functions.store);
    library.resolve("secret_password_clear_sync", functions.clear);
    library.resolve("secret_password_free", functions.free);
    library.resolve("g_error_free", functions.freeError);
    library.resolve("g_quark_to_string", functions.quarkText);
    if (!library.failure().empty()) {
        Log::info("keychain", "libsecret cannot be loaded: " + library.failure());
        return std::nullopt;
    }
    return functions;
}

} // namespace

const Functions* functions() {
    // The static is initialised once even if threads race here, and an empty result is kept as
    // well, so a failed load is not tried again.
    static const std::optional<Functions> loaded = load();
    return loaded ? &*loaded : nullptr;
}

} // namespace lyrelle::secret
