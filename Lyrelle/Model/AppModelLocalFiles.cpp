// The application model's audio files opened from disk: they play without the library, from memory
// only.

#include "Audio/AudioFileMetadata.hpp"
#include "Audio/PlaybackController.hpp"
#include "Base/Executor.hpp"
#include "Model/AppModel.hpp"
#include "Model/ExternalArtwork.hpp"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <algorithm>
#include <unicode/coll.h>

namespace lyrelle {
namespace {

// The order of the file manager's listings: the user's locale, case ignored, runs of digits compared
// by their value. Made once; used on the main thread only.
const icu::Collator* fileNameCollator() {
    // A failure is remembered too: the null pointer is kept for the rest of the run and
    // fileNameOrder falls back to Qt's comparison.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale(QLocale().name().toLatin1().constData()), status));
        if (U_FAILURE(status)) {
            return std::unique_ptr<icu::Collator>();
        }
        // Secondary strength still tells accents apart but not case: "e" and "é" differ, "a" and
        // "A" are equal.
        made->setStrength(icu::Collator::SECONDARY);
        // With this, "2.flac" comes before "10.flac"; compared digit by digit, it would come
        // after.
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

// Both types hold UTF-16, so the text is copied without a conversion.
icu::UnicodeString unicode(const QString& text) {
    return {reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size())};
}

// Reads the header only: decoding waits until the picture is shown.
bool isImage(const std::string& data) {
    // The array refers to the bytes of data without copying them, so it must not outlive data;
    // here it ends with the function.
    QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

// Takes the part after the last dot: "Live.2.FLAC" gives "flac", a name without a dot gives an
// empty text.
QString lowerCasedExtension(const QUrl& url) {
    return QFileInfo(url.fileName()).suffix().toLower();
}

} // namespace

// Entries are in lower case and without the dot, the form lowerCasedExtension returns; any other
// form would never match.
const QSet<QString>& AppModel::openableAudioExtensions() {
    static const QSet<QString> extensions{
        QStringLiteral("flac"), QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("mp4"),
        QStringLiteral("wav"),  QStringLiteral("wave"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("aifc"), QStringLiteral("aac"),  QStringLiteral("caf"),
    };
    return extensions;
}

// Looks at the file name alone, not the folder. Equal names give false both ways, as sorting
// requires, and the stable sort in openFiles then keeps them in the order they came.
bool AppModel::fileNameOrder(const QUrl& a, const QUrl& b) {
    const icu::Collator* collator = fileNameCollator();
    if (!collator) {
        return QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive) < 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    return collator->compare(unicode(a.fileName()), unicode(b.fileName()), status) == UCOL_LESS;
}

// Reads the file from disk, so openFiles calls it on a worker. Returns nothing when the metadata
// cannot be read.
std::optional<AppModel::ExternalFile> AppModel::makeExternalTrack(const QUrl& url) {
    const QString path = url.toLocalFile();
    const auto metadata = AudioFileMetadata::read(path.toStdString());
    if (!metadata) {
        return std::nullopt;
    }
    const QString extension = lowerCasedExtension(url);
    ExternalFile file;
    Track& track = file.track;
    // Derived from the path, so the same file gets the same id each time it is opened.
    // playOpenedFiles also files the artwork under it.
    track.id = "file:" + path.toStdString();
    // Without a title tag the name up to the last dot serves: "01. Intro.flac" becomes "01.
    // Intro".
    track.title =
        metadata->title.empty() ? QFileInfo(path).completeBaseName().toStdString() : metadata->title;
    track.discNo = 1;
    track.durationMs = metadata->durationMs;
    // An m4a file gets codec "aac" and container "m4a"; for other files the extension serves as
    // both.
    track.codec = extension == QStringLiteral("m4a") ? "aac" : extension.toStdString();
    track.container = extension.toStdString();
    track.artistName = metadata->artist;
    track.albumTitle = metadata->album;
    track.albumArtistName = metadata->artist;
    // Holds a plain path despite its name; installPlaceholderResolvers checks it as a file system
    // path.
    track.externalFileURL = path.toStdString();
    // Of several pictures the file's last one in a format Qt reads wins.
    for (auto picture = metadata->pictures.rbegin(); picture != metadata->pictures.rend(); ++picture) {
        if (isImage(*picture)) {
            file.artwork = QByteArray::fromStdString(*picture);
            break;
        }
    }
    return file;
}

void AppModel::openFiles(const QList<QUrl>& urls) {
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && openableAudioExtensions().contains(lowerCasedExtension(url))) {
            kept.append(url);
        }
    }
    // Sorted before the work is posted, because the collator belongs to the main thread.
    std::stable_sort(kept.begin(), kept.end(), fileNameOrder);
    if (kept.isEmpty()) {
        return;
    }
    work_->post([this, kept, stop = stopping_.get_token()] {
        std::vector<ExternalFile> files;
        QStringList unreadable;
        for (const QUrl& url : kept) {
            // Stopping drops the whole batch: nothing is posted, so files already read do not
            // play.
            if (stop.stop_requested()) {
                return;
            }
            if (auto file = makeExternalTrack(url)) {
                files.push_back(std::move(*file));
            } else {
                unreadable.append(url.fileName());
            }
        }
        // Posted once, after the last file is read, so the files arrive as a single queue in
        // sorted order.
        postToMain(this, [files = std::move(files), unreadable](AppModel& model) {
            model.playOpenedFiles(files, unreadable);
        });
    });
}

// Each unreadable file gets its own message, and the readable ones play regardless.
void AppModel::playOpenedFiles(const std::vector<ExternalFile>& files, const QStringList& unreadable) {
    for (const QString& name : unreadable) {
        toast(QStringLiteral("Fichier audio illisible : ") + name, true);
    }
    if (files.empty()) {
        return;
    }
    std::vector<Track> tracks;
    tracks.reserve(files.size());
    for (const ExternalFile& file : files) {
        if (!file.artwork.isEmpty()) {
            // Stored before playback starts, so that the picture is there when the track is first
            // shown.
            externalArtwork_->set(file.track.id, file.artwork);
        }
        tracks.push_back(file.track);
    }
    playback_->play(tracks, 0, std::nullopt);
}

} // namespace lyrelle
