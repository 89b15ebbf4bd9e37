/*
 * Loads the user's settings from the stored defaults into fields and keeps the two in step from
 * then on. The constructor registers fallback values, then reads each key once, with no signal and
 * no write. Setters go through one helper that updates the field, writes the store and signals a
 * real change. Two of the flags also feed one atomic mirror. The const methods at the end derive
 * engine settings, a byte limit and a command's shortcut from the fields.
 */
#include "Model/AppSettings.hpp"

#include "Base/Json.hpp"
#include "Base/Log.hpp"
#include "Model/ServerURLRule.hpp"
#include "Model/UserDefaults.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyrelle {
namespace {

constexpr double registeredVolume = 0.8;
constexpr std::int64_t registeredMaxConcurrentDownloads = 3;
constexpr double registeredStreamCacheLimitGB = 2.0;
constexpr bool registeredNotifyDownloads = true;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// An address the user defaults may hold: one that parses and that the server rule accepts.
std::optional<QUrl> usableServerURL(const std::optional<QString>& text, const char* keyName) {
    if (!text) {
        return std::nullopt;
    }
    const QUrl url(*text, QUrl::StrictMode);
    if (serverURLRefusal(url)) {
        Log::info("app", std::string(keyName) + " is not a usable server address; it is ignored");
        return std::nullopt;
    }
    return url;
}

QList<double> zeroGains() {
    return QList<double>(AppSettings::eqBandCount, 0.0);
}

// Exactly ten numbers, stored as a JSON array; anything else is ten zeros.
QList<double> readGains(const std::optional<QString>& text) {
    if (!text) {
        return zeroGains();
    }
    try {
        const Json array = json::parse(text->toStdString());
        if (!array.is_array() || array.size() != std::size_t(AppSettings::eqBandCount)) {
            return zeroGains();
        }
        QList<double> gains;
        for (const Json& gain : array) {
            gains.append(json::decode<double>(gain));
        }
        return gains;
    } catch (const JsonError&) {
        // Gains decoded before the failing element are dropped too: a bad sixth entry gives ten
        // zeros, not five gains and five zeros.
        return zeroGains();
    }
}

QString gainsText(const QList<double>& gains) {
    Json array = Json::array();
    for (const double gain : gains) {
        array.push_back(gain);
    }
    return QString::fromStdString(array.dump());
}

} // namespace

const QUrl& AppSettings::defaultServerURL() {
    static const QUrl url(QStringLiteral("https://lyrelle.local/"), QUrl::StrictMode);
    return url;
}

