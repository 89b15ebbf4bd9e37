/*
 * Pins down the exact French texts that buildSignalPath() derives from a plain set of inputs, with
 * no window or player involved. The tests start from the inputs of localFLAC(), change the fields
 * they are about, build the path again and compare sections, single rows or the summary. rowsOf()
 * and value() turn the ordered list of sections into lookups by title and label. Whole-section
 * comparisons also prove that no extra row appears and that the rows keep their order, while
 * value() looks at one row and ignores the rest.
 */
#include "Views/NowPlaying/SignalPath.hpp"
#include "Views/Shell/CommandRules.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace lyrelle {
namespace {

using Rows = std::vector<SignalPathRow>;

const QString losslessSentence = QStringLiteral("Décodage sans perte du fichier original.");
const QString lossySentence = QStringLiteral("Décodage d’un format compressé avec perte.");
const QString directSentence = QStringLiteral("Mode direct : ni égaliseur, ni normalisation, ni fondu.");
const QString sameRateSentence =
    QStringLiteral("Pas de conversion de fréquence entre le fichier et le périphérique.");
const QString convertedSentence = QStringLiteral(
    "La fréquence est convertie par PipeWire pour correspondre au périphérique (activez « Adapter la "
    "fréquence "
    "du périphérique » dans les réglages audio pour l’éviter quand le périphérique le permet).");
// Closes the summary whatever sentences come before it, on matching, converted and direct-mode
// paths alike.
const QString lastSentence = QStringLiteral(
    "Le mixage se fait en virgule flottante 32 bits ; le volume de l’app à 100 % n’atténue rien. Ce que le "
    "périphérique reçoit ensuite dépend de Linux et du matériel : l’app ne peut pas le vérifier et n’annonce "
    "donc pas de lecture « bit-perfect ».");

// A 16-bit FLAC of 44.1 kHz downloaded under the home folder, decoded, on a 44.1 kHz USB device, with
// the equaliser, normalisation and a 4.7 s crossfade on, at 80.7 % volume.
SignalPathInputs localFLAC() {
    // The figures tell the rounding rules apart: 912'500 b/s shows as 913 kb/s and 0.807 as 81 %,
    // both to the nearest, while the 4.7 s crossfade is cut down to 4 s. The tests work on copies,
    // but a change to a value here shifts the expected rows of many of them.
    return {
        .track = Track{.id = "t1",
                       .codec = "flac",
                       .container = "flac",
                       .sampleRate = 44100,
                       .bitDepth = 16,
                       .bitrate = 912'500,
                       .sizeBytes = 31'400'000},
        .info =
            DecoderInfo{
                .sampleRate = 44100, .channels = 2, .bitDepth = 16, .lengthFrames = 0, .formatID = "flac"},
        .sourceKind = SourceKind::local,
        .outputSampleRate = 44100,
        .engine = EngineSettings{.eqEnabled = true, .crossfade = 4.7},
        .normalize = true,
        .volume = 0.807,
        .device = OutputDevice{.uid = "usb",
                               .name = "DAC USB",
                               .sampleRate = 44100,
                               .availableSampleRates = {},
                               .transport = "USB"},
        .localFile = "/home/alice/Musique/Ann/01 Aube.flac",
        .home = "/home/alice"};
}

// Keyed by title, so the order of the sections is lost and a repeated title would keep its last
// rows. The order inside a section survives, as the rows are copied as a whole.
std::map<QString, Rows> rowsOf(const SignalPath& path) {
    std::map<QString, Rows> sections;
    for (const SignalPathSection& section : path.sections) {
        sections[section.title] = section.rows;
    }
    return sections;
}

// The value of the row `label` in `section`; "(none)" without such a row.
QString value(const SignalPath& path, const QString& section, const QString& label) {
    const std::map<QString, Rows> sections = rowsOf(path);
    const auto found = sections.find(section);
    // Both branches of the conditional give a temporary copy of the rows, which the range-for
    // keeps alive for the whole loop. An unknown section gives an empty list and falls through to
    // "(none)", so a missing section and a missing row look the same to the caller.
    for (const SignalPathRow& row : found == sections.end() ? Rows{} : found->second) {
        if (row.label == label) {
            return row.value;
        }
    }
    return QStringLiteral("(none)");
}

TEST(SignalPathTest, ALocalFLACOnAMatchingDevice) {
    const SignalPath path = buildSignalPath(localFLAC());
    std::vector<QString> titles;
    for (const SignalPathSection& section : path.sections) {
        titles.push_back(section.title);
    }
    // The order of the sections is checked on the list itself, since the map from rowsOf() sorts
    // by title.
    EXPECT_EQ(titles, (std::vector<QString>{"Fichier", "Source", "Sortie", "Traitement"}));
    // Not const, because operator[] inserts an empty entry for an absent title. A missing section
    // would therefore fail the comparison with an empty list instead of throwing.
    auto sections = rowsOf(path);
    EXPECT_EQ(sections["Fichier"], (Rows{{"Format", "FLAC"},
                                         {"Fréquence d’échantillonnage", "44,1 kHz"},
                                         {"Profondeur", "16 bits"},
                                         {"Canaux", "Stéréo"},
                                         {"Débit", "913 kb/s"}, // 912.5 rounds half away from zero
                                         {"Taille", "31,4\u00a0Mo"}}));
    EXPECT_EQ(sections["Source"], (Rows{{"Provenance", "Fichier téléchargé sur cet ordinateur"},
                                        {"Emplacement", "~/Musique/Ann/01 Aube.flac"}}));
    EXPECT_EQ(sections["Sortie"], (Rows{{"Périphérique", "DAC USB"},
                                        {"Connexion", "USB"},
                                        {"Fréquence du périphérique", "44,1 kHz"},
                                        {"Conversion de fréquence", "aucune"}}));
    EXPECT_EQ(sections["Traitement"], (Rows{{"Égaliseur", "activé"},
                                            {"Normalisation du volume", "activée"},
                                            {"Fondu enchaîné", "4 s"},
                                            {"Volume de l’app", "81 %"}}));
    EXPECT_EQ(path.summary, losslessSentence + " " + sameRateSentence + " " + lastSentence);
}

TEST(SignalPathTest, NothingPlayingHasNoSection) {
    SignalPathInputs inputs = localFLAC();
    inputs.track.reset();
    // Clearing the track alone is enough: the decoder info, device and settings are still filled
    // in, yet the result equals a default path with no sections and no summary.
    EXPECT_EQ(buildSignalPath(inputs), SignalPath{});
}

TEST(SignalPathTest, BeforeTheDecoderOpensTheTrackTheCatalogueRateShowsAndNoSummary) {
    SignalPathInputs inputs = localFLAC();
    // Without decoder info the depth and channel rows go, even though the catalogue track still
    // has its 16-bit depth. The rate stays because it falls back to the track's own 44100.
    inputs.info.reset();
    const SignalPath path = buildSignalPath(inputs);
    EXPECT_EQ(rowsOf(path)["Fichier"], (Rows{{"Format", "FLAC"},
                                             {"Fréquence d’échantillonnage", "44,1 kHz"},
                                             {"Débit", "913 kb/s"},
                                             {"Taille", "31,4\u00a0Mo"}}));
    EXPECT_EQ(value(path, "Sortie", "Conversion de fréquence"), "(none)");
    EXPECT_EQ(path.summary, "");

    // Neither a catalogue rate, a bitrate nor a size: the format alone.
    inputs.track->sampleRate.reset();
    // Zero stands for unknown here, so the row is left out instead of showing "0 kb/s"; the size
    // below follows the same rule. These changes add to the missing decoder info above.
    inputs.track->bitrate = 0;
    inputs.track->sizeBytes = 0;
    EXPECT_EQ(rowsOf(buildSignalPath(inputs))["Fichier"], (Rows{{"Format", "FLAC"}}));
}

TEST(SignalPathTest, AStreamedRenditionOfAVorbisTrack) {
    SignalPathInputs inputs = localFLAC();
    inputs.track->codec = "vorbis";
    inputs.track->container = "ogg";
    // The decoder reports AAC while the catalogue says Vorbis: the track names the original format
    // and the decoder names the rendition. The absent bit depth gives the "sans objet" text,
    // unlike absent decoder info, which drops the row.
    inputs.info = DecoderInfo{
        .sampleRate = 48000, .channels = 2, .bitDepth = std::nullopt, .lengthFrames = 0, .formatID = "aac"};
    inputs.sourceKind = SourceKind::stream;
    inputs.isRendition = true;
    // The received share is cut down, not rounded: 0.4299 is 42.99 % and shows as "42 %", where
    // the nearest whole percent would be 43. The volume row, by contrast, rounds to the nearest.
    inputs.bufferedFraction = 0.4299;
    inputs.outputSampleRate = 48000;
    inputs.localFile.reset();
    const SignalPath path = buildSignalPath(inputs);
    EXPECT_EQ(value(path, "Fichier", "Format"), "Vorbis (lu via un rendu AAC du cluster)");
    EXPECT_EQ(value(path, "Fichier", "Profondeur"), "sans objet (codec avec perte)");
    EXPECT_EQ(rowsOf(path)["Source"],
              (Rows{{"Provenance", "Cluster Quenbay (lecture en continu)"}, {"Reçu", "42 %"}}));
    EXPECT_TRUE(path.summary.startsWith(lossySentence)) << path.summary.toStdString();

    // A rendition of a lossless original is still lossy decoding.
    inputs.track->codec = inputs.track->container = "flac";
    EXPECT_TRUE(buildSignalPath(inputs).summary.startsWith(lossySentence));
}

TEST(SignalPathTest, ProvenanceByWhereTheBytesComeFrom) {
    struct Case {
        std::optional<SourceKind> kind;
        QString provenance;
    } const cases[] = {
        {SourceKind::local, "Fichier téléchargé sur cet ordinateur"},
        {SourceKind::cache, "Copie complète en cache sur cet ordinateur"},
        {SourceKind::stream, "Cluster Quenbay (lecture en continu)"},
        {SourceKind::file, "Fichier ouvert depuis le disque"},
        {std::nullopt, "—"},
    };
    for (const Case& c : cases) {
        SignalPathInputs inputs = localFLAC();
        inputs.sourceKind = c.kind;
        inputs.localFile.reset();
        const SignalPath path = buildSignalPath(inputs);
        EXPECT_EQ(value(path, "Source", "Provenance"), c.provenance);
        // Only a stream counts what it received.
        EXPECT_EQ(value(path, "Source", "Reçu") == "(none)", c.kind != SourceKind::stream)
            << c.provenance.toStdString();
    }
}

TEST(SignalPathTest, AnOpenedFileOnTheSystemOutput) {
    SignalPathInputs inputs = localFLAC();
    // A fresh Track replaces the catalogue one, so its rate, bitrate and size are left at their
    // defaults. The 44,1 kHz below can thus come from the decoder alone, and the bitrate and size
    // rows are gone.
    inputs.track = Track{.id = "/tmp/Chanson.mp3", .codec = "mp3", .container = "mp3"};
    inputs.info = DecoderInfo{
        .sampleRate = 44100, .channels = 1, .bitDepth = std::nullopt, .lengthFrames = 0, .formatID = ".mp3"};
    inputs.sourceKind = SourceKind::file;
    inputs.localFile.reset();
    inputs.device.reset();
    // An output rate of 0 means not known yet. It shows as a dash and must not be compared with
    // the file's 44100, which would announce a false conversion.
    inputs.outputSampleRate = 0;
    const SignalPath path = buildSignalPath(inputs);
    EXPECT_EQ(rowsOf(path)["Fichier"], (Rows{{"Format", "MP3"},
                                             {"Fréquence d’échantillonnage", "44,1 kHz"},
                                             {"Profondeur", "sans objet (codec avec perte)"},
                                             {"Canaux", "Mono"}}));
    EXPECT_EQ(rowsOf(path)["Source"], (Rows{{"Provenance", "Fichier ouvert depuis le disque"}}));
    // No device, its rate not read yet: no conversion row and no summary.
    EXPECT_EQ(rowsOf(path)["Sortie"],
              (Rows{{"Périphérique", "Sortie du système"}, {"Fréquence du périphérique", "—"}}));
    EXPECT_EQ(path.summary, "");
}

TEST(SignalPathTest, ACachedFileOnADeviceWithoutATransportLabel) {
    SignalPathInputs inputs = localFLAC();
    inputs.sourceKind = SourceKind::cache;
    inputs.localFile.reset();
    // An empty transport drops the Connexion row, where an absent device gives no such row either
    // but changes the device's name to "Sortie du système".
    inputs.device->transport.clear();
    const SignalPath path = buildSignalPath(inputs);
    EXPECT_EQ(rowsOf(path)["Source"], (Rows{{"Provenance", "Copie complète en cache sur cet ordinateur"}}));
    EXPECT_EQ(value(path, "Sortie", "Connexion"), "(none)");
}

// The volume keys move the stored volume by 0.06, so it is rarely a whole percent in binary: it shows
// as the nearest one.
TEST(SignalPathTest, TheAppVolumeShowsAsTheNearestWholePercent) {
    SignalPathInputs inputs = localFLAC();
    double volume = 0.8;
    // `percent` is the exact value expected while `volume` gathers binary error step by step. It
    // runs 80, 74, 68 and so on down to 2, then max(0, -4) makes it 0, which also requires
    // volumeStep() to stop at zero.
    for (int percent = 80; percent >= 0; percent = std::max(0, percent - 6)) {
        inputs.volume = volume;
        EXPECT_EQ(value(buildSignalPath(inputs), "Traitement", "Volume de l’app"),
                  QString::number(percent) + " %")
            << volume;
        // The loop condition cannot end the loop, since max() keeps `percent` at 0 or above; this
        // break does, once the zero volume has been checked.
        if (percent == 0) {
            break;
        }
        volume = CommandRules::volumeStep(volume, false);
    }
    // 0.49999997 is 49.999997 %, which would show as 49 if it were cut down. 0.4 % rounds to 0,
    // and 1.5 is held to 100 %. The first element spells out std::pair because the bare braces
    // after it give the compiler no type to deduce.
    for (const auto& [stored, shown] :
         {std::pair{0.5F, "50 %"}, {0.49999997F, "50 %"}, {0.004F, "0 %"}, {1.5F, "100 %"}}) {
        inputs.volume = stored;
        EXPECT_EQ(value(buildSignalPath(inputs), "Traitement", "Volume de l’app"), shown) << stored;
    }
}

TEST(SignalPathTest, DirectModeTurnsEveryProcessingOff) {
    SignalPathInputs inputs = localFLAC();
    // The equaliser, normalisation and 4.7 s crossfade stay switched on in the inputs, so the rows
    // below show direct mode overriding them. The volume is not part of that override and keeps
    // its 81 %.
    inputs.engine.directMode = true;
    const SignalPath path = buildSignalPath(inputs);
    EXPECT_EQ(rowsOf(path)["Traitement"], (Rows{{"Égaliseur", "désactivé"},
                                                {"Normalisation du volume", "désactivée"},
                                                {"Fondu enchaîné", "aucun (enchaînement sans blanc)"},
                                                {"Volume de l’app", "81 %"}}));
    // The direct-mode sentence goes between the decoding sentence and the one about the rate.
    EXPECT_EQ(path.summary,
              losslessSentence + " " + directSentence + " " + sameRateSentence + " " + lastSentence);

    // Off without direct mode too: switched off, or no crossfade.
    inputs = localFLAC();
    // The same rows as above from the opposite cause. Starting again from localFLAC() matters, as
    // `inputs` still had direct mode on.
    inputs.engine = EngineSettings{.eqEnabled = false, .crossfade = 0};
    inputs.normalize = false;
    inputs.volume = 1;
    EXPECT_EQ(rowsOf(buildSignalPath(inputs))["Traitement"],
              (Rows{{"Égaliseur", "désactivé"},
                    {"Normalisation du volume", "désactivée"},
                    {"Fondu enchaîné", "aucun (enchaînement sans blanc)"},
                    {"Volume de l’app", "100 %"}}));
}

TEST(SignalPathTest, AResampledOutputNamesBothRatesAndPipeWire) {
    SignalPathInputs inputs = localFLAC();
    // The device's own sampleRate stays at 44100, so the 48 kHz shown below proves that both the
    // rate row and the conversion row go by outputSampleRate.
    inputs.outputSampleRate = 48000;
    const SignalPath path = buildSignalPath(inputs);
    EXPECT_EQ(value(path, "Sortie", "Fréquence du périphérique"), "48 kHz");
    EXPECT_EQ(value(path, "Sortie", "Conversion de fréquence"), "44,1 kHz → 48 kHz");
    EXPECT_EQ(path.summary, losslessSentence + " " + convertedSentence + " " + lastSentence);
}

TEST(SignalPathTest, SixChannelsAreCounted) {
    SignalPathInputs inputs = localFLAC();
    // Changes the decoder info alone: the track still says 16 bits, so "24 bits" shows that the
    // decoder's depth wins once it is there.
    inputs.info->channels = 6;
    inputs.info->bitDepth = 24;
    EXPECT_EQ(value(buildSignalPath(inputs), "Fichier", "Canaux"), "6 canaux");
    EXPECT_EQ(value(buildSignalPath(inputs), "Fichier", "Profondeur"), "24 bits");
}

TEST(SignalPathTest, OnlyALeadingHomeFolderIsWrittenAsTilde) {
    // The home folder is /home/alice in these cases. A bare prefix test would turn /home/alicette
    // into "~tte", so the match has to end at a path separator.
    struct Case {
        const char* file;
        const char* shown;
    } const cases[] = {
        {"/home/alice/Musique/a.flac", "~/Musique/a.flac"},
        {"/home/alicette/Musique/a.flac",
         "/home/alicette/Musique/a.flac"},                    // a longer name, not the home folder
        {"/srv/home/alice/a.flac", "/srv/home/alice/a.flac"}, // not leading
    };
    for (const Case& c : cases) {
        SignalPathInputs inputs = localFLAC();
        inputs.localFile = c.file;
        EXPECT_EQ(value(buildSignalPath(inputs), "Source", "Emplacement"), c.shown);
    }
}

} // namespace
} // namespace lyrelle
