#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

namespace lyrelle {

// Qt's own texts and formats in French: standard buttons, Qt Quick's file dialog (its labels, file
// sizes and dates), the widgets' texts. The application speaks only French, so the catalogues and
// the default locale are French whatever the system's language. They stay installed while this
// object lives; installed after another catalogue, they answer first.
//
// Threading: main thread, once the application object exists.
class QtTranslations {
public:
    // Installs Qt's French catalogues from Qt's translations folder, and the texts they lack; one
    // that is missing is logged and left out (its texts stay English).
    QtTranslations();
    // Takes the catalogues out and gives back the default locale found.
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Every catalogue was found and installed.
    bool complete() const;

private:
    const QLocale formerLocale_;
    std::vector<std::unique_ptr<QTranslator>> installed_;
    std::unique_ptr<QTranslator> missing_;
};

} // namespace lyrelle
