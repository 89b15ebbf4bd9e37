#pragma once

#include <string>

namespace lyrelle {

// A shared library opened when first needed rather than with the program, kept for the process's
// life (objects it made may live on any thread until the end). The first failure, to open it or to
// find one of its functions, is kept for the caller's log.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* soname);

    // Sets `function` to the library's function `name`; records the failure when it lacks it.
    template <typename Function> void resolve(const char* name, Function& function) {
        // POSIX guarantees that a function's address survives the round trip through dlsym's void*.
        function = reinterpret_cast<Function>(symbol(name));
    }

    // Why the library or one of the functions asked for is missing; empty when none is.
    const std::string& failure() const { return failure_; }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    std::string failure_;
};

} // namespace lyrelle
