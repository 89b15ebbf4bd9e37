#pragma once

#include <QTranslator>
#include <memory>
#include <vector>

namespace lyrelle {

// Qt's own texts in French: standard buttons, Qt Quick's file dialog, the widgets' texts. The
// application speaks only French, so the catalogues are French whatever the system's language.
// They stay installed while this object lives; installed after another catalogue, they answer first.
//
// Threading: main thread, once the application object exists.
class QtTranslations {
public:
    // Installs Qt's French catalogues from Qt's translations folder; one that is missing is logged and
    // left out (its texts stay English).
    QtTranslations();

    // Every catalogue was found and installed.
    bool complete() const;

private:
    std::vector<std::unique_ptr<QTranslator>> installed_;
};

} // namespace lyrelle
