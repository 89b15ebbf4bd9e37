#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace lyrelle {

// The user's settings file with registered defaults: values set in code that answer a read of a key
// the file does not hold, for every reader of this object.
//
// The settings file loses types, so every value is stored as text written canonically (numbers in
// their shortest locale-independent form, "true" and "false") and read strictly: text that is not
// exactly such a value, or a value of another kind, reads as absent, and the registered default
// answers instead.
//
// Changes reach the settings file together, `saveDelay` after the first unsaved one and when this
// object goes: a slider dragged changes its setting at every step, and the file would otherwise be
// rewritten at each. Reads see unsaved changes at once.
//
// Threading: main thread only.
class UserDefaults {
public:
    static constexpr std::chrono::milliseconds saveDelay{500};

    // `settings` must outlive this object.
    explicit UserDefaults(QSettings& settings);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void registerDefault(const QString& key, double value);
    void registerDefault(const QString& key, std::int64_t value);
    void registerDefault(const QString& key, bool value);

    std::optional<QString> string(const QString& key) const;
    // A finite number.
    std::optional<double> number(const QString& key) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setNumber(const QString& key, double value);
    void setInteger(const QString& key, std::int64_t value);
    void setFlag(const QString& key, bool value);

    // For this process only, each argument "--<key>=<value>" whose key is among `keys` answers reads
    // of that key ahead of the settings file; it is never written. Other arguments are left alone.
    void adoptArguments(const QStringList& arguments, const QStringList& keys);

    // Hands the unsaved changes to the settings file now.
    void save();

private:
    std::optional<QString> stored(const QString& key) const;
    void change(const QString& key, const QString& text);
    template <class T, class Parse> std::optional<T> read(const QString& key, Parse parse) const;

    QSettings& settings_;
    std::map<QString, QString> registered_;
    std::map<QString, QString> arguments_;
    std::map<QString, QString> unsaved_;
    QTimer saveTimer_;
};

} // namespace lyrelle
