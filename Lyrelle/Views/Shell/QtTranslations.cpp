/*
 * Switches Qt's default locale and Qt's own texts to French while the object lives. The
 * constructor sets the locale, installs the catalogues it can load, then adds a built-in
 * translator for a few dialog texts; the destructor undoes all of it. This object owns the
 * translators, as QCoreApplication keeps only pointers to them.
 */
#include "Views/Shell/QtTranslations.hpp"

#include "Base/Log.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

namespace lyrelle {

namespace {

// Qt's widgets and platform texts, then Qt Quick's controls and dialogs.
constexpr const char* catalogues[] = {"qtbase", "qtdeclarative"};

// The texts of Qt Quick's dialogs that Qt's French catalogue leaves out.
class MissingQtTexts final : public QTranslator {
public:
    // The base class judges by its loaded file, and none is loaded here: without this the
    // translator would count as empty.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        static constexpr struct {
            const char* context;
            const char* source;
            const char* french;
        } texts[] = {
            {"FileDialog", "File name", "Nom du fichier"},
            {"FileDialog", "Filter", "Filtre"},
            {"MessageDialog", "Show Details...", "Afficher les détails…"},
            {"MessageDialog", "Hide Details...", "Masquer les détails…"},
        };
        for (const auto& text : texts) {
            if (qstrcmp(context, text.context) == 0 && qstrcmp(source, text.source) == 0) {
                return QString::fromUtf8(text.french);
            }
        }
        // A null string makes Qt ask the next translator.
        return {};
    }
};

} // namespace

QtTranslations::QtTranslations() : missing_(std::make_unique<MissingQtTexts>()) {
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : catalogues) {
        auto translator = std::make_unique<QTranslator>();
        // The name is built from catalogue, "_" and locale, and Qt falls back to shorter forms:
        // "qtbase_fr_FR", then "qtbase_fr".
        if (!translator->load(french, QString::fromLatin1(catalogue), QStringLiteral("_"), folder) ||
            !QCoreApplication::installTranslator(translator.get())) {
            Log::info("app", std::string("Qt's French texts not installed: ") + catalogue + " in " +
                                 folder.toStdString());
            continue;
        }
        installed_.push_back(std::move(translator));
    }
    // Qt asks the translator installed last first, so these texts come before the catalogues'.
    QCoreApplication::installTranslator(missing_.get());
}

QtTranslations::~QtTranslations() {
    QCoreApplication::removeTranslator(missing_.get());
    for (const std::unique_ptr<QTranslator>& translator : installed_) {
        QCoreApplication::removeTranslator(translator.get());
    }
    // `formerLocale_` was default-constructed before the constructor's body ran, so it holds the
    // earlier default.
    QLocale::setDefault(formerLocale_);
}

bool QtTranslations::complete() const {
    return installed_.size() == std::size(catalogues);
}

} // namespace lyrelle
