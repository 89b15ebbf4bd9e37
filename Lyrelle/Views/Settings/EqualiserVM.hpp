#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <array>

namespace lyrelle {

class AppContext;

// The equaliser's columns over the settings: the preamp first ("Préampli"), then the ten bands in
// the engine's order, each with its label and gain; the presets; and whether the controls respond.
// A column is announced only when its own gain changes, so a dragged band redraws alone. Every write
// goes to the settings, whose setters store it; the audio page pushes it to the engine.
//
// Threading: main thread only.
class EqualiserVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int columnCount READ columnCount CONSTANT)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY enablementChanged)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY enablementChanged)
    Q_PROPERTY(double sliderRowOpacity READ sliderRowOpacity NOTIFY enablementChanged)
    Q_PROPERTY(QStringList presets READ presets CONSTANT)

public:
    static constexpr int columns = 11;

    using ViewModel::ViewModel;

    int columnCount() const { return columns; }
    // The column's label ("Préampli", "32" … "16 k"); empty outside the columns.
    static QString label(int column);
    // The gain a column shows: the stored one, as last announced.
    double gain(int column) const;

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

signals:
    void enablementChanged();
    void gainChanged(int column);

private:
    void attach(AppContext& context) override;
    double storedGain(int column) const;
    // Announces the columns whose gain differs from what they showed.
    void followGains();

    std::array<double, columns> shown_{};
};

} // namespace lyrelle
