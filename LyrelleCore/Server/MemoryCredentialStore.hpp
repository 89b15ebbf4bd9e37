#pragma once

#include "Server/CredentialStore.hpp"

#include <mutex>

namespace lyrelle {

// A store that keeps the credential only for the life of the object. Thread-safe.
class MemoryCredentialStore final : public CredentialStore {
public:
    explicit MemoryCredentialStore(std::optional<Credential> initial = std::nullopt)
        : value_(std::move(initial)) {}

    std::optional<Credential> load() const override;
    void save(const Credential& credential) override;
    void clear() noexcept override;

private:
    mutable std::mutex mutex_;
    std::optional<Credential> value_;
};

} // namespace lyrelle
