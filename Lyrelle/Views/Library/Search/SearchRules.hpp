#pragma once

#include <QString>

// What the search page shows and when it searches again. Pure.
namespace lyrelle::SearchRules {

// The search's task id: the text as typed, the library revision and the filter flag, so that a
// change of any of them starts a new search.
QString taskID(const QString& text, qint64 revision, bool filter);
// The empty state shows only once the search for the text now typed has found nothing (`searched`
// compared exactly, untrimmed): while a newer text waits, the older results stay, so typing never
// flashes it.
bool showsEmptyState(bool resultsEmpty, const QString& searched, const QString& text);
QString emptyTitle(const QString& text);
// Reads the filter as it is now, not as it was when the search ran.
QString emptyMessage(bool filter);

} // namespace lyrelle::SearchRules
