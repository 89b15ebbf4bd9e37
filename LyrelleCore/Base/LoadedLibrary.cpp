/*
 * Opens a library at construction and looks up symbols in it; after a failed open each lookup
 * gives null and the dlopen error stays the recorded failure.
 */
#include "Base/LoadedLibrary.hpp"

#include <dlfcn.h>

namespace lyrelle {

LoadedLibrary::LoadedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
        const char* reason = dlerror();
        failure_ = reason ? reason : soname;
    }
}

void* LoadedLibrary::symbol(const char* name) {
    void* found = handle_ ? dlsym(handle_, name) : nullptr;
    if (!found && failure_.empty()) {
        failure_ = std::string("no ") + name;
    }
    return found;
}

} // namespace lyrelle
