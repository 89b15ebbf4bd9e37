/*
 * Checks how a Credential turns into JSON and back, and how it is kept in memory and on disk. The
 * sample credential carries recognisable token texts, so a test can search error messages and
 * files for them. The file tests change the process umask and then read the mode bits back, which
 * shows whether owner-only access is set explicitly. The FileCredentialStore tests build on the
 * same helpers and are compiled only in debug builds.
 */
#include "Platform/SecretFile.hpp"
#include "Server/Credential.hpp"
#include "Server/FileCredentialStore.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Support/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace lyrelle {
namespace {

// Both tokens contain the word SECRET, which the error message test searches for. The quarter
// second is exact in binary, so the expiry survives a round trip without rounding.
Credential sample() {
    return Credential{
        .serverURL = "https://music.example.org/",
        .sessionToken = "SESSION-SECRET",
        .csrfToken = "CSRF-SECRET",
        .account = Account{"u1", "ada@example.org", "Ada", "admin", true},
        .expiresAt = Timestamp::fromSecondsSinceReferenceDate(800000000.25),
    };
}

TEST(Credential, WritesExpiryAsSecondsSince2001AndLeavesItOutWhenNone) {
    Credential credential = sample();
    EXPECT_EQ(credential.toJson().at("expiresAt"), 800000000.25);
    EXPECT_EQ(Credential::fromJson(credential.toJson()), credential);

    credential.expiresAt.reset();
    // An empty token still has to be written with its key, because reading refuses a credential
    // that has no csrfToken.
    credential.csrfToken.clear();
    EXPECT_FALSE(credential.toJson().contains("expiresAt"));
    EXPECT_EQ(Credential::fromJson(credential.toJson()), credential);
}

TEST(Credential, ReadsKeysInAnyOrderAndIgnoresUnknownOnes) {
    const auto json = json::parse(R"({"extra": 1, "expiresAt": 0, "csrfToken": "c",
        "account": {"isOwner": false, "role": "listener", "displayName": "", "email": "", "id": ""},
        "sessionToken": "s", "serverURL": "http://127.0.0.1:8080/"})");
    const auto credential = Credential::fromJson(json);
    EXPECT_EQ(credential.serverURL, "http://127.0.0.1:8080/");
    // Zero on the 2001 scale is 978307200 in Unix seconds, so the reader has to add that offset.
    EXPECT_EQ(credential.expiresAt, Timestamp{978307200});
    EXPECT_EQ(credential.account.role, "listener");
}

TEST(Credential, RefusesAnIncompleteOrMistypedValueWithoutShowingItsSecrets) {
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> faults = {
        {"no account", [](Json& j) { j.erase("account"); }},
        {"an account without isOwner", [](Json& j) { j["account"].erase("isOwner"); }},
        {"no csrf token", [](Json& j) { j.erase("csrfToken"); }},
        {"a numeric session token", [](Json& j) { j["sessionToken"] = 12; }},
        {"an expiry as text", [](Json& j) { j["expiresAt"] = "2030-01-01T00:00:00Z"; }},
        {"a relative server URL", [](Json& j) { j["serverURL"] = "music/"; }},
        {"not an object", [](Json& j) { j = Json::array({"SESSION-SECRET"}); }},
    };
    // Each fault is applied to a fresh copy, so exactly one thing is wrong at a time. ADD_FAILURE
    // lets the remaining faults run, and an exception of another type fails the test.
    for (const auto& [name, fault] : faults) {
        Json json = sample().toJson();
        fault(json);
        try {
            Credential::fromJson(json);
            ADD_FAILURE() << name << " was read";
        } catch (const JsonError& error) {
            // Looks for the part that both sample tokens share, so one search covers a leak of
            // either. The array fault puts a token where a message might quote the offending
            // value.
            EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos) << name;
        }
    }
}

TEST(Credential, EqualityComparesTheExpiry) {
    Credential withoutExpiry = sample();
    withoutExpiry.expiresAt.reset();
    EXPECT_NE(sample(), withoutExpiry);
    EXPECT_EQ(sample(), sample());
}

TEST(MemoryCredentialStore, KeepsTheLastSavedCredentialUntilCleared) {
    MemoryCredentialStore store;
    EXPECT_EQ(store.load(), std::nullopt);
    // Clearing an empty store has to be harmless, as signing out twice would do it.
    store.clear();
    store.save(sample());
    Credential second = sample();
    second.sessionToken = "other";
    store.save(second);
    EXPECT_EQ(store.load(), second);
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_EQ(MemoryCredentialStore(sample()).load(), sample());
}

