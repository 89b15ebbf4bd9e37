/*
 * Turns a launch's argument list into a CommandLine value and builds the help and version texts.
 * parse walks the arguments once and returns at the first one that settles the launch, so later
 * ones are not looked at, while files gathered before it stay in the result.
 */
#include "CommandLine.hpp"

#include "Model/AppSettings.hpp"

#include <QDir>

namespace lyrelle {
namespace {

// In "--LyrelleSeek=30" the first equals sign is at index 13, so the key is the 11 characters from
// index 2. A missing sign gives -1 and "--=x" gives 2, so both fail the test. The value itself is
// not checked.
bool isOverride(const QString& argument, const QStringList& keys) {
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    return argument.startsWith(QStringLiteral("--")) && equals > 2 &&
           keys.contains(argument.mid(2, equals - 2));
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QStringList& overrideKeys) {
    CommandLine line;
    bool optionsEnded = false;
    for (const QString& argument : arguments.mid(1)) {
        // A lone "-" and an empty argument count as files, as does everything after "--".
        const bool isOption = !optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
        if (!isOption) {
            // A relative path resolves against the current directory, and a name such as
            // "song.flac" becomes a local file even when none exists.
            line.files.append(QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile));
        } else if (argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            line.action = Action::showHelp;
            return line;
        } else if (argument == QStringLiteral("--version")) {
            line.action = Action::showVersion;
            return line;
        } else if (!isOverride(argument, overrideKeys)) {
            line.action = Action::refuse;
            line.refusal = QStringLiteral("lyrelle : option inconnue « %1 »\n"
                                          "Essayez « lyrelle --help » pour en savoir plus.")
                               .arg(argument);
            return line;
        }
    }
    return line;
}

QString CommandLine::usage(const QString& settingsFile) {
    // Both markers are replaced in one pass, so a "%2" inside the settings path stays as it is.
    return QStringLiteral(
               "Utilisation : lyrelle [OPTION…] [FICHIER…]\n"
               "Écoutez la musique de votre serveur, en ligne et hors ligne. Les fichiers audio donnés\n"
               "(FLAC, MP3, AAC, ALAC, WAV, AIFF) sont lus tout de suite, hors de la bibliothèque.\n"
               "\n"
               "Options :\n"
               "  -h, --help     affiche cette aide et quitte\n"
               "      --version  affiche la version et quitte\n"
               "\n"
               "L’adresse du serveur se règle dans le fichier de réglages\n"
               "  %1\n"
               "par la clé LyrelleServer de sa section [General], par exemple :\n"
               "  [General]\n"
               "  LyrelleServer=https://musique.exemple.fr/\n"
               "(http:// seulement sur le réseau local). Sans elle, Lyrelle joint %2.\n")
        .arg(settingsFile, AppSettings::defaultServerURL().toString());
}

QString CommandLine::version() {
    return QStringLiteral("Lyrelle " LYRELLE_VERSION "\n");
}

} // namespace lyrelle
