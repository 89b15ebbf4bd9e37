#include "Model/AppModel.hpp"
#include "Platform/ApplicationId.hpp"
#include "ServerDouble/SourceTree.hpp"

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// The files `cmake --install` puts where the desktop looks, as they stand in the sources.
QString desktopFile(const QString& suffix) {
    return QString::fromStdString(test::sourcePath("Lyrelle/Desktop").string()) + QLatin1Char('/') +
           QString::fromLatin1(desktopEntryId) + suffix;
}

QString contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of `key` in the entry's text (the untranslated one), or empty.
QString valueOf(const QString& entry, const QString& key) {
    const auto found = QRegularExpression(QStringLiteral("^") + key + QStringLiteral("=(.*)$"),
                                          QRegularExpression::MultilineOption)
                           .match(entry);
    return found.captured(1);
}

TEST(DesktopEntryTest, NamesTheProgramItsIconAndEveryAudioTypeItOpens) {
    const QString entry = contentOf(desktopFile(QStringLiteral(".desktop")));
    ASSERT_FALSE(entry.isEmpty()) << "the entry the media controls and notifications name exists";
    EXPECT_EQ(valueOf(entry, QStringLiteral("Exec")), QStringLiteral("lyrelle %F"));
    EXPECT_EQ(valueOf(entry, QStringLiteral("Icon")), QString::fromLatin1(desktopEntryId));
    EXPECT_TRUE(QFile::exists(desktopFile(QStringLiteral(".svg"))));
    EXPECT_TRUE(contentOf(desktopFile(QStringLiteral(".metainfo.xml")))
                    .contains(QStringLiteral("<launchable type=\"desktop-id\">") +
                              QString::fromLatin1(desktopEntryId) + QStringLiteral(".desktop</launchable>")));

    const QStringList listed = valueOf(entry, QStringLiteral("MimeType")).split(';', Qt::SkipEmptyParts);
    const QMimeDatabase types;
    for (const QString& extension : AppModel::openableAudioExtensions()) {
        const QMimeType type = types.mimeTypeForFile("a." + extension, QMimeDatabase::MatchExtension);
        // The system's database names no type for some extensions (.wave, .caf): their files are
        // known by their content, as a type listed for another extension.
        if (type.isDefault()) {
            continue;
        }
        const QStringList names = QStringList{type.name()} + type.aliases();
        EXPECT_TRUE(std::ranges::any_of(names, [&](const QString& name) { return listed.contains(name); }))
            << extension.toStdString() << " is " << type.name().toStdString();
    }
    for (const QString& name : listed) {
        EXPECT_TRUE(types.mimeTypeForName(name).isValid())
            << name.toStdString() << " is no type of the system's";
    }
}

} // namespace
} // namespace lyrelle
