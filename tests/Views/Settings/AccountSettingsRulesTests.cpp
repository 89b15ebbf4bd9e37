/*
 * Pins down the wording and parsing behind the account settings. Free functions turn a role, a
 * session state, a user agent or a pair of version strings into French text, and a JSON page of
 * sessions is decoded strictly. The last test hands rows to a SessionListModel and reads them back
 * through its roles, where the agent labels appear again beside dates formatted for a given locale
 * and time zone. The tests share no fixture or state, so they can run in any order.
 */
#include "Server/APIClient.hpp"
#include "Views/Settings/AccountSettingsRules.hpp"
#include "Views/Settings/SessionListModel.hpp"
#include "Views/Settings/SessionRow.hpp"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <optional>

namespace lyrelle {
namespace {

using namespace AccountSettingsRules;

// The owner flag decides first, so a "listener" who owns the account still reads "Propriétaire".
// Without it the role is compared case-sensitively: "Admin" and the empty role both fall through
// to "Auditeur".
TEST(AccountSettingsRulesTest, TheOwnerComesBeforeTheRoleWhichMustBeExactlyAdmin) {
    const std::tuple<const char*, bool, const char*> rows[] = {
        {"admin", true, "Propriétaire"},    {"listener", true, "Propriétaire"},
        {"admin", false, "Administrateur"}, {"Admin", false, "Auditeur"},
        {"listener", false, "Auditeur"},    {"", false, "Auditeur"},
    };
    for (const auto& [role, owner, text] : rows) {
        EXPECT_EQ(roleText(Account{.role = role, .isOwner = owner}), QString::fromUtf8(text))
            << role << owner;
    }
}

// The first argument is the expiry and outranks the second, the connection, which counts only
// while the session is valid.
TEST(AccountSettingsRulesTest, AnExpiredSessionReadsSoWhateverTheConnection) {
    EXPECT_EQ(stateText(true, true), QStringLiteral("Session expirée"));
    EXPECT_EQ(stateText(true, false), QStringLiteral("Session expirée"));
    EXPECT_EQ(stateText(false, true), QStringLiteral("Connecté"));
    EXPECT_EQ(stateText(false, false), QStringLiteral("Hors ligne"));
}

// A prefix match, case-sensitive, separates the application's own agents from browsers:
// "lyrelle/0.1.0 (…)" in lower case gets the plain "Navigateur". A browser label joins its name
// and device with " · ", and an agent with no known mark, or an empty one, gives "Navigateur"
// alone.
TEST(AccountSettingsRulesTest, SessionsAreLabelledByTheirAgent) {
    // The expected names fit one reading: split at "(", drop empty pieces and take the last, then
    // split that at ";", drop empty pieces and take the first. "(a) (Studio; Linux 6.1)" gives
    // "Studio" and "(;;)" gives ")". With nothing left, as in "Lyrelle/(;", the name is "Linux".
    // Spaces are not trimmed. For browsers the order of marks matters because agents overlap: the
    // Edge one also contains "Chrome" and "Safari", and the iPhone one contains "Mac OS X".
    const std::pair<const char*, const char*> rows[] = {
        // This application's own agent names its computer.
        {"Lyrelle/0.1.0 (Studio; Linux 6.1)", "Lyrelle — Studio"},
        {"Lyrelle/0.1.0 ( Mon ordinateur ;Linux 6.1)", "Lyrelle —  Mon ordinateur "},
        {"Lyrelle/0.1.0 (a) (Studio; Linux 6.1)", "Lyrelle — Studio"},
        {"Lyrelle/0.1.0", "Lyrelle — Lyrelle/0.1.0"},
        {"Lyrelle/0.1.0 (", "Lyrelle — Lyrelle/0.1.0 "},
        {"Lyrelle/0.1.0 (;;)", "Lyrelle — )"},
        {"Lyrelle/(;", "Lyrelle — Linux"},
        // Browsers: the device by the first mark found, Edge before Chrome before Safari.
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36",
         "Chrome · Mac"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.61",
         "Edge · Windows"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/17.1 Mobile/15E148 Safari/604.1",
         "Safari · iPhone"},
        {"Mozilla/5.0 (iPad; CPU OS 17_1 like Mac OS X) Safari/604.1", "Safari · iPad"},
        {"Mozilla/5.0 (Linux; Android 14) Chrome/120.0 Mobile Safari/537.36", "Chrome · Android"},
        {"Mozilla/5.0 (Windows NT 10.0; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox · Windows"},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox · Navigateur"},
        {"curl/8.4.0", "Navigateur"},
        {"", "Navigateur"},
        {"lyrelle/0.1.0 (Studio; Linux 6.1)", "Navigateur"},
    };
    // Both columns are UTF-8 bytes, decoded explicitly because labels hold "—" and "·". The agent
    // is streamed so that a failure names its row.
    for (const auto& [agent, label] : rows) {
        EXPECT_EQ(sessionLabel(QString::fromUtf8(agent)), QString::fromUtf8(label)) << agent;
    }
}

// Each part falls back on its own, so one missing part leaves the other readable. An absent
// optional and a null QString are treated alike.
TEST(AccountSettingsRulesTest, AMissingVersionPartReadsAsAQuestionMark) {
    EXPECT_EQ(versionText(QStringLiteral("0.1.0"), QStringLiteral("42")),
              QStringLiteral("version 0.1.0 (42)"));
    EXPECT_EQ(versionText(QStringLiteral("0.1.0"), std::nullopt), QStringLiteral("version 0.1.0 (?)"));
    EXPECT_EQ(versionText(std::nullopt, QStringLiteral("42")), QStringLiteral("version ? (42)"));
    EXPECT_EQ(versionText(QString(), QString()), QStringLiteral("version ? (?)"));
}

TEST(AccountSettingsRulesTest, ASessionPageNeedsEveryKeyAndReadsDatesWithOrWithoutFractions) {
    const SessionsPage page = json::decode<SessionsPage>(json::parse(R"json({"items":[
        {"id":"a","method":"device","userAgent":"Lyrelle/1 (Studio; Linux 6.1)",
         "lastSeenAt":"2026-12-01T09:30:00Z","current":true},
        {"id":"b","method":"passkey","userAgent":"curl/8","lastSeenAt":"2026-12-02T10:15:30.250Z",
         "current":false}]})json"));
    // An assertion that stops the test, because the lines below index both items.
    ASSERT_EQ(page.items.size(), 2U);
    EXPECT_EQ(page.items[0].id, "a");
    EXPECT_TRUE(page.items[0].current);
    // The expected instant comes from APIClient::parseISO, which holds the decoder and that parser
    // to the same reading of the fraction.
    EXPECT_EQ(page.items[1].lastSeenAt, *APIClient::parseISO("2026-12-02T10:15:30.250Z"));

