#include "Platform/SecretLibrary.hpp"

#include "Base/Log.hpp"

#include <dlfcn.h>
#include <optional>
#include <string>

namespace lyrelle::secret {
namespace {

std::optional<Functions> load() {
    // The ABI the header describes; GLib's functions come from the libraries libsecret itself needs.
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        Log::info("keychain", std::string("libsecret cannot be loaded: ") + (reason ? reason : ""));
        return std::nullopt;
    }
    std::string missing;
    auto resolve = [&]<typename Function>(const char* name, Function& function) {
        // POSIX guarantees that a function's address survives the round trip through dlsym's void*.
        function = reinterpret_cast<Function>(dlsym(library, name));
        if (!function && missing.empty()) {
            missing = name;
        }
    };
    Functions functions{};
    resolve("secret_password_lookup_sync", functions.lookup);
    resolve("secret_password_store_sync", functions.store);
    resolve("secret_password_clear_sync", functions.clear);
    resolve("secret_password_free", functions.free);
    resolve("g_error_free", functions.freeError);
    resolve("g_quark_to_string", functions.quarkText);
    if (!missing.empty()) {
        Log::info("keychain", "libsecret lacks " + missing);
        return std::nullopt;
    }
    return functions;
}

} // namespace

const Functions* functions() {
    static const std::optional<Functions> loaded = load();
    return loaded ? &*loaded : nullptr;
}

} // namespace lyrelle::secret
