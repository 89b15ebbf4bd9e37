/*
 * Turns account data, session flags, User-Agent strings and build values into the French texts of
 * the account page. Agents are read by plain text search: sessionLabel tries the application's own
 * prefix first, then looks in two ordered tables, one for the device and one for the browser.
 */
#include "Views/Settings/AccountSettingsRules.hpp"

#include <QStringList>
#include <array>
#include <utility>

namespace lyrelle::AccountSettingsRules {

namespace {

// The name the application's own agent gives its computer: the first field of its last bracket.
QString computerName(const QString& userAgent) {
    // "Lyrelle/1.0 (atelier; x86_64)" splits into "Lyrelle/1.0 " and "atelier; x86_64)"; the last
    // piece then splits at the semicolon and its first field is "atelier".
    const QStringList brackets = userAgent.split(QLatin1Char('('), Qt::SkipEmptyParts);
    const QStringList fields =
        brackets.isEmpty() ? QStringList() : brackets.last().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // first() must not be called on an empty list, hence the fixed name when no field is left.
    return fields.isEmpty() ? QStringLiteral("Linux") : fields.first();
}

// The first name whose mark the agent contains, or an empty text.
template <std::size_t N>
QString firstMatch(const QString& userAgent,
                   const std::array<std::pair<const char*, const char*>, N>& marks) {
    // The array's order is the priority, and the search is case-sensitive: a more specific mark
    // must stand before a more general one.
    for (const auto& [mark, name] : marks) {
        if (userAgent.contains(QLatin1String(mark))) {
            return QString::fromUtf8(name);
        }
    }
    return {};
}

} // namespace

QString roleText(const Account& account) {
    if (account.isOwner) {
        return QStringLiteral("Propriétaire");
    }
    // Any role other than "admin", an unknown one included, reads as a listener.
    return account.role == "admin" ? QStringLiteral("Administrateur") : QStringLiteral("Auditeur");
}

QString stateText(bool sessionExpired, bool online) {
    if (sessionExpired) {
        return QStringLiteral("Session expirée");
    }
    return online ? QStringLiteral("Connecté") : QStringLiteral("Hors ligne");
}

QString sessionLabel(const QString& userAgent) {
    // Tested before the tables, so the application's own agent is not labelled by a device or
    // browser mark it might contain.
    if (userAgent.startsWith(QLatin1String("Lyrelle/"))) {
        return QStringLiteral("Lyrelle — ") + computerName(userAgent);
    }
    // Edge's agent also names Chrome, and Chrome's names Safari: the order decides.
    static constexpr std::array<std::pair<const char*, const char*>, 5> devices{{
        {"iPhone", "iPhone"},
        {"iPad", "iPad"},
        {"Macintosh", "Mac"},
        {"Android", "Android"},
        {"Windows", "Windows"},
    }};
    static constexpr std::array<std::pair<const char*, const char*>, 4> browsers{{
        {"Edg/", "Edge"},
        {"Firefox/", "Firefox"},
        {"Chrome/", "Chrome"},
        {"Safari/", "Safari"},
    }};
    // An agent with "Windows", "Chrome/", "Safari/" and "Edg/" gives the device "Windows" and the
    // browser "Edge", so "Edge · Windows".
    QString device = firstMatch(userAgent, devices);
    if (device.isEmpty()) {
        device = QStringLiteral("Navigateur");
    }
    const QString browser = firstMatch(userAgent, browsers);
    // Without a known browser the separator is dropped too; an agent that matches neither table
    // reads just "Navigateur".
    return browser.isEmpty() ? device : browser + QStringLiteral(" · ") + device;
}

QString versionText(const std::optional<QString>& version, const std::optional<QString>& build) {
    const auto part = [](const std::optional<QString>& value) {
        return value && !value->isEmpty() ? *value : QStringLiteral("?");
    };
    // Version "1.4" without a build reads "version 1.4 (?)".
    return QStringLiteral("version ") + part(version) + QStringLiteral(" (") + part(build) +
           QStringLiteral(")");
}

} // namespace lyrelle::AccountSettingsRules
