/*
 * Turns the application's state into the status banner in two steps. `row` tests four flags in
 * order of priority and returns the first case that applies, or nothing when all is well; `banner`
 * then maps that case to an icon name, a tint, a French text and a button title. Both depend on
 * their arguments alone and keep no state.
 */
#include "Views/Shell/BannerRules.hpp"

namespace lyrelle::BannerRules {

// The order of the tests is the priority. With the library folder present, the session valid,
// forcedOffline true and isOnline false, the result is offlineChosen: the user's choice hides the
// unreachable server.
std::optional<Row> row(bool libraryRootAvailable, bool sessionExpired, bool forcedOffline, bool isOnline) {
    if (!libraryRootAvailable) {
        return Row::libraryFolderMissing;
    }
    if (sessionExpired) {
        return Row::sessionExpired;
    }
    if (forcedOffline) {
        return Row::offlineChosen;
    }
    if (!isOnline) {
        return Row::serverUnreachable;
    }
    return std::nullopt;
}

Banner banner(Row row) {
    switch (row) {
    case Row::libraryFolderMissing:
        return {QStringLiteral("externaldrive.badge.xmark"),
                Tint::orange,
                QStringLiteral("Le dossier de la bibliothèque est introuvable (disque externe débranché ?). "
                               "Vos téléchargements n’ont pas été supprimés."),
                {}};
    case Row::sessionExpired:
        return {QStringLiteral("person.crop.circle.badge.exclamationmark"), Tint::orange,
                QStringLiteral("Session expirée : votre musique téléchargée reste lisible. Reconnectez-vous "
                               "pour synchroniser."),
                QStringLiteral("Se reconnecter")};
    case Row::offlineChosen:
        return {QStringLiteral("airplane"), Tint::secondary,
                QStringLiteral("Mode hors ligne : seule la musique téléchargée est lue, aucune requête n’est "
                               "envoyée."),
                QStringLiteral("Revenir en ligne")};
    case Row::serverUnreachable:
        return {QStringLiteral("icloud.slash"),
                Tint::secondary,
                QStringLiteral("Serveur injoignable : lecture de la musique téléchargée. La synchronisation "
                               "reprendra toute seule."),
                {}};
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return {};
}

} // namespace lyrelle::BannerRules
