#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Base/SerialQueue.hpp"
#endif

#include "Model/AlbumTagUpdate.hpp"

#include <QObject>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace lyrelle {

class APIClient;
class AppModel;

// Where the album editors' saves and deletions run, for the life of the application: on a thread of
// their own, one at a time, each followed on success by one sync pass. They are not tied to an
// editor: one closed while its work runs lets the work finish.
//
// Threading: main thread only; `done` runs on the main thread, with the failure, or with none once
// the sync ended (not at all when the session closed meanwhile). Results that arrive once the
// service is gone are dropped. The destructor cancels the request in flight and joins the thread,
// so it must run before the application model goes.
class AlbumEditService : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(std::exception_ptr failure)>;

    struct Save {
        std::string albumID;
        // None when no tag changed.
        std::optional<AlbumTagUpdate> update;
        // The image file to send as the new cover.
        std::optional<std::filesystem::path> cover;
    };

    explicit AlbumEditService(AppModel& app);
    ~AlbumEditService() override;

    // The tag update, then the cover, then the sync; a refused update sends no cover.
    void save(Save save, Done done);
    void remove(std::string albumID, Done done);

private:
    void run(std::function<void(APIClient&, std::stop_token)> work, Done done);

    AppModel& app_;
    std::stop_source stopping_;
    // Last, so that its thread stops before the rest goes.
    SerialQueue queue_{"lyrelle.admin.albums"};
};

} // namespace lyrelle
