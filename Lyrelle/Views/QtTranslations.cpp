/*
 * Loads Qt's French catalogues, installs them on the application and keeps the translators that
 * worked, so that their number tells whether the set is complete.
 */
#include "Views/QtTranslations.hpp"

#include "Base/Log.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace lyrelle {

namespace {

// Qt's widgets and platform texts, then Qt Quick's controls and dialogs.
constexpr const char* catalogues[] = {"qtbase", "qtdeclarative"};

} // namespace

QtTranslations::QtTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale french(QLocale::French, QLocale::France);
    for (const char* catalogue : catalogues) {
        // The application does not take ownership of an installed translator, so it must be kept
        // alive here; one that failed is deleted at the continue.
        auto translator = std::make_unique<QTranslator>();
        // The name is built from catalogue, separator and locale, as in qtbase_fr. A catalogue
        // that does not load is not installed.
        if (!translator->load(french, QString::fromLatin1(catalogue), QStringLiteral("_"), folder) ||
            !QCoreApplication::installTranslator(translator.get())) {
            Log::info("app", std::string("Qt's French texts not installed: ") + catalogue + " in " +
                                 folder.toStdString());
            continue;
        }
        installed_.push_back(std::move(translator));
    }
}

bool QtTranslations::complete() const {
    return installed_.size() == std::size(catalogues);
}

} // namespace lyrelle
