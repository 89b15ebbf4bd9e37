#pragma once

#include "Platform/OutputDeviceTable.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct spa_dict;
struct spa_pod;
struct pw_node_info;
struct pw_device_info;

namespace lyrelle {

class PipeWireConnection;

// Keeps an OutputDeviceTable in step with the PipeWire daemon: its sinks (properties, ports, rates),
// the devices behind them, and the "default" and "settings" metadata.
//
// Threading: every event arrives on the mirror's own loop thread ("lyrelle.audio.devices"), which
// edits the table under `tableLock` and never blocks otherwise. `changed` runs on that thread, with
// no lock of ours held, when the listed sinks change (a new one once its facts have arrived) or the
// default sink changes. The constructor returns once the first picture is complete.
class PipeWireDeviceMirror {
public:
    // Nothing when no daemon answers.
    static std::unique_ptr<PipeWireDeviceMirror> start(OutputDeviceTable& table, std::mutex& tableLock,
                                                       std::function<void()> changed);
    ~PipeWireDeviceMirror();
    PipeWireDeviceMirror(const PipeWireDeviceMirror&) = delete;
    PipeWireDeviceMirror& operator=(const PipeWireDeviceMirror&) = delete;

private:
    struct Bound;
    struct Listeners;
    enum class Kind { sink, device, defaults, settings };

    PipeWireDeviceMirror(OutputDeviceTable& table, std::mutex& tableLock, std::function<void()> changed);
    void edit(const std::function<void(OutputDeviceTable&)>& change);
    void bind(std::uint32_t id, Kind kind, const char* type, std::uint32_t version);
    std::vector<std::uint32_t> listedIDs();
    void announceIfListChanges();

    static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void onGlobalRemove(void* data, std::uint32_t id);
    static void onDone(void* data, std::uint32_t id, int seq);
    static void onNodeInfo(void* data, const pw_node_info* info);
    static void onNodeParam(void* data, int seq, std::uint32_t id, std::uint32_t index, std::uint32_t next,
                            const spa_pod* param);
    static void onDeviceInfo(void* data, const pw_device_info* info);
    static int onProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                          const char* value);

    OutputDeviceTable& table_;
    std::mutex& tableLock_;
    const std::function<void()> changed_;
    std::unique_ptr<PipeWireConnection> connection_;
    std::unique_ptr<Listeners> listeners_;
    std::map<std::uint32_t, std::unique_ptr<Bound>> bound_;
    // The sinks listed when the list was last announced, and the round trip after which to look again.
    std::vector<std::uint32_t> announced_;
    int announceAfter_ = -1;
};

} // namespace lyrelle
