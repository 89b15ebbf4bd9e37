#pragma once

// The credential in a plain JSON file, for development runs. It is compiled into debug builds only,
// so that no setting can make a release build keep the session token outside the secret store.
#ifdef LYRELLE_DEBUG_BUILD

#include "Server/CredentialStore.hpp"

#include <filesystem>

namespace lyrelle {

// Threading: no state of its own; concurrent saves each replace the file whole.
class FileCredentialStore final : public CredentialStore {
public:
    static constexpr const char* fileName = "dev-session.json";

    explicit FileCredentialStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    std::optional<Credential> load() const override;
    // Creates the parent folders, then writes a temporary file created with mode 0600, syncs it and
    // moves it over the file, so that a reader sees the old or the new content and no other user
    // can read either. Throws std::system_error.
    void save(const Credential& credential) override;
    void clear() noexcept override;

private:
    std::filesystem::path file_;
};

} // namespace lyrelle

#endif
