#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace lyrelle {

// What a launch was asked to do, read from its arguments as the platform's programs read theirs:
// options first-come, "--" ending them, every other argument a file to open. In a debug build the
// launch overrides (`--<key>=value`, for the keys given) are options too.
struct CommandLine {
    enum class Action { run, showHelp, showVersion, refuse };

    // `arguments` starts with the program's name, as QCoreApplication::arguments() gives it.
    static CommandLine parse(const QStringList& arguments, const QStringList& overrideKeys);

    // The usage that --help prints, naming the settings file that holds the server's address.
    static QString usage(const QString& settingsFile);
    static QString version();

    Action action = Action::run;
    // The files to open, as the desktop passes them (paths or file URLs).
    QList<QUrl> files;
    // Why the launch is refused, when it is.
    QString refusal;
};

} // namespace lyrelle
