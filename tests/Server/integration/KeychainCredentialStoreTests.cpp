/*
 * Tests the credential store against a real Secret Service, without touching the keyring of
 * whoever runs them. A test that needs the service first starts this same program again through a
 * shell script, filtered to itself, and takes the exit status of that run as its result. Inside
 * the session the body runs normally, through the store and, where the store's own view is not
 * enough, through libsecret directly. The last test does the opposite and points the process at a
 * bus that does not exist.
 */
#include "Platform/ApplicationId.hpp"
#include "Platform/CredentialSecretSchema.hpp"
#include "Server/KeychainCredentialStore.hpp"
#include "ServerDouble/SourceTree.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// sees the same environment.
extern char** environ;

namespace lyrelle {
namespace {

// The Secret Service tests run inside a private session bus with a keyring of their own: the test
// runs itself again under run-with-keyring.sh, which marks that session in the environment.
bool inKeyringSession() {
    // Being set is enough, whatever the value. Without this mark the second run would start a
    // third, and so on.
    return std::getenv("LYRELLE_KEYRING_SESSION") != nullptr;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // The bound is inclusive so that the last folder, and an empty PATH, get their round. For
    // "/usr/bin:/bin" (13 characters) the first round ends at 8, the second starts at 9 and ends
    // at 13, and start = 14 ends the loop. An empty folder leaves the bare program name, which is
    // looked up in the current directory.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((std::filesystem::path(folders.substr(start, end - start)) / program).c_str(), X_OK) ==
            0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The exit status of this test program run again, for the current test only, in a keyring session.
int runInKeyringSession() {
    // Set only while a test is running, so this function must be called from a test body.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string script = test::sourcePath("tests/Server/integration/run-with-keyring.sh").string();
    // On Linux this link names the running executable, however it was started.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The array points into the strings above, which must outlive the spawn call, and the null
    // entry marks its end. The casts are there because the function takes pointers to non-const
    // characters.
    std::vector<char*> arguments{const_cast<char*>("sh"), const_cast<char*>(script.c_str()),
                                 const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "sh", nullptr, nullptr, arguments.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; it is then simply taken up
    // again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status; -1 makes the caller's comparison with 0 fail.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A macro and not a function, because the skip, the failure and the final return must leave the
// test body itself. Outside a session the rest of the body is therefore not run in this process.
// Missing programs skip the test on a developer's machine but fail it where CI is "true", so that
// it cannot drop out there unnoticed.
#define RUN_IN_KEYRING_SESSION()                                                                             \
    if (!inKeyringSession()) {                                                                               \
        if (!onPath("dbus-run-session") || !onPath("gnome-keyring-daemon")) {                                \
            if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") {                             \
                FAIL()                                                                                       \
                    << "dbus-run-session and gnome-keyring-daemon are needed (scripts/deps installs them)";  \
            }                                                                                                \
            GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";                     \
        }                                                                                                    \
        EXPECT_EQ(runInKeyringSession(), 0) << "the test failed inside its keyring session";                 \
        return;                                                                                              \
    }

// Items carrying the store's two attributes, whatever schema stored them.
std::size_t itemCount(const KeychainCredentialStore& store) {
    // The credential schema under any schema name, so that stray items are counted too.
    static const SecretSchema anySchema = [] {
        SecretSchema schema = credentialSecretSchema();
        schema.name = "app.lyrelle.Any";
        // libsecret otherwise also compares the schema name kept with an item, and the made-up
        // name above would match nothing.
        schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        return schema;
    }();
    // SECRET_SEARCH_ALL matters here: without it the search stops at one match and a duplicate
    // would go uncounted. After an error the list is null, which counts as 0.
    GError* error = nullptr;
    GList* items =
        secret_password_search_sync(&anySchema, SECRET_SEARCH_ALL, nullptr, &error, "service",
                                    store.service().c_str(), "account", store.account().c_str(), nullptr);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error) {
        g_error_free(error);
    }
    const std::size_t count = g_list_length(items);
    // The caller owns both the list and a reference to each item in it.
    g_list_free_full(items, g_object_unref);
    return count;
}

// Only the token differs between samples, so a failed comparison points at which save was read
// back.
Credential sample(std::string token) {
    return Credential{
        .serverURL = "https://music.example.org/",
        .sessionToken = std::move(token),
        .csrfToken = "csrf",
        .account = Account{"u1", "ada@example.org", "Ada", "listener", false},
        .expiresAt = std::nullopt,
    };
}

TEST(KeychainCredentialStore, StoresLoadsReplacesAndClearsOneItem) {
    RUN_IN_KEYRING_SESSION();
    KeychainCredentialStore store = KeychainCredentialStore::forApplication();
    // The build's own identifier: a Debug build keeps its secrets apart from a release.
    EXPECT_EQ(store.service(), std::string(applicationId) + ".session");
    EXPECT_EQ(store.account(), "default");
    EXPECT_EQ(store.load(), std::nullopt);
    // Clearing with nothing stored must pass quietly; an exception would fail the test.
    store.clear();

    store.save(sample("first"));
    EXPECT_EQ(store.load(), sample("first"));
    Credential second = sample("second");
    // The second credential also covers an empty text and an expiry that is set, which the first
    // one does not.
    second.csrfToken.clear();
    second.expiresAt = Timestamp::fromSecondsSinceReferenceDate(1e9);
    store.save(second);
    EXPECT_EQ(store.load(), second);
    // The second save must have replaced the first item. Loading alone could not show a leftover
    // one.
    EXPECT_EQ(itemCount(store), 1u);

    // Another account's item is apart from this one.
    KeychainCredentialStore other(store.service(), "other");
    EXPECT_EQ(other.load(), std::nullopt);

    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_EQ(itemCount(store), 0u);
    store.clear();
}

TEST(KeychainCredentialStore, LoadsAnUnreadableItemAsNone) {
    RUN_IN_KEYRING_SESSION();
    KeychainCredentialStore store("app.lyrelle.Tests.session", "default");
    // Starts from a complete credential, so that the missing key is the one reason it cannot be
    // read.
    Json withoutAccount = sample("token").toJson();
    withoutAccount.erase("account");
    for (const std::string& secret : {std::string("{not json"), withoutAccount.dump()}) {
        // Written past the store, which has no way to save such text, but with its schema and
        // attributes so that load finds the item. The second round overwrites the first, as the
        // attributes are the same.
        ASSERT_TRUE(secret_password_store_sync(
            &credentialSecretSchema(), SECRET_COLLECTION_DEFAULT, "Lyrelle", secret.c_str(), nullptr, nullptr,
            "service", store.service().c_str(), "account", store.account().c_str(), nullptr));
        EXPECT_EQ(store.load(), std::nullopt) << secret;
    }
    store.clear();
}

TEST(KeychainCredentialStore, WithoutASecretServiceLoadGivesNoneAndSaveThrows) {
    if (inKeyringSession()) {
        GTEST_SKIP() << "runs outside a keyring session";
    }
    // A session bus that does not exist: this process has not talked to any bus before this test.
    const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lyrelle-bus", 1);
    KeychainCredentialStore store = KeychainCredentialStore::forApplication();
    EXPECT_EQ(store.load(), std::nullopt);
    try {
        store.save(sample("SESSION-SECRET"));
        // Reached only when save returns normally, which would hide a lost session from the user.
        ADD_FAILURE() << "saved without a Secret Service";
    } catch (const KeychainError& error) {
        EXPECT_FALSE(error.domain().empty());
        // The message may end up in a log, so no part of the token may appear in it. The search is
        // case-sensitive and does not trip over the words "Secret Service".
        EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos);
    }
    // Like load, clear must not throw when the service cannot be reached.
    store.clear();
    if (previous) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace
} // namespace lyrelle
