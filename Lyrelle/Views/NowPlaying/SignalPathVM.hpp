#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <optional>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Views/NowPlaying/SignalPath.hpp"
#endif

namespace lyrelle {

class AppContext;

// The signal-path panel's sections and summary, built again whenever what they tell changes: the
// track, the decoder's information, the source, the received share, the output's rate and device,
// the engine settings and the audio settings. Where the downloaded original lies is looked up on the
// disk only when the track, the library or the session changes, not on every tick of a stream.
//
// Threading: main thread only.
class SignalPathVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY changed)
    // One map per section: "title" and "rows", each row a map of "label" and "value".
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)

public:
    explicit SignalPathVM(QObject* parent = nullptr);
    ~SignalPathVM() override;

    bool hasTrack() const { return !path_.sections.empty(); }
    QVariantList sections() const;
    QString summary() const { return path_.summary; }

signals:
    void changed();

private:
    void attach(AppContext& context) override;
    void locate();
    void rebuild();

    std::optional<std::filesystem::path> localFile_;
    SignalPath path_;
};

} // namespace lyrelle
