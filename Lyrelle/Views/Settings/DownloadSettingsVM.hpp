#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// The downloads settings page: the picker's entry and the cache limit's text, and the two choices
// that act at once. The number of simultaneous downloads is stored, then handed to the open session's
// download manager off the main thread; offline mode is stored and handed to the connectivity, and
// leaving it refreshes the account. The other switches bind to the settings directly.
//
// Threading: main thread only.
class DownloadSettingsVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int concurrencyIndex READ concurrencyIndex NOTIFY concurrencyChanged)
    Q_PROPERTY(QString cacheLimitText READ cacheLimitText NOTIFY cacheLimitChanged)

public:
    using ViewModel::ViewModel;

    int concurrencyIndex() const;
    QString cacheLimitText() const;

    // The picker's entry `index` (0 is one download).
    Q_INVOKABLE void chooseConcurrency(int index);
    Q_INVOKABLE void chooseOfflineMode(bool on);

signals:
    void concurrencyChanged();
    void cacheLimitChanged();

private:
    void attach(AppContext& context) override;
};

} // namespace lyrelle
