/*
 * Checks that Qt's own button texts are French even after a German catalogue was loaded. The
 * single test reads the standard buttons three times: at first in English, then after an engine
 * load under a German default locale, and last with a QtTranslations object alive. The order
 * matters, since each reading builds on the one before.
 */
#include "Views/QtTranslations.hpp"
#include "Views/ViewFixture.hpp"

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
        // A function written in QML hands its result back as a QVariant, so the list is converted
        // afterwards.
        QMetaObject::invokeMethod(find(&shown, "buttons"), "texts", Q_RETURN_ARG(QVariant, texts));
        return texts.toStringList();
    }
};

TEST_F(QtTranslationsTest, QtsStandardButtonsSpeakFrenchWhateverTheSystemsLanguage) {
    EXPECT_EQ(standardButtonTexts(), (QStringList{"OK", "Cancel", "Close"}));
    // The engine's first load installs Qt's catalogue of the system's language.
    const QLocale testLocale;
    // The default locale belongs to the whole process, so it is put back as soon as the load is
    // done.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    load();
    QLocale::setDefault(testLocale);
    EXPECT_EQ(standardButtonTexts(), (QStringList{"OK", "Abbrechen", "Schließen"}));

    const QtTranslations installed;
    EXPECT_TRUE(installed.complete());
    EXPECT_EQ(standardButtonTexts(), (QStringList{"OK", "Annuler", "Fermer"}));
}

} // namespace
} // namespace lyrelle