// Sets the process umask for one test, so that a file created without an explicit mode would show it.
class Umask {
public:
    // One call both installs the new mask and returns the old one, which the destructor puts back
    // even if the test leaves early. The mask belongs to the whole process, so other threads would
    // see it too.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

mode_t modeOf(const std::filesystem::path& path) {
    // Zeroed first, so a failed stat gives mode 0 and the caller's comparison fails as well.
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Drops the file type bits and keeps the permission, set-id and sticky bits.
    return status.st_mode & 07777;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(SecretFile, IsCreatedOwnerOnlyBeforeAnyByteWhateverTheUmask) {
    test::TempDir folder;
    // Mask 0 would expose a file created with wide default permissions. Mask 0277 removes owner
    // write, so opening with 0600 alone would leave 0400; the mode has to be set again after
    // creation. The names stay distinct, ending in 0 and 191, the decimal forms.
    for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
        const Umask umask(mask);
        const auto path = folder / ("secret" + std::to_string(mask));
        const FileDescriptor file = createSecretFile(path);
        EXPECT_EQ(modeOf(path), 0600u);
        // An existing path is refused, so a file that someone else placed there is not reused.
        EXPECT_THROW(createSecretFile(path), std::system_error);
    }
}

TEST(SecretFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    test::TempDir folder;
    const Umask umask(0);
    const auto path = folder / "secret.json";
    writeSecretFile(path, "first");
    writeSecretFile(path, "second");
    EXPECT_EQ(contentOf(path), "second");
    EXPECT_EQ(modeOf(path), 0600u);
    // One entry in the folder means that the second write left nothing beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    // Parent folders are not created at this level; FileCredentialStore does that in its save.
    EXPECT_THROW(writeSecretFile(folder / "missing" / "secret.json", "x"), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

#ifdef LYRELLE_DEBUG_BUILD

TEST(FileCredentialStore, SavesIntoANewFolderOwnerOnlyAndReplacesOnTheNextSave) {
    test::TempDir folder;
    const Umask umask(0);
    // Neither "a" nor "b" exists yet. Loading and clearing must cope with that, and the first save
    // has to create both.
    FileCredentialStore store(folder / "a" / "b" / FileCredentialStore::fileName);
    EXPECT_EQ(store.load(), std::nullopt);
    store.clear();

    Credential credential = sample();
    credential.expiresAt.reset();
    store.save(credential);
    EXPECT_EQ(modeOf(store.file()), 0600u);
    EXPECT_EQ(contentOf(store.file()).find("expiresAt"), std::string::npos);
    EXPECT_EQ(store.load(), credential);

    store.save(sample());
    EXPECT_EQ(store.load(), sample());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.file().parent_path()), {}), 1);

    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(store.file()));
    store.clear();
}

TEST(FileCredentialStore, LoadsAnUnreadableFileAsNone) {
    test::TempDir folder;
    FileCredentialStore store(folder / FileCredentialStore::fileName);
    Json withoutAccount = sample().toJson();
    withoutAccount.erase("account");
    for (const std::string& content : {std::string("{not json"), std::string(""), withoutAccount.dump()}) {
        // The temporary stream truncates the file and closes at the end of the statement, so load
        // sees the complete new content.
        std::ofstream(store.file()) << content;
        EXPECT_EQ(store.load(), std::nullopt) << content;
    }
    std::filesystem::remove(store.file());
    // A folder under the file's name covers a path that exists but can't be read as a file.
    std::filesystem::create_directory(store.file());
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST(FileCredentialStore, ASaveThatFailsThrowsAndKeepsThePreviousFile) {
    test::TempDir folder;
    std::ofstream(folder / "blocker") << "a file where a folder should be";
    FileCredentialStore blocked(folder / "blocker" / FileCredentialStore::fileName);
    // The parent is a regular file, so creating the folder fails before anything can be written.
    EXPECT_THROW(blocked.save(sample()), std::system_error);

    FileCredentialStore store(folder / FileCredentialStore::fileName);
    store.save(sample());
    std::filesystem::create_directory(folder / "not-a-file");
    FileCredentialStore onAFolder(folder / "not-a-file");
    // A file can't replace a folder, so this save fails at its target, while the credential saved
    // beside it stays loadable.
    EXPECT_THROW(onAFolder.save(sample()), std::system_error);
    EXPECT_EQ(store.load(), sample());
}

#endif

} // namespace
} // namespace lyrelle
