/*
 * Layers four sources of text under one typed read: process arguments, unsaved changes, the
 * settings file, then registered defaults. Setters turn values into text and queue them in
 * unsaved_, which a single-shot timer, an explicit save or the destructor moves into QSettings.
 * Because every layer holds text, the same strict parsers serve them all.
 */
#include "Model/UserDefaults.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace lyrelle {
namespace {

// Characters outside Latin-1 become "?", which from_chars rejects, so the lossy conversion cannot
// turn foreign text into a number.
template <class Number> std::optional<Number> parse(const QString& text) {
    // The whole text must be the number: no spaces, no "+", no trailing characters.
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    Number value{};
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    if (error != std::errc{} || end != bytes.data() + bytes.size()) {
        return std::nullopt;
    }
    return value;
}

// The shortest text that parse reads back as `value`.
template <class Number> QString numberText(Number value) {
    // 32 characters hold the longest shortest-form double (24) and any 64-bit integer (20), so
    // to_chars cannot run out of room here.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<double> parseNumber(const QString& text) {
    const auto value = parse<double>(text);
    // from_chars also accepts "inf" and "nan"; this check makes them read as absent.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

UserDefaults::UserDefaults(QSettings& settings) : settings_(settings) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelay);
    QObject::connect(&saveTimer_, &QTimer::timeout, [this] { save(); });
}

UserDefaults::~UserDefaults() {
    save();
    settings_.sync();
}

void UserDefaults::save() {
    // An early save cancels the pending one; the next change starts a new delay.
    saveTimer_.stop();
    for (const auto& [key, text] : unsaved_) {
        settings_.setValue(key, text);
    }
    unsaved_.clear();
}

void UserDefaults::change(const QString& key, const QString& text) {
    unsaved_[key] = text;
    // A running timer is not restarted, so steady changes cannot postpone the write: with changes
    // at 0, 200 and 400 ms, all are due at 500 ms, and only the last text per key is written.
    if (!saveTimer_.isActive()) {
        saveTimer_.start();
    }
}

void UserDefaults::registerDefault(const QString& key, double value) {
    registered_[key] = numberText(value);
}

void UserDefaults::registerDefault(const QString& key, std::int64_t value) {
    registered_[key] = numberText(value);
}

void UserDefaults::registerDefault(const QString& key, bool value) {
    registered_[key] = flagText(value);
}

std::optional<QString> UserDefaults::stored(const QString& key) const {
    // Arguments come first, so setting such a key still writes the file while reads in this
    // process keep giving the argument.
    if (const auto argument = arguments_.find(key); argument != arguments_.end()) {
        return argument->second;
    }
    if (const auto change = unsaved_.find(key); change != unsaved_.end()) {
        return change->second;
    }
    const QVariant value = settings_.value(key);
    // A missing key gives an invalid QVariant, which ends here as well as a value of another type.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

template <class T, class Parse> std::optional<T> UserDefaults::read(const QString& key, Parse parse) const {
    // Text that fails to parse falls through to the default rather than ending the read.
    if (const auto text = stored(key)) {
        if (auto value = parse(*text)) {
            return value;
        }
    }
    const auto found = registered_.find(key);
    // The default passes the same parser: one registered as 3.0 is held as "3" and answers
    // integer, while 0.5 does not.
    return found != registered_.end() ? parse(found->second) : std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    return read<QString>(key, [](const QString& text) { return std::optional(text); });
}

std::optional<double> UserDefaults::number(const QString& key) const {
    return read<double>(key, parseNumber);
}

std::optional<std::int64_t> UserDefaults::integer(const QString& key) const {
    return read<std::int64_t>(key, parse<std::int64_t>);
}

std::optional<bool> UserDefaults::flag(const QString& key) const {
    return read<bool>(key, [](const QString& text) -> std::optional<bool> {
        if (text == QStringLiteral("true")) {
            return true;
        }
        if (text == QStringLiteral("false")) {
            return false;
        }
        return std::nullopt;
    });
}

void UserDefaults::setString(const QString& key, const QString& value) { change(key, value); }

void UserDefaults::setNumber(const QString& key, double value) { change(key, numberText(value)); }

void UserDefaults::setInteger(const QString& key, std::int64_t value) { change(key, numberText(value)); }

void UserDefaults::setFlag(const QString& key, bool value) { change(key, flagText(value)); }

void UserDefaults::adoptArguments(const QStringList& arguments, const QStringList& keys) {
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (!argument.startsWith(QStringLiteral("--")) || equals < 0) {
            continue;
        }
        // Splits at the first "=", so "--name=a=b" gives key "name" and value "a=b"; a repeated
        // key keeps its last value.
        const QString key = argument.mid(2, equals - 2);
        if (keys.contains(key)) {
            arguments_[key] = argument.mid(equals + 1);
        }
    }
}

} // namespace lyrelle
