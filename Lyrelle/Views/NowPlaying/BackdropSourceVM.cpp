/*
 * Turns an artwork id or an external key into the address of a blurred backdrop. The setters and
 * attach() lead to reload(), which picks one key and either shows the cached backdrop or starts a
 * run. The run takes its artwork source on the main thread, makes the backdrop on a worker, stores
 * it in the shared cache, and posts back to show().
 */
#include "Views/NowPlaying/BackdropSourceVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/ExternalArtwork.hpp"
#include "Model/MainThread.hpp"
#include "Views/Artwork/ArtworkDecoder.hpp"
#include "Views/Artwork/ArtworkFiles.hpp"
#include "Views/Artwork/ArtworkItem.hpp"
#include "Views/Artwork/ArtworkSizing.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/NowPlaying/BackdropCache.hpp"
#include "Views/NowPlaying/BackdropImage.hpp"

#include <QThreadPool>
#include <QUrl>

namespace lyrelle {

namespace {

// The artwork file the panel's backdrop is made from: the size class of its 900-point cover.
const int coverPixels = ArtworkSizing::pixelSize(900);

} // namespace

BackdropSourceVM::BackdropSourceVM(QObject* parent) : ViewModel(parent) {}

void BackdropSourceVM::attach(AppContext& /*context*/) {
    reload();
}

void BackdropSourceVM::setArtworkID(const QString& artworkID) {
    if (artworkID == artworkID_) {
        return;
    }
    artworkID_ = artworkID;
    emit artworkIDChanged();
    reload();
}

void BackdropSourceVM::setExternalKey(const QString& key) {
    if (key == externalKey_) {
        return;
    }
    externalKey_ = key;
    emit externalKeyChanged();
    reload();
}

void BackdropSourceVM::reload() {
    // Properties may be set before the context arrives; attach() then reloads with the values they
    // hold.
    if (!context_) {
        return;
    }
    // An external key wins over an artwork id. The prefix keeps equal ids apart: track "7" gives
    // "file:7", artwork "7" stays "7".
    const QString key = !externalKey_.isEmpty() ? QStringLiteral("file:") + externalKey_ : artworkID_;
    if (key.isEmpty()) {
        // Cancelled first, so that a backdrop still being made cannot appear later over the empty
        // state.
        task_.cancel();
        show({});
        return;
    }
    if (!BackdropCache::shared().image(key).isNull()) {
        task_.cancel();
        show(key);
        return;
    }
    task_.start(key, [&](const KeyedTask::Run& run) {
        // What is shown stays until the new cover's backdrop is made, so that the change cross-fades.
        auto external = externalKey_.isEmpty() ? nullptr : context_->app()->externalArtwork();
        auto files = externalKey_.isEmpty() && !artworkID_.isEmpty() ? context_->artworkFiles() : nullptr;
        if (!external && !files) {
            show({});
            return;
        }
        // The worker gets its own copies and does not read this object's fields. The generation is
        // read before the making starts, so a clear() from here on makes insert() refuse the
        // result.
        ArtworkItem::workers().start([guard = QPointer<BackdropSourceVM>(this), stop = run.stop, key,
                                      generation = BackdropCache::shared().generation(),
                                      external = std::move(external), files = std::move(files),
                                      trackID = externalKey_.toStdString(), id = artworkID_.toStdString()] {
            // Stays null when no picture is found; the backdrop is then null too, insert() refuses
            // it and an empty key is posted, which clears the source.
            QImage picture;
            if (external) {
                picture = external->image(trackID);
            } else if (const auto file = files->imageURL(id, coverPixels); file && !stop.stop_requested()) {
                picture = decodeArtwork(*file, backdropSide);
            }
            // Not kept, nor shown, when the session it was made for closed meanwhile.
            const bool kept = BackdropCache::shared().insert(key, makeBackdrop(picture), generation);
            postToMain(guard, [stop, key = kept ? key : QString()](BackdropSourceVM& source) {
                if (!stop.stop_requested()) {
                    source.show(key);
                }
            });
        });
    });
}

void BackdropSourceVM::show(const QString& key) {
    const QString source =
        key.isEmpty() ? QString()
                      : QStringLiteral("image://backdrop/") + QString::fromUtf8(QUrl::toPercentEncoding(key));
    if (source != source_) {
        source_ = source;
        emit sourceChanged();
    }
}

} // namespace lyrelle
