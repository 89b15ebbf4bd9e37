#pragma once

#include "Model/AppCommand.hpp"
#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QKeyEvent;

namespace lyrelle {

class AppContext;

// Records the shortcut typed for one command of the shortcuts page, and takes a command back to
// its default. While it records it filters the keys of the whole application, every window, and
// takes each key press for itself: Escape ends the recording, a modifier alone waits for its key, a
// character without Ctrl, Alt or Super is refused with the system beep, a shortcut that another
// command or a fixed menu item holds is refused with an error toast naming it, and any other is
// stored as the command's own; each but the modifier ends the recording. It also answers Qt's
// question before a shortcut, so the typed combination never acts as the shortcut it may already
// be.
//
// Threading: main thread only.
class ShortcutRecorderVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The raw value of the command being recorded; empty while none is.
    Q_PROPERTY(QString recording READ recording NOTIFY recordingChanged)

public:
    using ViewModel::ViewModel;
    ~ShortcutRecorderVM() override;

    QString recording() const;

    // Ends any recording and records the command of that raw value; an unknown one records nothing.
    Q_INVOKABLE void start(const QString& command);
    Q_INVOKABLE void stop();
    // Removes the user's shortcut of the command of that raw value.
    Q_INVOKABLE void reset(const QString& command);

signals:
    void recordingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typed(const QKeyEvent& key);

    std::optional<AppCommand> recording_;
};

} // namespace lyrelle