const std::vector<AppSettings::EqPreset>& AppSettings::eqPresets() {
    static const std::vector<EqPreset> presets{
        {QStringLiteral("Plat"), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {QStringLiteral("Basses"), {6, 5, 4, 2, 0, 0, 0, 0, 0, 0}, -3},
        {QStringLiteral("Aigus"), {0, 0, 0, 0, 0, 1, 2, 4, 5, 6}, -3},
        {QStringLiteral("Voix"), {-2, -1, 0, 2, 4, 4, 3, 1, 0, -1}, -3},
        {QStringLiteral("Loudness"), {5, 4, 2, 0, -1, -1, 0, 2, 4, 5}, -3},
        {QStringLiteral("Casque"), {3, 2, 1, 0, -1, 0, 1, 2, 3, 3}, -3},
    };
    return presets;
}

AppSettings::AppSettings(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    // Registered ahead of the reads below, so that they find the fallbacks in place.
    defaults_.registerDefault(key("volume"), registeredVolume);
    defaults_.registerDefault(key("maxConcurrentDownloads"), registeredMaxConcurrentDownloads);
    defaults_.registerDefault(key("streamCacheLimitGB"), registeredStreamCacheLimitGB);
    defaults_.registerDefault(key("notifyDownloads"), registeredNotifyDownloads);

    // LyrelleServer wins over serverURL, and the built-in address comes last. The argument of
    // value_or is evaluated either way, so serverURL is read and checked, and logged if refused,
    // even when LyrelleServer supplies the address.
    serverURL_ = usableServerURL(defaults_.string(key("LyrelleServer")), "LyrelleServer")
                     .value_or(usableServerURL(defaults_.string(key("serverURL")), "serverURL")
                                   .value_or(defaultServerURL()));
    volume_ = defaults_.number(key("volume")).value_or(0);
    eqEnabled_ = defaults_.flag(key("eqEnabled")).value_or(false);
    eqGains_ = readGains(defaults_.string(key("eqGains")));
    preamp_ = defaults_.number(key("preamp")).value_or(0);
    crossfade_ = defaults_.number(key("crossfade")).value_or(0);
    directMode_ = defaults_.flag(key("directMode")).value_or(false);
    normalize_ = defaults_.flag(key("normalize")).value_or(false);
    // Computed from the two flags just read, so it has to follow them; the mirror has no stored
    // key of its own.
    mirrorGainRule();
    matchSampleRate_ = defaults_.flag(key("matchSampleRate")).value_or(false);
    outputDeviceUID_ = defaults_.string(key("outputDeviceUID")).value_or(QString());
    // Clamped at 64 bits before the narrowing to int, so a huge stored number becomes 8 instead of
    // wrapping. A read that yields nothing counts as 0 and becomes 1.
    maxConcurrentDownloads_ =
        int(std::clamp<std::int64_t>(defaults_.integer(key("maxConcurrentDownloads")).value_or(0), 1, 8));
    streamCacheLimitGB_ = defaults_.number(key("streamCacheLimitGB")).value_or(0);
    downloadedOnly_ = defaults_.flag(key("downloadedOnly")).value_or(false);
    forcedOffline_ = defaults_.flag(key("forcedOffline")).value_or(false);
    notifyDownloads_ = defaults_.flag(key("notifyDownloads")).value_or(false);
    if (const auto stored = defaults_.string(key("shortcuts"))) {
        // Text that cannot be decoded gives an empty map, with which each command falls back to
        // its default shortcut.
        shortcuts_ = decodeShortcuts(stored->toStdString()).value_or(ShortcutMap());
    }
}

template <class T, class Write>
void AppSettings::assign(T& field, T value, void (AppSettings::*changed)(), Write write) {
    // Compared before the move overwrites the field. A NaN is unequal to itself, so setting one
    // signals each time.
    const bool differs = !(field == value);
    field = std::move(value);
    write(field);
    if (differs) {
        emit(this->*changed)();
    }
}

void AppSettings::writeNumber(const char* name, double value) {
    defaults_.setNumber(key(name), value);
}

void AppSettings::writeFlag(const char* name, bool value) {
    defaults_.setFlag(key(name), value);
}

// Returns the reason when the address is refused, leaving field and store untouched and emitting
// nothing; an empty result means it was accepted.
std::optional<QString> AppSettings::setServerURL(const QUrl& url) {
    if (auto refusal = serverURLRefusal(url)) {
        return refusal;
    }
    // Only "serverURL" is written: a LyrelleServer address still wins at the next start.
    assign(serverURL_, url, &AppSettings::serverURLChanged, [this](const QUrl& value) {
        defaults_.setString(key("serverURL"), value.toString(QUrl::FullyEncoded));
    });
    return std::nullopt;
}

void AppSettings::setVolume(double volume) {
    assign(volume_, volume, &AppSettings::volumeChanged,
           [this](double value) { writeNumber("volume", value); });
}

void AppSettings::setEqEnabled(bool enabled) {
    assign(eqEnabled_, enabled, &AppSettings::eqEnabledChanged,
           [this](bool value) { writeFlag("eqEnabled", value); });
}

void AppSettings::setEqGains(const QList<double>& gains) {
    assign(eqGains_, gains, &AppSettings::eqGainsChanged,
           [this](const QList<double>& value) { defaults_.setString(key("eqGains"), gainsText(value)); });
}

void AppSettings::setPreamp(double preamp) {
    assign(preamp_, preamp, &AppSettings::preampChanged,
           [this](double value) { writeNumber("preamp", value); });
}

void AppSettings::setCrossfade(double seconds) {
    assign(crossfade_, seconds, &AppSettings::crossfadeChanged,
           [this](double value) { writeNumber("crossfade", value); });
}

void AppSettings::setDirectMode(bool on) {
    assign(directMode_, on, &AppSettings::directModeChanged,
           [this](bool value) { writeFlag("directMode", value); });
    mirrorGainRule();
}

void AppSettings::setNormalize(bool on) {
    assign(normalize_, on, &AppSettings::normalizeChanged,
           [this](bool value) { writeFlag("normalize", value); });
    mirrorGainRule();
}

// True only with normalize on and direct mode off, so direct mode wins when both are set. The
// relaxed store makes this one value atomic but orders no other field for a reader on another
// thread.
void AppSettings::mirrorGainRule() {
    appliesGain_.store(normalize_ && !directMode_, std::memory_order_relaxed);
}

void AppSettings::setMatchSampleRate(bool on) {
    assign(matchSampleRate_, on, &AppSettings::matchSampleRateChanged,
           [this](bool value) { writeFlag("matchSampleRate", value); });
}

void AppSettings::setOutputDeviceUID(const QString& uid) {
    assign(outputDeviceUID_, uid, &AppSettings::outputDeviceUIDChanged,
           [this](const QString& value) { defaults_.setString(key("outputDeviceUID"), value); });
}

void AppSettings::setMaxConcurrentDownloads(int count) {
    assign(maxConcurrentDownloads_, count, &AppSettings::maxConcurrentDownloadsChanged,
           [this](int value) { defaults_.setInteger(key("maxConcurrentDownloads"), value); });
}

void AppSettings::setStreamCacheLimitGB(double gigabytes) {
    assign(streamCacheLimitGB_, gigabytes, &AppSettings::streamCacheLimitGBChanged,
           [this](double value) { writeNumber("streamCacheLimitGB", value); });
}

void AppSettings::setDownloadedOnly(bool on) {
    assign(downloadedOnly_, on, &AppSettings::downloadedOnlyChanged,
           [this](bool value) { writeFlag("downloadedOnly", value); });
}

void AppSettings::setForcedOffline(bool on) {
    assign(forcedOffline_, on, &AppSettings::forcedOfflineChanged,
           [this](bool value) { writeFlag("forcedOffline", value); });
}

void AppSettings::setNotifyDownloads(bool on) {
    assign(notifyDownloads_, on, &AppSettings::notifyDownloadsChanged,
           [this](bool value) { writeFlag("notifyDownloads", value); });
}

void AppSettings::setShortcuts(const ShortcutMap& shortcuts) {
    assign(shortcuts_, shortcuts, &AppSettings::shortcutsChanged,
           [this](const ShortcutMap&) { saveShortcuts(); });
}

// Takes the map from the field, which assign has already replaced when it calls this.
void AppSettings::saveShortcuts() {
    defaults_.setString(key("shortcuts"), QString::fromStdString(encodeShortcuts(shortcuts_)));
}

EngineSettings AppSettings::audioConfig() const {
    // Limits only the engine's copy: a field of 1.5 is passed on as 1 but stays 1.5 here.
    const double volume = std::clamp(volume_, 0.0, 1.0);
    EngineSettings config;
    // Squared, so the setting is not a linear gain: 0.8 gives 0.64 and 0.5 gives 0.25, while 0 and
    // 1 are unchanged.
    config.volume = float(volume * volume);
    config.eqEnabled = eqEnabled_;
    config.eqGains.assign(eqGains_.begin(), eqGains_.end());
    config.preampDB = float(preamp_);
    config.crossfade = crossfade_;
    config.directMode = directMode_;
    return config;
}

// Turns the limit into whole bytes: 1.5 becomes 1610612736. Values outside the result's range
// saturate at its ends, since converting an out-of-range double to an integer is undefined.
std::int64_t AppSettings::streamCacheLimitBytes() const {
    constexpr double bytesPerGB = 1073741824.0;
    // Infinities and NaN are replaced by 2.0 here; a NaN would fail both range checks below and
    // reach the conversion.
    const double gigabytes =
        std::isfinite(streamCacheLimitGB_) ? streamCacheLimitGB_ : registeredStreamCacheLimitGB;
    const double bytes = std::trunc(gigabytes * bytesPerGB);
    // 2^63 is exact as a double; every double below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    // Equality already counts as too large, because the biggest result is 2^63 - 1. A limit of
    // 1e10 gives about 1.07e19 and ends here, as does a product that overflowed to infinity.
    if (bytes >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Strictly less, because -2^63 itself fits the result.
    if (bytes < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return std::int64_t(bytes);
}

// The map needs entries only for commands whose shortcut differs from the default.
ShortcutSpec AppSettings::shortcut(AppCommand command) const {
    const auto found = shortcuts_.find(rawValue(command));
    return found != shortcuts_.end() ? found->second : defaultShortcut(command);
}

} // namespace lyrelle
