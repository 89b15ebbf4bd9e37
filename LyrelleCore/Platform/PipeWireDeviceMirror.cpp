/*
 * Keeps an OutputDeviceTable in step with the PipeWire daemon and reports when the list of sinks
 * or the default changes. Registry events lead to binding sinks, devices and two metadata objects,
 * whose own events then fill in the table. Callbacks run on the connection's loop thread, and
 * table access goes through edit, which takes the lock shared with the table's other users. A
 * changed list is reported only after a further sync with the daemon, while a changed default is
 * reported at once.
 */
#include "Platform/PipeWireDeviceMirror.hpp"

#include "Platform/PipeWireConnection.hpp"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/format.h>
#include <spa/pod/iter.h>
#include <string_view>

namespace lyrelle {
namespace {

// Globals first, then the facts of the objects bound on seeing them, then the formats those facts
// lead us to ask for.
constexpr int startRoundTrips = 3;

// Duplex nodes count as well, since they play sound besides capturing it.
bool isSinkClass(const PropertyMap& properties) {
    const auto mediaClass = properties.find("media.class");
    return mediaClass != properties.end() &&
           (mediaClass->second == "Audio/Sink" || mediaClass->second == "Audio/Duplex");
}

// The sample rates a format object allows: one value, a range, or a list.
std::vector<RateRange> rateRangesOf(const spa_pod* param) {
    if (param == nullptr || !spa_pod_is_object(param)) {
        return {};
    }
    const spa_pod_prop* prop = spa_pod_find_prop(param, nullptr, SPA_FORMAT_AUDIO_rate);
    if (prop == nullptr) {
        return {};
    }
    std::uint32_t count = 0;
    std::uint32_t choice = SPA_CHOICE_None;
    // This unwraps a choice into its values; a plain value comes back as a count of one with no
    // choice.
    const spa_pod* values = spa_pod_get_values(&prop->value, &count, &choice);
    // The type and size are checked before the body is read as 32-bit integers.
    if (values->type != SPA_TYPE_Int || values->size != sizeof(std::int32_t) || count == 0) {
        return {};
    }
    const auto* rates = static_cast<const std::int32_t*>(SPA_POD_BODY_CONST(values));
    const auto single = [](std::int32_t rate) { return RateRange{double(rate), double(rate)}; };
    switch (choice) {
    case SPA_CHOICE_None:
        return {single(rates[0])};
    case SPA_CHOICE_Range:
    case SPA_CHOICE_Step:
        // The values are the default, the minimum and the maximum, so 48000, 44100, 192000 gives
        // one range from 44100 to 192000. The step size that follows in a stepped choice is not
        // used. With fewer than three values, only the default is taken.
        return count >= 3 ? std::vector<RateRange>{{double(rates[1]), double(rates[2])}}
                          : std::vector<RateRange>{single(rates[0])};
    case SPA_CHOICE_Enum: {
        std::vector<RateRange> ranges;
        // For 48000, 44100, 48000, 96000 the loop starts at the second value and gives three
        // single rates. A lone value is kept, as there is no list after it.
        for (std::uint32_t i = count > 1 ? 1 : 0; i < count; ++i) {
            ranges.push_back(single(rates[i])); // the first value is the default, listed again
        }
        return ranges;
    }
    default:
        return {};
    }
}

// The first parameter lists the formats a node could use, the second holds the one it is using.
bool isFormatParam(std::uint32_t id) {
    return id == SPA_PARAM_EnumFormat || id == SPA_PARAM_Format;
}

} // namespace

// One server object we listen to. PipeWire holds its address as the callback data, so it lives on
// the heap and cannot be copied. Destroying it detaches the listener before the proxy goes.
struct PipeWireDeviceMirror::Bound {
    Bound(PipeWireDeviceMirror& mirror, std::uint32_t id, Kind kind) : mirror(mirror), id(id), kind(kind) {}
    ~Bound() {
        // A hook that was never attached has no links, and removing it would follow null pointers.
        // This is the case when binding failed.
        if (listener.link.next != nullptr) {
            spa_hook_remove(&listener);
        }
        if (proxy != nullptr) {
            pw_proxy_destroy(proxy);
        }
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    PipeWireDeviceMirror& mirror;
    const std::uint32_t id;
    const Kind kind;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    // Per format parameter: its flags as last announced (they change with every new value), and the
    // enumeration whose answers count.
    std::map<std::uint32_t, std::uint32_t> paramFlags;
    // Maps a parameter to the sequence number of the latest request for it.
    std::map<std::uint32_t, int> enumeration;
};

// Holds the listeners that belong to the mirror as a whole. The registry hook needs no link test,
// because start attaches it as soon as the registry exists.
struct PipeWireDeviceMirror::Listeners {
    ~Listeners() {
        if (registry != nullptr) {
            spa_hook_remove(&registryHook);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        }
        if (coreHook.link.next != nullptr) {
            spa_hook_remove(&coreHook);
        }
    }
    pw_registry* registry = nullptr;
    spa_hook registryHook{};
    spa_hook coreHook{};
};

// The table and the lock are held by reference and must outlive the mirror. The callback runs on
// the loop's thread, without the table lock, so it may query the table under that lock.
PipeWireDeviceMirror::PipeWireDeviceMirror(OutputDeviceTable& table, std::mutex& tableLock,
                                           std::function<void()> changed)
    : table_(table), tableLock_(tableLock), changed_(std::move(changed)) {}

// Call it without holding the table lock: the round trips wait for callbacks that take that lock.
// The change callback can already run before this returns.
std::unique_ptr<PipeWireDeviceMirror>
PipeWireDeviceMirror::start(OutputDeviceTable& table, std::mutex& tableLock, std::function<void()> changed) {
    std::unique_ptr<PipeWireDeviceMirror> mirror(
        new PipeWireDeviceMirror(table, tableLock, std::move(changed)));
    mirror->connection_ = PipeWireConnection::open("lyrelle.audio.devices");
    if (!mirror->connection_) {
        return nullptr;
    }
    // PipeWire keeps a pointer to the event table, so it must outlast every hook. One static table
    // serves all mirrors, as the data pointer tells them apart.
    static const pw_core_events coreEvents = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.done = &PipeWireDeviceMirror::onDone;
        return events;
    }();
    static const pw_registry_events registryEvents = [] {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = &PipeWireDeviceMirror::onGlobal;
        events.global_remove = &PipeWireDeviceMirror::onGlobalRemove;
        return events;
    }();
    PipeWireConnection& connection = *mirror->connection_;
    // Declared after the mirror, so on the failure below it is released before the mirror's
    // destructor stops the loop.
    const LoopLock lock(connection.loop());
    mirror->listeners_ = std::make_unique<Listeners>();
    Listeners& listeners = *mirror->listeners_;
    // The connection has its own listener for done events on this core; this second one serves the
    // delayed announcements.
    pw_core_add_listener(connection.core(), &listeners.coreHook, &coreEvents, mirror.get());
    listeners.registry = pw_core_get_registry(connection.core(), PW_VERSION_REGISTRY, 0);
    if (listeners.registry == nullptr) {
        return nullptr;
    }
    pw_registry_add_listener(listeners.registry, &listeners.registryHook, &registryEvents, mirror.get());
    for (int step = 0; step < startRoundTrips; ++step) {
        // The result is not looked at: if the daemon is slow, the mirror starts with a less
        // complete table and later events fill it in.
        connection.roundTrip();
    }
    return mirror;
}

PipeWireDeviceMirror::~PipeWireDeviceMirror() {
    if (connection_) {
        // Stopping the thread first means no callback can meet a half-destroyed mirror, and lets
        // the proxies be destroyed from this thread. They go while the connection, whose core they
        // belong to, still exists.
        connection_->stop();
    }
    bound_.clear();
    listeners_.reset();
}

// The mutex is not recursive, so a change must not call edit or listedIDs again, nor the change
// callback.
void PipeWireDeviceMirror::edit(const std::function<void(OutputDeviceTable&)>& change) {
    const std::lock_guard lock(tableLock_);
    change(table_);
}

// Attaches the event table that suits the kind and keeps the result under the object's id. Both
// kinds of metadata share one table, and onProperty tells them apart by the stored kind.
void PipeWireDeviceMirror::bind(std::uint32_t id, Kind kind, const char* type, std::uint32_t version) {
    static const pw_node_events nodeEvents = [] {
        pw_node_events events{};
        events.version = PW_VERSION_NODE_EVENTS;
        events.info = &PipeWireDeviceMirror::onNodeInfo;
        events.param = &PipeWireDeviceMirror::onNodeParam;
        return events;
    }();
    static const pw_device_events deviceEvents = [] {
        pw_device_events events{};
        events.version = PW_VERSION_DEVICE_EVENTS;
        events.info = &PipeWireDeviceMirror::onDeviceInfo;
        return events;
    }();
    static const pw_metadata_events metadataEvents = [] {
        pw_metadata_events events{};
        events.version = PW_VERSION_METADATA_EVENTS;
        events.property = &PipeWireDeviceMirror::onProperty;
        return events;
    }();
    auto bound = std::make_unique<Bound>(*this, id, kind);
    bound->proxy = static_cast<pw_proxy*>(pw_registry_bind(listeners_->registry, id, type, version, 0));
    // The new object is dropped here with neither hook nor proxy, which its destructor allows for.
    if (bound->proxy == nullptr) {
        return;
    }
    switch (kind) {
    case Kind::sink:
        pw_node_add_listener(reinterpret_cast<pw_node*>(bound->proxy), &bound->listener, &nodeEvents,
                             bound.get());
        break;
    case Kind::device:
        pw_device_add_listener(reinterpret_cast<pw_device*>(bound->proxy), &bound->listener, &deviceEvents,
                               bound.get());
        break;
    case Kind::defaults:
    case Kind::settings:
        pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(bound->proxy), &bound->listener,
                                 &metadataEvents, bound.get());
        break;
    }
    // Moving the pointer leaves the object where it is, so the address given to the listener stays
    // good. An older entry under a reused id is destroyed, which detaches it.
    bound_.insert_or_assign(id, std::move(bound));
}

