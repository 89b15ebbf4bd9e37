/*
 * Checks that the texts Qt itself supplies, on standard buttons and in the file dialog, turn
 * French while a QtTranslations object lives. Each test sets a foreign default locale before it
 * loads the engine, so the French texts can't come from the system's language. The texts are read
 * from live items, through a small QML scene or by walking the window's item tree.
 */
#include "Views/Shell/QtTranslations.hpp"
#include "Views/ViewFixture.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lyrelle {
namespace {

class QtTranslationsTest : public test::ViewFixture {
protected:
    // The texts of a button box's standard buttons, made now.
    QStringList standardButtonTexts() {
        QQuickWindow& shown = scene(R"(
            Window {
                DialogButtonBox {
                    objectName: "buttons"
                    standardButtons: Dialog.Ok | Dialog.Cancel | Dialog.Close
                    function texts() {
                        return [Dialog.Ok, Dialog.Cancel, Dialog.Close].map(button => standardButton(button).text);
                    }
                }
            })");
        QVariant texts;
        // A QML function declared without types returns a QVariant, so the result is received as
        // one and converted afterwards.
        QMetaObject::invokeMethod(find(&shown, "buttons"), "texts", Q_RETURN_ARG(QVariant, texts));
        return texts.toStringList();
    }
    // The texts of every shown text item of the window.
    QStringList shownTexts() const {
        QStringList texts;
        std::deque<QQuickItem*> open{window->contentItem()};
        while (!open.empty()) {
            QQuickItem* next = open.front();
            open.pop_front();
            // Skipping a hidden item before its children are queued leaves out everything below it
            // as well.
            if (!next->isVisible()) {
                continue;
            }
            if (next->inherits("QQuickText")) {
                texts.append(next->property("text").toString());
            }
            for (QQuickItem* child : next->childItems()) {
                open.push_back(child);
            }
        }
        return texts;
    }
};

TEST_F(QtTranslationsTest, QtsStandardButtonsSpeakFrenchWhateverTheSystemsLanguage) {
    EXPECT_EQ(standardButtonTexts(), (QStringList{"OK", "Cancel", "Close"}));
    // The engine's first load installs Qt's catalogue of the system's language.
    const QLocale testLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The default locale must be German before this call, because the engine picks its catalogue
    // while loading.
    load();
    QLocale::setDefault(testLocale);
    EXPECT_EQ(standardButtonTexts(), (QStringList{"OK", "Abbrechen", "Schließen"}));

    // Made after the engine's German catalogue is in place: Qt asks the translators installed last
    // first, so this order lets French win.
    const QtTranslations installed;
    EXPECT_TRUE(installed.complete());
    EXPECT_EQ(standardButtonTexts(), (QStringList{"OK", "Annuler", "Fermer"}));
}

TEST_F(QtTranslationsTest, TheOpenFilesDialogSpeaksFrenchAndStartsInTheMusicFolder) {
    const QDir music(QDir::home().filePath(QStringLiteral("Music")));
    ASSERT_TRUE(music.mkpath(QStringLiteral(".")));
    QFile track(music.filePath(QStringLiteral("Piste.flac")));
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write(QByteArray(2048, '\0'));
    track.close();
    // Read after the close, once the buffered bytes are written and the time no longer moves.
    const QDateTime modified = QFileInfo(track).lastModified();

    // A system in English.
    const QLocale testLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    load();
    {
        // The inner scope ends this object before the check below that the default locale is
        // English again.
        const QtTranslations installed;
        // "Ouvrir…" makes the dialog the first time.
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        settle();
        auto* dialog = find<QObject>("openFilesDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(music.path()));
        waitUntil([&] { return find("fileDialogDelegate0") != nullptr; }, "the folder's files are listed");
        settle();
        const QStringList texts = shownTexts();
        // An explicit French locale makes the expected texts, so they don't depend on what the
        // default locale is at this moment.
        const QLocale french(QLocale::French, QLocale::France);
        EXPECT_TRUE(texts.contains("Filtre")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(french.formattedDataSize(2048))) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(french.toString(modified, QLocale::ShortFormat)))
            << texts.join(" | ").toStdString();
        QMetaObject::invokeMethod(dialog, "close");
        settle();
    }
    EXPECT_EQ(QLocale(), QLocale(QLocale::English, QLocale::UnitedStates)) << "given back";
    QLocale::setDefault(testLocale);
}

} // namespace
} // namespace lyrelle
