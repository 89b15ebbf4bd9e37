#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// Where the current track plays from and in which quality, following the player.
//
// Threading: main thread only.
class TrackLabelsVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // Empty titles: nothing to show.
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY labelsChanged)
    Q_PROPERTY(QString sourceSymbol READ sourceSymbol NOTIFY labelsChanged)
    Q_PROPERTY(QString quality READ quality NOTIFY labelsChanged)

public:
    using ViewModel::ViewModel;

    const QString& sourceTitle() const { return sourceTitle_; }
    const QString& sourceSymbol() const { return sourceSymbol_; }
    const QString& quality() const { return quality_; }

signals:
    void labelsChanged();

private:
    void attach(AppContext& context) override;
    void follow();

    QString sourceTitle_;
    QString sourceSymbol_;
    QString quality_;
};

} // namespace lyrelle
