#pragma once

#include "Admin/AdminAPI.hpp"
#include "Base/SerialQueue.hpp"
#include "Model/ImportFiles.hpp"

#include <QObject>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace lyrelle {

class AppModel;
class ImportBatch;

// Where the import panes' work runs, for the life of the application: the walks of dropped folders
// and the replace requests on one thread, the uploads one at a time on another. A batch that has
// work on its way is kept here, so that its uploads, its closing sync and its message go on after
// its pane is gone.
//
// Threading: main thread only; results come back to the main thread and are dropped once the
// service is gone. The destructor cancels the running upload and joins both threads, so it must run
// before the application model goes.
class ImportService : public QObject {
    Q_OBJECT

public:
    using Collect =
        std::function<std::vector<std::filesystem::path>(const std::vector<std::filesystem::path>&)>;
    struct Options {
        UploadOptions upload{};
        // Turns dropped paths into the files to send, in order; tests watch it.
        Collect collect = collectImportFiles;
    };

    explicit ImportService(AppModel& app);
    ImportService(AppModel& app, Options options);
    ~ImportService() override;

    // An empty, idle batch for a pane that is shown.
    std::shared_ptr<ImportBatch> newBatch();
    AppModel& app() const { return app_; }

private:
    friend class ImportBatch;

    // Keeps `batch` while it has work on its way; `drop` lets it go once it has none.
    void keep(const std::shared_ptr<ImportBatch>& batch);
    void drop(std::uint64_t batchID);
    ImportBatch* batch(std::uint64_t batchID) const;

    void collect(std::uint64_t batchID, std::vector<std::filesystem::path> roots);
    void upload(std::uint64_t batchID, std::uint64_t jobID, std::filesystem::path file);
    void replace(std::uint64_t batchID, std::uint64_t jobID, std::string uploadID);

    AppModel& app_;
    const Options options_;
    std::uint64_t lastBatchID_ = 0;
    std::map<std::uint64_t, std::shared_ptr<ImportBatch>> busy_;
    std::stop_source stopping_;
    // Last, so that their threads stop before the rest goes.
    SerialQueue walker_{"lyrelle.import.walk"};
    SerialQueue sender_{"lyrelle.import.send"};
};

} // namespace lyrelle
