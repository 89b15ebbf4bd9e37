#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// Where the current track plays from and in which quality, following the player.
//
// Threading: main thread only.
class TrackLabels : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // Empty titles: nothing to show.
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY labelsChanged)
    Q_PROPERTY(QString sourceSymbol READ sourceSymbol NOTIFY labelsChanged)
    Q_PROPERTY(QString quality READ quality NOTIFY labelsChanged)

public:
    using QObject::QObject;

    AppContext* context() const { return context_; }
    void setContext(AppContext* context);
    const QString& sourceTitle() const { return sourceTitle_; }
    const QString& sourceSymbol() const { return sourceSymbol_; }
    const QString& quality() const { return quality_; }

signals:
    void contextChanged();
    void labelsChanged();

private:
    void follow();

    QPointer<AppContext> context_;
    QString sourceTitle_;
    QString sourceSymbol_;
    QString quality_;
};

} // namespace lyrelle