// Only sorts new objects by type and binds the useful ones. Nothing is announced from here; for a
// sink that waits until onNodeInfo has its ports.
void PipeWireDeviceMirror::onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type,
                                    std::uint32_t, const spa_dict* props) {
    auto& self = *static_cast<PipeWireDeviceMirror*>(data);
    const std::string_view kind = type;
    PropertyMap properties = propertiesOf(props);
    if (kind == PW_TYPE_INTERFACE_Node && isSinkClass(properties)) {
        // The node enters the table before it is bound because onNodeInfo and onNodeParam only
        // update entries that exist and ignore other ids.
        self.edit([&](OutputDeviceTable& table) {
            SinkNode node;
            node.id = id;
            node.properties = std::move(properties);
            table.putNode(std::move(node));
        });
        self.bind(id, Kind::sink, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE);
    } else if (kind == PW_TYPE_INTERFACE_Device) {
        self.bind(id, Kind::device, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE);
    } else if (kind == PW_TYPE_INTERFACE_Metadata) {
        const auto name = properties.find("metadata.name");
        // Other metadata objects hold nothing the table needs.
        if (name != properties.end() && (name->second == "default" || name->second == "settings")) {
            self.bind(id, name->second == "default" ? Kind::defaults : Kind::settings,
                      PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA);
        }
    }
}

