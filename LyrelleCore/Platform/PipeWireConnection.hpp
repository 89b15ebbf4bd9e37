#pragma once

#include "Platform/OutputDeviceTable.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct spa_dict;

namespace lyrelle {

// A connection to the PipeWire daemon, served by its own thread loop.
//
// Threading: PipeWire objects made on the connection are used with the loop locked (LoopLock) or
// from the loop's own thread, where every event arrives. Owners stop the loop before destroying
// their objects, then destroy the connection.
class PipeWireConnection {
public:
    struct Global {
        std::string type;
        PropertyMap properties;
    };

    // Nothing when no daemon answers.
    static std::unique_ptr<PipeWireConnection> open(const char* threadName);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return core_; }

    // Waits, for a second at most, until the daemon has handled every request sent so far: events
    // those requests cause have then arrived. With the loop locked, off the loop's thread.
    bool roundTrip();
    // The registry's entry for an object, if it exists. With the loop locked, off the loop's thread.
    std::optional<Global> global(std::uint32_t id);
    // Stops the loop's thread; then the owner may destroy its objects from its own thread.
    void stop();

private:
    PipeWireConnection() = default;
    static void onDone(void* data, std::uint32_t id, int seq);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    struct CoreListener;
    std::unique_ptr<CoreListener> coreListener_;
    int lastDone_ = -1;
    bool running_ = false;
};

// Holds a thread loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pw_thread_loop* loop);
    ~LoopLock();
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};

// A PipeWire property dictionary as a map; empty for none.
PropertyMap propertiesOf(const spa_dict* dict);

} // namespace lyrelle
