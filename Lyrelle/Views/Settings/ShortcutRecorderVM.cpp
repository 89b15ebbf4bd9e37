/*
 * Turns the next key press of the application into the shortcut of one command. start installs an
 * event filter on the application object, typed judges each key through ShortcutRules, and stop
 * removes the filter. recording_ is set exactly while the filter is installed, so both must change
 * together. The result is written to the settings as a whole shortcut map; nothing is kept here.
 */
#include "Views/Settings/ShortcutRecorderVM.hpp"

#include "Model/AppSettings.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Settings/ShortcutRules.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>

namespace lyrelle {
namespace {

// Goes back from a raw value to its command by trying each one; none when no command has it.
std::optional<AppCommand> commandNamed(const QString& raw) {
    const auto found = std::find_if(allAppCommands.begin(), allAppCommands.end(),
                                    [&raw](AppCommand command) { return rawValue(command) == raw; });
    return found != allAppCommands.end() ? std::optional(*found) : std::nullopt;
}

} // namespace

// The page goes: the keys go back to the application, and nobody is left to tell.
ShortcutRecorderVM::~ShortcutRecorderVM() {
    if (recording_) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

QString ShortcutRecorderVM::recording() const {
    return recording_ ? rawValue(*recording_) : QString();
}

void ShortcutRecorderVM::start(const QString& command) {
    // Ends a running recording first, even when the new command turns out to be unknown.
    stop();
    recording_ = commandNamed(command);
    // typed uses the context without checking it, so no recording starts before there is one.
    if (!recording_ || !context_) {
        recording_.reset();
        return;
    }
    // The filter installed last sees the keys first, before the application's own keys.
    QCoreApplication::instance()->installEventFilter(this);
    emit recordingChanged();
}

void ShortcutRecorderVM::stop() {
    if (!recording_) {
        return;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    recording_.reset();
    emit recordingChanged();
}

void ShortcutRecorderVM::reset(const QString& command) {
    const std::optional<AppCommand> found = commandNamed(command);
    if (!found || !context_) {
        return;
    }
    // The map is edited as a copy and set whole. Erasing a command without an entry changes
    // nothing in it.
    ShortcutMap shortcuts = context_->settings()->shortcuts();
    shortcuts.erase(rawValue(*found));
    context_->settings()->setShortcuts(shortcuts);
}

bool ShortcutRecorderVM::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken as the focus taking it: no shortcut acts on this key.
        event->accept();
        return true;
    case QEvent::KeyPress:
        typed(*static_cast<QKeyEvent*>(event));
        // Swallowed even when this key ended the recording, so the Escape that cancels does not
        // also act on the page. Key releases still pass.
        return true;
    default:
        return false;
    }
}

void ShortcutRecorderVM::typed(const QKeyEvent& key) {
    using Kind = ShortcutRules::TypedKey::Kind;
    const ShortcutRules::TypedKey read = ShortcutRules::typedKey(key.key(), key.text(), key.modifiers());
    if (read.kind == Kind::modifier || !recording_) {
        return;
    }
    // Copied before stop, which clears recording_.
    const AppCommand command = *recording_;
    stop();
    switch (read.kind) {
    case Kind::cancel:
    case Kind::unnamed:
    case Kind::modifier:
        return;
    case Kind::plain:
        QApplication::beep();
        return;
    case Kind::shortcut:
        break;
    }
    AppSettings& settings = *context_->settings();
    if (const auto held = ShortcutRules::holder(read.shortcut, command, settings.shortcuts())) {
        context_->actions()->toast(ShortcutRules::clashText(*held), true);
        return;
    }
    ShortcutMap shortcuts = settings.shortcuts();
    shortcuts[rawValue(command)] = read.shortcut;
    settings.setShortcuts(shortcuts);
}

} // namespace lyrelle
