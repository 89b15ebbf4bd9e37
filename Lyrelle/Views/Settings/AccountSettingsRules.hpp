#pragma once

#include "Server/Account.hpp"

#include <QString>
#include <optional>

// The texts of the account settings page. Pure functions.
namespace lyrelle::AccountSettingsRules {

// "Propriétaire" for the server's owner, else "Administrateur" for the role exactly "admin", else
// "Auditeur".
QString roleText(const Account& account);
// "Session expirée" while the session has expired, else "Connecté" online, else "Hors ligne".
QString stateText(bool sessionExpired, bool online);
// The label of an open session by its User-Agent: "Lyrelle — <computer>" for this application's
// own agent; else the browser's name and the device's, joined by " · ", the device "Navigateur" when
// none is recognised.
QString sessionLabel(const QString& userAgent);
// "version <version> (<build>)", each part "?" when missing or empty.
QString versionText(const std::optional<QString>& version, const std::optional<QString>& build);

} // namespace lyrelle::AccountSettingsRules