    // Each text has one defect: no "items", a null "items", then an item lacking "id", "method",
    // "userAgent" or "lastSeenAt", a date that cannot be read, no "current", and a "current" that
    // is the number 1 instead of a boolean. One bad item is enough to refuse the whole page.
    for (
        const char* refused : {
            R"({})",
            R"({"items":null})",
            R"({"items":[{"method":"m","userAgent":"u","lastSeenAt":"2026-12-01T09:30:00Z","current":true}]})",
            R"({"items":[{"id":"a","userAgent":"u","lastSeenAt":"2026-12-01T09:30:00Z","current":true}]})",
            R"({"items":[{"id":"a","method":"m","lastSeenAt":"2026-12-01T09:30:00Z","current":true}]})",
            R"({"items":[{"id":"a","method":"m","userAgent":"u","current":true}]})",
            R"({"items":[{"id":"a","method":"m","userAgent":"u","lastSeenAt":"hier","current":true}]})",
            R"({"items":[{"id":"a","method":"m","userAgent":"u","lastSeenAt":"2026-12-01T09:30:00Z"}]})",
            R"({"items":[{"id":"a","method":"m","userAgent":"u","lastSeenAt":"2026-12-01T09:30:00Z","current":1}]})",
        }) {
        EXPECT_THROW(json::decode<SessionsPage>(json::parse(refused)), JsonError) << refused;
    }
}

TEST(AccountSettingsRulesTest, ARowShowsThisSessionOrWhenItWasLastSeen) {
    // Locale and zone are passed in so that the texts do not depend on the machine running the
    // test.
    SessionListModel rows(QLocale(QStringLiteral("fr_FR")), QTimeZone("Europe/Paris"));
    // The second row leaves out `current` and still shows a date below, so a row is not the
    // current session unless it says so.
    rows.setRows({
        {.id = "a",
         .userAgent = "Lyrelle/1 (Studio; Linux 6.1)",
         .lastSeenAt = *APIClient::parseISO("2026-12-01T09:30:00Z"),
         .current = true},
        {.id = "b", .userAgent = "curl/8", .lastSeenAt = *APIClient::parseISO("2026-12-17T13:05:00Z")},
    });
    const auto value = [&](int row, SessionListModel::Role role) {
        return rows.data(rows.index(row), role).toString();
    };
    EXPECT_EQ(value(0, SessionListModel::labelRole), QStringLiteral("Lyrelle — Studio"));
    EXPECT_EQ(value(0, SessionListModel::valueRole), QStringLiteral("cette session"));
    EXPECT_EQ(value(1, SessionListModel::labelRole), QStringLiteral("Navigateur"));
    // 13:05 UTC is 14:05 in Paris, which is one hour ahead in December.
    EXPECT_EQ(value(1, SessionListModel::valueRole), QStringLiteral("17 déc. 2026, 14:05"));
    EXPECT_EQ(value(1, SessionListModel::sessionIDRole), QStringLiteral("b"));
}

} // namespace
} // namespace lyrelle
