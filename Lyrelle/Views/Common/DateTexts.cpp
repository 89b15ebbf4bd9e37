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

} // namespace

QLocale frenchLocale() {
    const QLocale user;
    return user.language() == QLocale::French ? user : QLocale(QLocale::French, QLocale::France);
}

QString dayHeading(Timestamp time, const QLocale& locale, const QTimeZone& zone) {
    const QDateTime local = inZone(time, zone);
    const icu::SimpleDateFormat* format = dayFormat(locale);
    if (!format) {
        return locale.toString(local.date(), QLocale::LongFormat);
    }
    const auto wallClock = UDate(local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000);
    icu::UnicodeString text;
    format->format(wallClock, text);
    return QString::fromUtf16(text.getBuffer(), text.length());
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