void PipeWireDeviceMirror::onGlobalRemove(void* data, std::uint32_t id) {
    auto& self = *static_cast<PipeWireDeviceMirror*>(data);
    // The event gives an id but no type, so the id is removed from each place; where it is
    // unknown, nothing happens.
    self.bound_.erase(id);
    self.edit([&](OutputDeviceTable& table) {
        table.removeNode(id);
        table.removeDevice(id);
    });
    self.announceIfListChanges();
}

// The ids come in ascending order, so a plain comparison with the last announced list shows
// whether sinks came or went. Changes to a sink's name or rates do not count.
std::vector<std::uint32_t> PipeWireDeviceMirror::listedIDs() {
    std::vector<std::uint32_t> ids;
    edit([&](OutputDeviceTable& table) {
        for (const OutputDevice& device : table.outputDevices()) {
            ids.push_back(device.id);
        }
    });
    return ids;
}

void PipeWireDeviceMirror::announceIfListChanges() {
    // Announced after a round trip, once the facts asked for so far (formats) have arrived, so that
    // a listing in the callback shows the sink whole.
    if (listedIDs() != announced_) {
        // A newer sync replaces an older one, so a burst leads to one announcement. If syncs 9 and
        // 10 are sent for two new sinks, done 9 is ignored and done 10 reports both.
        announceAfter_ = pw_core_sync(connection_->core(), PW_ID_CORE, 0);
    }
}

void PipeWireDeviceMirror::onDone(void* data, std::uint32_t id, int seq) {
    auto& self = *static_cast<PipeWireDeviceMirror*>(data);
    // Round trips on the same core also end here, and their numbers are passed over.
    if (id != PW_ID_CORE || seq != self.announceAfter_) {
        return;
    }
    self.announceAfter_ = -1;
    // Listed afresh, because a sink may have come and gone since the sync was sent, leaving
    // nothing to report.
    std::vector<std::uint32_t> listed = self.listedIDs();
    if (listed != self.announced_) {
        // Recorded before the callback, so the stored list already matches what the callback will
        // see.
        self.announced_ = std::move(listed);
        self.changed_();
    }
}

