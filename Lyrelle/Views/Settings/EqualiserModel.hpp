#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <array>

namespace lyrelle {

class AppContext;

// The equaliser's columns over the settings: the preamp first ("Préampli"), then the ten bands in
// the engine's order, each with its label, gain and texts; the presets; and whether the controls
// respond. A row changes only when its own gain changes, so a dragged band redraws alone. Every
// write goes to the settings, whose setters store it; the audio page pushes it to the engine.
//
// Threading: main thread only.
class EqualiserModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY enablementChanged)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY enablementChanged)
    Q_PROPERTY(double sliderRowOpacity READ sliderRowOpacity NOTIFY enablementChanged)
    Q_PROPERTY(QStringList presets READ presets CONSTANT)

public:
    static constexpr int columnCount = 11;
    enum Role { labelRole = Qt::UserRole + 1, gainRole, gainTextRole, accessibleNameRole, spokenGainRole };

    using QAbstractListModel::QAbstractListModel;

    AppContext* context() const { return context_; }
    // Set once.
    void setContext(AppContext* context);

    // The equaliser switch: off in direct mode.
    bool switchEnabled() const;
    // The sliders and presets: only with the equaliser on and direct mode off.
    bool controlsEnabled() const;
    double sliderRowOpacity() const;
    QStringList presets() const;

    // Writes a column's gain: the preamp, or the band's gain in place in the list of gains.
    Q_INVOKABLE void setGain(int column, double decibels);
    // Adds `steps` whole decibels to a column, within -12 to +12.
    Q_INVOKABLE void adjust(int column, int steps);
    // Sets the preset's gains, then its preamp.
    Q_INVOKABLE void applyPreset(int index);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contextChanged();
    void enablementChanged();

private:
    double gain(int column) const;
    // Announces the rows whose gain differs from what they showed.
    void followGains();

    QPointer<AppContext> context_;
    std::array<double, columnCount> shown_{};
};

} // namespace lyrelle
