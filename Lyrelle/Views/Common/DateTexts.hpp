#pragma once

#include "Base/Timestamp.hpp"

#include <QLocale>
#include <QString>
#include <QTimeZone>

// Dates and times as the user reads them: in the user's locale and in a time zone the caller
// passes, so that what a page shows does not depend on the machine running the tests.
namespace lyrelle::DateTexts {

// The user's locale when it is a French one, else French as written in France: every other text of
// the application is French, whatever the desktop's language.
QLocale frenchLocale();
// The weekday, the day of the month and the month, in `locale`'s own order and words, in `zone`:
// "lundi 3 mars" in French, "Monday, March 3" in American English.
QString dayHeading(Timestamp time, const QLocale& locale, const QTimeZone& zone);
// The hours and minutes as `locale` writes a short time, in `zone`, never with seconds or a date:
// "14:05" in French, "2:05 PM" in American English.
QString shortTime(Timestamp time, const QLocale& locale, const QTimeZone& zone);
// The abbreviated date and the short time as `locale` writes them together, in `zone`: "17 déc.
// 2026, 14:05" in French, "Dec 17, 2026, 2:05 PM" in American English.
QString dateAndTime(Timestamp time, const QLocale& locale, const QTimeZone& zone);
// Whether both fall on the same calendar day in `zone`.
bool sameDay(Timestamp first, Timestamp second, const QTimeZone& zone);

} // namespace lyrelle::DateTexts
