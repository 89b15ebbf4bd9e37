/*
 * Guards one optional credential with one mutex, so a load running beside a save returns the old
 * or the new value whole.
 */
#include "Server/MemoryCredentialStore.hpp"

namespace lyrelle {

std::optional<Credential> MemoryCredentialStore::load() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void MemoryCredentialStore::save(const Credential& credential) {
    std::lock_guard lock(mutex_);
    value_ = credential;
}

void MemoryCredentialStore::clear() noexcept {
    std::lock_guard lock(mutex_);
    value_.reset();
}

} // namespace lyrelle
