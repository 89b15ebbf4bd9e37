/*
 * Builds the key that tells one search from another, decides when the empty state may show, and
 * words it in French.
 */
#include "Views/Library/Search/SearchRules.hpp"

namespace lyrelle::SearchRules {

QString taskID(const QString& text, qint64 revision, bool filter) {
    // The text "abba" at revision 12 with the filter on gives "abba-12-true".
    return text + u'-' + QString::number(revision) +
           (filter ? QStringLiteral("-true") : QStringLiteral("-false"));
}

bool showsEmptyState(bool resultsEmpty, const QString& searched, const QString& text) {
    return resultsEmpty && searched == text;
}

QString emptyTitle(const QString& text) {
    return QStringLiteral("Aucun résultat pour « ") + text + QStringLiteral(" »");
}

QString emptyMessage(bool filter) {
    return filter ? QStringLiteral("La recherche porte sur la musique téléchargée sur cet ordinateur.")
                  : QStringLiteral("Vérifiez l’orthographe, ou essayez un autre mot.");
}

} // namespace lyrelle::SearchRules