// Works in three steps: find which format parameters have new flags, clear their old values in the
// table, then ask for the new ones. The table lock is held only for the middle step.
void PipeWireDeviceMirror::onNodeInfo(void* data, const pw_node_info* info) {
    auto& bound = *static_cast<Bound*>(data);
    PipeWireDeviceMirror& self = bound.mirror;
    std::vector<std::uint32_t> stale;
    if ((info->change_mask & PW_NODE_CHANGE_MASK_PARAMS) != 0) {
        for (std::uint32_t i = 0; i < info->n_params; ++i) {
            const spa_param_info& param = info->params[i];
            const auto known = bound.paramFlags.find(param.id);
            // Unchanged flags mean the value we hold is current, so it is not requested again.
            if (isFormatParam(param.id) &&
                (known == bound.paramFlags.end() || known->second != param.flags)) {
                bound.paramFlags[param.id] = param.flags;
                stale.push_back(param.id);
            }
        }
    }
    self.edit([&](OutputDeviceTable& table) {
        SinkNode* node = table.node(bound.id);
        if (node == nullptr) {
            return;
        }
        // The properties are replaced whole, and only when the mask says this event carries new
        // ones.
        if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0) {
            node->properties = propertiesOf(info->props);
        }
        node->inputPorts = info->n_input_ports;
        // onNodeParam appends ranges, so without this clearing the old ones would stay beside the
        // new. Until an answer comes, the sink has no format rate and makeDevice falls back on the
        // clock setting.
        for (const std::uint32_t id : stale) {
            if (id == SPA_PARAM_Format) {
                node->formatRate = 0;
            } else {
                node->rateRanges.clear();
            }
        }
    });
    for (const std::uint32_t id : stale) {
        // A parameter that cannot be read now is not asked for, and its cleared value stands.
        if ((bound.paramFlags[id] & SPA_PARAM_INFO_READ) != 0) {
            // The returned number comes back with each answer. These requests go out before the
            // sync that announceIfListChanges may send, so their answers arrive ahead of its done
            // event.
            bound.enumeration[id] =
                pw_node_enum_params(reinterpret_cast<pw_node*>(bound.proxy), 0, id, 0, UINT32_MAX, nullptr);
        }
    }
    self.announceIfListChanges(); // a sink is listed once it has ports
}

// Called once for each format in the answer. A sink with several formats gets the ranges of all of
// them, added one after another.
void PipeWireDeviceMirror::onNodeParam(void* data, int seq, std::uint32_t id, std::uint32_t, std::uint32_t,
                                       const spa_pod* param) {
    auto& bound = *static_cast<Bound*>(data);
    if (!isFormatParam(id) || bound.enumeration[id] != seq) {
        return; // an answer to an enumeration that a newer one replaced
    }
    const std::vector<RateRange> ranges = rateRangesOf(param);
    bound.mirror.edit([&](OutputDeviceTable& table) {
        SinkNode* node = table.node(bound.id);
        if (node == nullptr) {
            return;
        }
        if (id == SPA_PARAM_Format) {
            // A current format has one fixed rate, so 48000 arrives as a range from 48000 to 48000
            // and its minimum is the rate. Anything else counts as unknown.
            node->formatRate = ranges.size() == 1 ? ranges.front().minimum : 0;
        } else {
            node->rateRanges.insert(node->rateRanges.end(), ranges.begin(), ranges.end());
        }
    });
}

// Devices enter the table here, not when the registry shows them. Nothing is announced, since a
// device only affects a sink's label and not which sinks are listed.
void PipeWireDeviceMirror::onDeviceInfo(void* data, const pw_device_info* info) {
    auto& bound = *static_cast<Bound*>(data);
    if ((info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) != 0) {
        PropertyMap properties = propertiesOf(info->props);
        bound.mirror.edit(
            [&](OutputDeviceTable& table) { table.putDevice(bound.id, std::move(properties)); });
    }
}

int PipeWireDeviceMirror::onProperty(void* data, std::uint32_t subject, const char* key, const char*,
                                     const char* value) {
    auto& bound = *static_cast<Bound*>(data);
    PipeWireDeviceMirror& self = bound.mirror;
    // Both the default sink and the clock settings are stored under the core's id; entries about
    // other objects are skipped.
    if (subject != PW_ID_CORE) {
        return 0;
    }
    // No key clears every entry; no value clears that key.
    const std::optional<std::string> text =
        key != nullptr && value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    if (bound.kind == Kind::settings) {
        self.edit([&](OutputDeviceTable& table) {
            for (const char* name : {"clock.rate", "clock.allowed-rates"}) {
                // With a null key both settings are cleared, as the text is then empty; otherwise
                // just the one named is set.
                if (key == nullptr || std::string_view(key) == name) {
                    table.setSetting(name, text);
                }
            }
        });
    } else if (key == nullptr || std::string_view(key) == "default.audio.sink") {
        bool defaultChanged = false;
        self.edit([&](OutputDeviceTable& table) {
            // The value is JSON that holds the sink's name; text that cannot be read that way
            // leaves no default.
            defaultChanged = table.setDefaultSinkName(text ? defaultSinkName(*text) : std::nullopt);
        });
        // Called after edit has released the table lock, so the callback can take it. It is called
        // directly because a new default leaves the listed ids alone, and announceIfListChanges
        // would see no difference.
        if (defaultChanged) {
            self.changed_();
        }
    }
    return 0;
}

} // namespace lyrelle
