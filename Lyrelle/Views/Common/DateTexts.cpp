#include "Views/Common/DateTexts.hpp"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <map>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace lyrelle::DateTexts {

namespace {

// The minute that has begun: a time a fraction of a millisecond before midnight is still that day.
QDateTime inZone(Timestamp time, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(time.secondsSince1970 * 1000)), zone);
}

// The day format of each locale met, made once: a pattern generator takes long to build.
const icu::SimpleDateFormat* dayFormat(const QLocale& locale) {
    thread_local std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formats;
    auto& format = formats[locale.name()];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(locale.name().toLatin1().constData());
        const std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
        const icu::UnicodeString pattern = generator->getBestPattern(u"EEEEdMMMM", status);
        auto made = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        // It formats the zone's wall-clock time given as if it were GMT: no time zone id needs to be
        // known to both Qt and ICU.
        made->setTimeZone(*icu::TimeZone::getGMT());
        format = std::move(made);
    }
    return format.get();
}

// The medium date and short time format of each locale met, made once.
const icu::DateFormat* dateAndTimeFormat(const QLocale& locale) {
    thread_local std::map<QString, std::unique_ptr<icu::DateFormat>> formats;
    auto& format = formats[locale.name()];
    if (!format) {
        std::unique_ptr<icu::DateFormat> made(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                    icu::Locale(locale.name().toLatin1().constData())));
        if (!made) {
            return nullptr;
        }
        made->setTimeZone(*icu::TimeZone::getGMT());
        format = std::move(made);
    }
    return format.get();
}

// The zone's wall-clock time as if it were GMT, for the formats above.
UDate wallClock(Timestamp time, const QTimeZone& zone) {
    const QDateTime local = inZone(time, zone);
    return UDate(local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000);
}

QString fromICU(const icu::UnicodeString& text) {
    return QString::fromUtf16(text.getBuffer(), text.length());
}

} // namespace

QLocale frenchLocale() {
    const QLocale user;
    return user.language() == QLocale::French ? user : QLocale(QLocale::French, QLocale::France);
}

QString dayHeading(Timestamp time, const QLocale& locale, const QTimeZone& zone) {
    const icu::SimpleDateFormat* format = dayFormat(locale);
    if (!format) {
        return locale.toString(inZone(time, zone).date(), QLocale::LongFormat);
    }
    icu::UnicodeString text;
    format->format(wallClock(time, zone), text);
    return fromICU(text);
}

QString dateAndTime(Timestamp time, const QLocale& locale, const QTimeZone& zone) {
    const icu::DateFormat* format = dateAndTimeFormat(locale);
    if (!format) {
        return locale.toString(inZone(time, zone), QLocale::ShortFormat);
    }
    icu::UnicodeString text;
    format->format(wallClock(time, zone), text);
    return fromICU(text);
}

QString shortTime(Timestamp time, const QLocale& locale, const QTimeZone& zone) {
    // The short time of a few locales, the C locale among them, carries seconds: never shown here.
    static const QRegularExpression seconds(QStringLiteral("[.:]?s+"));
    const QString pattern = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    return locale.toString(inZone(time, zone).time(), pattern);
}

bool sameDay(Timestamp first, Timestamp second, const QTimeZone& zone) {
    return inZone(first, zone).date() == inZone(second, zone).date();
}

} // namespace lyrelle::DateTexts
