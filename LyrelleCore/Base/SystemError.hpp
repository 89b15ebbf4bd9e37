#pragma once

#include <cerrno>
#include <system_error>

namespace lyrelle {

// Throws the error the last failed system call left in errno, named after what was attempted.
[[noreturn]] inline void throwLastError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace lyrelle
