#pragma once

#include "Model/AppliedRuns.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace lyrelle {

class AppModel;

// How a library page loads, the same for every page: its reads go through a store bridge, its
// loader runs again as LibraryReloader says, each field takes the newest run that wrote it
// (AppliedRuns), and without a session the page keeps what it shows. The page keeps its own loads
// and rules.
//
// Threading: main thread only (with the page that owns it). Destroying it cancels the running run;
// the page's load is not called again.
class PageLoader {
public:
    using Run = LibraryReloader::Run;
    using Load = std::function<void(const Run& run)>;

    // `load` runs while a session is open, `withoutSession` (if any) otherwise.
    explicit PageLoader(Load load, Load withoutSession = {});
    ~PageLoader();
    PageLoader(const PageLoader&) = delete;
    PageLoader& operator=(const PageLoader&) = delete;

    // Tests choose when and in which order the loads' reads answer; before attach.
    void useBridge(std::unique_ptr<StoreBridge> bridge);
    // The page has its context: the reads go to the session's store (unless a bridge was given)
    // and the runs follow `app`.
    void attach(AppModel& app);

    // As LibraryReloader's; nothing runs before attach.
    void show(const QString& key);
    void hide();
    void setKey(const QString& key);

    // After attach.
    StoreBridge& bridge() { return *bridge_; }
    // True, and `run` becomes the field's newest, unless a newer run wrote `field` before.
    bool admit(std::string_view field, std::uint64_t run) { return applied_.admit(field, run); }

private:
    void runLoad(const Run& run) const;

    const Load load_;
    const Load withoutSession_;
    AppModel* app_ = nullptr;
    AppliedRuns applied_;
    std::unique_ptr<StoreBridge> bridge_;
    std::unique_ptr<LibraryReloader> reloader_;
};

} // namespace lyrelle
