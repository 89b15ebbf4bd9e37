#pragma once

#include <functional>

namespace lyrelle {

// Watches whether the machine has a usable network path.
//
// Threading: start and stop are called by the owner, never concurrently with each other. The handler
// runs on the monitor's own thread, first with the path as it is when watching begins, then after
// every change; it must not call start or stop. When stop returns, the handler runs no more.
class PathMonitor {
public:
    using Handler = std::function<void(bool satisfied)>;

    virtual ~PathMonitor() = default;

    // Begins watching; a monitor already watching is stopped first.
    virtual void start(Handler handler) = 0;
    // Ends watching; does nothing when not watching.
    virtual void stop() = 0;
};

} // namespace lyrelle
