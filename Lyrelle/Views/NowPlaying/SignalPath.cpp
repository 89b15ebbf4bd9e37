/*
 * Turns a snapshot of the player, the track and the settings into the French texts of the
 * signal-path panel. buildSignalPath() checks that there is a track, then has one helper build
 * each section and summary() write the closing sentences. The helpers read nothing but the inputs,
 * so equal inputs give equal results, which a caller can compare to detect a change. Values not
 * known yet either drop their row or show a placeholder, depending on the row.
 */
#include "Views/NowPlaying/SignalPath.hpp"

#include "Library/Format.hpp"
#include "Views/Common/HomePath.hpp"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace lyrelle {

namespace {

// The cast drops a fraction of a hertz before formatting: 44100.7 is formatted as 44100.
QString rateText(double hertz) {
    return QString::fromStdString(Format::sampleRate(static_cast<std::int64_t>(hertz)));
}

// One and two channels have names; other counts are written as a number, so 6 gives "6 canaux".
QString channelsText(int channels) {
    if (channels == 1) {
        return QStringLiteral("Mono");
    }
    if (channels == 2) {
        return QStringLiteral("Stéréo");
    }
    return QString::number(channels) + QStringLiteral(" canaux");
}

// No source and a value outside the enumeration both end as a dash. The switch has no default
// label, so a compiler can warn when a new SourceKind is not handled here.
QString provenance(std::optional<SourceKind> kind) {
    if (!kind) {
        return QStringLiteral("—");
    }
    switch (*kind) {
    case SourceKind::local:
        return QStringLiteral("Fichier téléchargé sur cet ordinateur");
    case SourceKind::cache:
        return QStringLiteral("Copie complète en cache sur cet ordinateur");
    case SourceKind::stream:
        return QStringLiteral("Cluster Quenbay (lecture en continu)");
    case SourceKind::file:
        return QStringLiteral("Fichier ouvert depuis le disque");
    }
    return QStringLiteral("—");
}

// Precondition: in.track holds a value, which buildSignalPath() checks before calling. Rows are
// added in the order they are shown.
SignalPathSection fileSection(const SignalPathInputs& in) {
    const Track& track = *in.track;
    SignalPathSection section{QStringLiteral("Fichier"), {}};
    QString format = QString::fromStdString(Format::codecName(track.codec, track.container));
    // The format named is the track's own; the suffix tells that a rendition of it is what gets
    // decoded.
    if (in.isRendition) {
        format += QStringLiteral(" (lu via un rendu AAC du cluster)");
    }
    section.rows.push_back({QStringLiteral("Format"), format});
    // What the decoder found takes precedence over the library's metadata. Before the decoder has
    // opened the track, only the sample rate can come from the library, and the depth and channel
    // rows are left out.
    if (in.info) {
        section.rows.push_back(
            {QStringLiteral("Fréquence d’échantillonnage"), rateText(in.info->sampleRate)});
        // A missing depth keeps its row and is explained as a lossy codec, which has no fixed bit
        // depth.
        section.rows.push_back(
            {QStringLiteral("Profondeur"), in.info->bitDepth
                                               ? QString::number(*in.info->bitDepth) + QStringLiteral(" bits")
                                               : QStringLiteral("sans objet (codec avec perte)")});
        section.rows.push_back({QStringLiteral("Canaux"), channelsText(in.info->channels)});
    } else if (track.sampleRate) {
        section.rows.push_back(
            {QStringLiteral("Fréquence d’échantillonnage"), rateText(double(*track.sampleRate))});
    }
    // A missing or zero bitrate drops the row. The division is done in floating point and then
    // rounded: 319999 b/s gives 319.999 and shows as 320 kb/s, where an integer division would
    // give 319.
    if (track.bitrate && *track.bitrate >= 1) {
        section.rows.push_back(
            {QStringLiteral("Débit"),
             QString::number(std::lround(double(*track.bitrate) / 1000)) + QStringLiteral(" kb/s")});
    }
    // A size of zero counts as not known and drops the row.
    if (track.sizeBytes >= 1) {
        section.rows.push_back(
            {QStringLiteral("Taille"), QString::fromStdString(Format::bytes(track.sizeBytes))});
    }
    return section;
}

SignalPathSection sourceSection(const SignalPathInputs& in) {
    SignalPathSection section{QStringLiteral("Source"),
                              {{QStringLiteral("Provenance"), provenance(in.sourceKind)}}};
    // The received share is shown for a stream only; the other sources have no such row.
    if (in.sourceKind == SourceKind::stream) {
        // Truncated, not rounded: 0.999 shows as 99 %, so 100 % appears only once the fraction
        // reaches 1.
        section.rows.push_back(
            {QStringLiteral("Reçu"),
             QString::number(static_cast<int>(in.bufferedFraction * 100)) + QStringLiteral(" %")});
    }
    // Tested apart from the source kind: the location appears whenever a downloaded file was
    // found, whatever the player is reading from.
    if (in.localFile) {
        section.rows.push_back(
            {QStringLiteral("Emplacement"),
             abbreviatedHomePath(QString::fromStdString(in.localFile->string()), in.home)});
    }
    return section;
}

SignalPathSection outputSection(const SignalPathInputs& in) {
    SignalPathSection section{QStringLiteral("Sortie"), {}};
    section.rows.push_back({QStringLiteral("Périphérique"), in.device
                                                                ? QString::fromStdString(in.device->name)
                                                                : QStringLiteral("Sortie du système")});
    // A device may come without a transport name; the row is then left out instead of shown empty.
    if (in.device && !in.device->transport.empty()) {
        section.rows.push_back({QStringLiteral("Connexion"), QString::fromStdString(in.device->transport)});
    }
    // A rate of zero or less means not known and shows as a dash, but the row stays.
    section.rows.push_back({QStringLiteral("Fréquence du périphérique"),
                            in.outputSampleRate > 0 ? rateText(in.outputSampleRate) : QStringLiteral("—")});
    // Needs both rates, so the row is missing until the decoder and the output have reported
    // theirs. The rates are compared exactly: 44100 against 44100 gives "aucune", 44100 against
    // 48000 gives both rates with an arrow between them.
    if (in.info && in.outputSampleRate > 0) {
        section.rows.push_back(
            {QStringLiteral("Conversion de fréquence"),
             in.info->sampleRate == in.outputSampleRate
                 ? QStringLiteral("aucune")
                 : rateText(in.info->sampleRate) + QStringLiteral(" → ") + rateText(in.outputSampleRate)});
    }
    return section;
}

// Direct mode overrides the equalizer, normalization and crossfade settings: each reads as off
// even when its own setting is on. The volume row does not depend on it. The crossfade is cut to
// whole seconds, so 2.5 would show as 2 s.
SignalPathSection processingSection(const SignalPathInputs& in) {
    const bool direct = in.engine.directMode;
    return {QStringLiteral("Traitement"),
            {{QStringLiteral("Égaliseur"),
              in.engine.eqEnabled && !direct ? QStringLiteral("activé") : QStringLiteral("désactivé")},
             {QStringLiteral("Normalisation du volume"),
              in.normalize && !direct ? QStringLiteral("activée") : QStringLiteral("désactivée")},
             {QStringLiteral("Fondu enchaîné"),
              in.engine.crossfade > 0 && !direct
                  ? QString::number(static_cast<int>(in.engine.crossfade)) + QStringLiteral(" s")
                  : QStringLiteral("aucun (enchaînement sans blanc)")},
             // The volume keys step by 0.06, which binary fractions hold only nearly: the nearest whole
             // percent, not the truncated one, is what was set. A stored value out of range plays at
             // its bound.
             {QStringLiteral("Volume de l’app"),
              QString::number(std::lround(std::clamp(in.volume, 0.0, 1.0) * 100)) + QStringLiteral(" %")}}};
}

// Returns an empty string until the decoder's information and a positive output rate are both
// there, since the sentence on rate conversion compares the two. Precondition: in.track holds a
// value.
QString summary(const SignalPathInputs& in) {
    if (!in.info || in.outputSampleRate <= 0) {
        return {};
    }
    QStringList sentences;
    // A lossless track played through a rendition counts as lossy here: what is decoded is the
    // rendition, not the original file.
    sentences.append(!Format::isLossless(*in.track) || in.isRendition
                         ? QStringLiteral("Décodage d’un format compressé avec perte.")
                         : QStringLiteral("Décodage sans perte du fichier original."));
    if (in.engine.directMode) {
        sentences.append(QStringLiteral("Mode direct : ni égaliseur, ni normalisation, ni fondu."));
    }
    // The same exact comparison as in outputSection(), so that the sentence and the conversion row
    // agree. Change both together.
    sentences.append(
        in.info->sampleRate == in.outputSampleRate
            ? QStringLiteral("Pas de conversion de fréquence entre le fichier et le périphérique.")
            : QStringLiteral("La fréquence est convertie par PipeWire pour correspondre au périphérique "
                             "(activez « Adapter la fréquence du périphérique » dans les réglages audio "
                             "pour l’éviter quand le périphérique le permet)."));
    sentences.append(QStringLiteral("Le mixage se fait en virgule flottante 32 bits ; le volume de l’app à "
                                    "100 % n’atténue rien. Ce que le "
                                    "périphérique reçoit ensuite dépend de Linux et du matériel : l’app ne "
                                    "peut pas le vérifier et n’annonce "
                                    "donc pas de lecture « bit-perfect »."));
    return sentences.join(QLatin1Char(' '));
}

} // namespace

// Without a track the result has no sections, which SignalPathVM::hasTrack() reads as "nothing
// plays". This check also guards the helpers, which dereference the track. The order of the list
// is the order of the sections in the panel.
SignalPath buildSignalPath(const SignalPathInputs& inputs) {
    if (!inputs.track) {
        return {};
    }
    return {{fileSection(inputs), sourceSection(inputs), outputSection(inputs), processingSection(inputs)},
            summary(inputs)};
}

} // namespace lyrelle
