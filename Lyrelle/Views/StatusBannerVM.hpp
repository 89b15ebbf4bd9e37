#pragma once

#include "Views/BannerRules.hpp"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// The status banner's row, following the model live, and its button's action.
//
// Threading: main thread only.
class StatusBannerVM : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY rowChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY rowChanged)
    Q_PROPERTY(int tint READ tint NOTIFY rowChanged)
    Q_PROPERTY(QString text READ text NOTIFY rowChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY rowChanged)

public:
    using QObject::QObject;

    AppContext* context() const { return context_; }
    // Set once.
    void setContext(AppContext* context);

    bool shown() const { return row_.has_value(); }
    QString symbol() const { return banner_.symbol; }
    int tint() const { return int(banner_.tint); }
    QString text() const { return banner_.text; }
    QString buttonTitle() const { return banner_.buttonTitle; }

    // The shown row's button: sign in again, or leave offline mode (the setting, then
    // connectivity, then an account refresh).
    Q_INVOKABLE void activate();

signals:
    void contextChanged();
    void rowChanged();

private:
    void follow();

    QPointer<AppContext> context_;
    std::optional<BannerRules::Row> row_;
    BannerRules::Banner banner_{};
};

} // namespace lyrelle
