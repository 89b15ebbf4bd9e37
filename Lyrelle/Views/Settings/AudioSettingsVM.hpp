#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>

namespace lyrelle {

class AppContext;
class OutputChoiceListModel;

// The audio settings page: the output picker and the device's rates, the texts and enablement of
// the fidelity and crossfade rows, and the page's reactions. The page only writes the settings (the
// engine follows them through PlaybackModel); while it lives, normalisation switched on with a
// session open starts a loudness analysis, which does not happen when the page is made.
//
// Threading: main thread only.
class AudioSettingsVM : public lyrelle::ViewModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Settings/OutputChoiceListModel.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::OutputChoiceListModel* outputs READ outputs CONSTANT)
    Q_PROPERTY(int chosenOutput READ chosenOutput NOTIFY outputChanged)
    Q_PROPERTY(bool hasCurrentDevice READ hasCurrentDevice NOTIFY outputChanged)
    Q_PROPERTY(QString currentRate READ currentRate NOTIFY outputChanged)
    Q_PROPERTY(QString offeredRates READ offeredRates NOTIFY outputChanged)
    Q_PROPERTY(bool processingEnabled READ processingEnabled NOTIFY processingEnabledChanged)
    Q_PROPERTY(QString crossfadeText READ crossfadeText NOTIFY crossfadeTextChanged)

public:
    // The tracks one switch-on of normalisation measures at most.
    static constexpr std::int64_t analysisLimit = 500;

    explicit AudioSettingsVM(QObject* parent = nullptr);
    ~AudioSettingsVM() override;

    OutputChoiceListModel* outputs() const { return outputs_.get(); }
    // The picker's entry for the stored choice; -1 when it names no listed device.
    int chosenOutput() const;
    bool hasCurrentDevice() const;
    // The current device's rate, and the rates it offers; empty without a current device.
    QString currentRate() const;
    QString offeredRates() const;
    // Normalisation and crossfade: off in direct mode.
    bool processingEnabled() const;
    QString crossfadeText() const;

    // Moves the player to the picker's entry `option`; the divider does nothing.
    Q_INVOKABLE void chooseOutput(int option);
    // Lists the devices afresh, as the page does each time it shows.
    Q_INVOKABLE void refreshDevices();

signals:
    void outputChanged();
    void processingEnabledChanged();
    void crossfadeTextChanged();

private:
    void attach(AppContext& context) override;
    void followDevices();
    void followNormalize();

    std::unique_ptr<OutputChoiceListModel> outputs_;
};

} // namespace lyrelle
