/*
 * Keeps the settings tabs in one constant table and turns it into a list of maps for QML. The
 * table's order is the order of the tabs.
 */
#include "Views/Settings/SettingsTabs.hpp"

#include "Views/Common/ModuleFile.hpp"

#include <QVariantMap>

namespace lyrelle {

namespace {

constexpr SettingsTabs::Tab tabTable[] = {
    {"Audio", "hifispeaker", "Settings/AudioSettings.qml"},
    {"Téléchargements", "arrow.down.circle", "Settings/DownloadSettings.qml"},
    {"Stockage", "internaldrive", "Settings/StorageSettings.qml"},
    {"Raccourcis", "keyboard", "Settings/ShortcutSettings.qml"},
    {"Compte", "person.crop.circle", "Settings/AccountSettings.qml"},
};

} // namespace

std::span<const SettingsTabs::Tab> SettingsTabs::table() {
    // The table has static storage, so the span stays valid for the whole run.
    return tabTable;
}

QVariantList SettingsTabs::tabs() {
    QVariantList made;
    for (const Tab& tab : table()) {
        // The titles hold accented letters, hence the UTF-8 decoding. QML finds the values by
        // these three keys, so renaming one breaks its readers.
        made.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf8(tab.title)},
                                {QStringLiteral("symbol"), QString::fromUtf8(tab.symbol)},
                                {QStringLiteral("page"), moduleFile(tab.page)}});
    }
    return made;
}

} // namespace lyrelle
