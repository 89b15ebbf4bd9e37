/*
 * Replaces the global operator new and delete of the program, so that using them while a
 * RealtimeScope is rendering aborts the process. The operators all go through allocate,
 * allocateAligned or release, which check the scope and then call the C allocator. Both kinds of
 * memory can be given to free, which is why one release serves every delete. Direct calls to
 * malloc and free are not checked.
 */
#include "Support/RealtimeGuard.hpp"

#include "Audio/RealtimeScope.hpp"

#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

void refuseOnRenderPath() noexcept {
    if (lyrelle::RealtimeScope::isRendering()) {
        static constexpr char message[] = "memory was allocated or freed on the audio render path\n";
        // Written straight to the descriptor from a static array, because stream output could
        // allocate and end up here again. The size leaves out the terminating zero.
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
        std::abort();
    }
}

void* allocate(std::size_t size) noexcept {
    refuseOnRenderPath();
    // malloc(0) may return null, which orThrow would take for lack of memory.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    refuseOnRenderPath();
    const auto align = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at 64 become 128. A size of 0 stays 0 and is replaced by one full alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void release(void* pointer) noexcept {
    // Deleting null frees nothing, so it is allowed even while rendering.
    if (pointer != nullptr) {
        refuseOnRenderPath();
        std::free(pointer);
    }
}

void* orThrow(void* pointer) {
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

} // namespace

namespace lyrelle::test {

bool realtimeGuardInstalled() {
    // The value carries no information; a call matters because it refers to the object file that
    // also holds the operators below.
    return true;
}

} // namespace lyrelle::test

void* operator new(std::size_t size) {
    return orThrow(allocate(size));
}
void* operator new[](std::size_t size) {
    return orThrow(allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return orThrow(allocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return orThrow(allocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
// The size is not needed, since free knows its own blocks.
void operator delete(void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    release(pointer);
}
