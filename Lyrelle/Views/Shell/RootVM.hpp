#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// Which screen fills the main window, by the model's phase: "spinner" while the model starts,
// "welcome" while nobody is signed in, "main" once a library is open; `screen` is its component
// (PageTable), empty before the context arrives.
//
// Threading: main thread only.
class RootVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl screen READ screen NOTIFY screenChanged)

public:
    using ViewModel::ViewModel;

    QUrl screen() const;

signals:
    void screenChanged();

private:
    void attach(AppContext& context) override;
    QString screenName() const;
};

} // namespace lyrelle
