/*
 * Sends album edits and deletions to the server from a serial queue and reports each outcome on
 * the main thread. save and remove only wrap their requests in a callable; run executes it,
 * catches what it throws and posts back, where a success leads to a sync pass before the caller
 * hears of it.
 */
#include "Model/AlbumEditService.hpp"

#include "Admin/AdminAPI.hpp"
#include "Model/AppModel.hpp"
#include "Model/MainThread.hpp"

#include <utility>

namespace lyrelle {

AlbumEditService::AlbumEditService(AppModel& app) : app_(app) {}

AlbumEditService::~AlbumEditService() {
    // Must precede the end of queue_, whose join would otherwise wait for the whole request.
    stopping_.request_stop();
}

void AlbumEditService::save(Save save, Done done) {
    run(
        [save = std::move(save)](APIClient& api, std::stop_token stop) {
            const AdminAPI admin(api);
            if (save.update) {
                const AlbumTagUpdate& update = *save.update;
                admin.updateAlbum(save.albumID, update.title, update.artist, update.genre, update.year, stop);
            }
            if (save.cover) {
                admin.setAlbumArtwork(save.albumID, *save.cover, stop);
            }
        },
        std::move(done));
}

void AlbumEditService::remove(std::string albumID, Done done) {
    run([albumID = std::move(albumID)](APIClient& api,
                                       std::stop_token stop) { AdminAPI(api).deleteAlbum(albumID, stop); },
        std::move(done));
}

void AlbumEditService::run(std::function<void(APIClient&, std::stop_token)> work, Done done) {
    APIClient* api = app_.api();
    // Without a client nothing is queued and done is not called.
    if (!api) {
        return;
    }
    queue_.post([guard = QPointer(this), api, work = std::move(work), done = std::move(done),
                 stop = stopping_.get_token()]() mutable {
        std::exception_ptr failure;
        try {
            work(*api, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        postToMain(guard, [failure, done = std::move(done)](AlbumEditService& service) {
            if (failure) {
                done(failure);
            } else {
                // performSync calls back at once when no pass can run, so an edit still reports
                // success then.
                service.app_.performSync(false, [done] { done(nullptr); });
            }
        });
    });
}

} // namespace lyrelle
