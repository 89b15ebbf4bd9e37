/*
 * Opens a connection to the PipeWire daemon and lets other threads wait for its answers. Opening
 * builds the loop, its thread, the context and the core in turn, and destruction stops the thread
 * before taking the rest apart. A round trip sends a sync request and sleeps until onDone, on the
 * loop's thread, records an equal or later sequence number. That number is shared between the
 * threads under the loop's lock.
 */
#include "Platform/PipeWireConnection.hpp"

#include <mutex>
#include <pipewire/pipewire.h>

namespace lyrelle {
namespace {

constexpr int roundTripSeconds = 1;

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

// PipeWire keeps pointers to both members, so they live on the heap for as long as the listener is
// attached.
struct PipeWireConnection::CoreListener {
    spa_hook hook{};
    pw_core_events events{};
};

LoopLock::LoopLock(pw_thread_loop* loop) : loop_(loop) {
    pw_thread_loop_lock(loop_);
}

LoopLock::~LoopLock() {
    pw_thread_loop_unlock(loop_);
}

PropertyMap propertiesOf(const spa_dict* dict) {
    PropertyMap properties;
    if (dict == nullptr) {
        return properties;
    }
    const spa_dict_item* item = nullptr;
    spa_dict_for_each(item, dict) {
        if (item->key != nullptr && item->value != nullptr) {
            // Keys and values are copied, so the map can outlive the dictionary, which an event
            // lends only for the length of its callback.
            properties.emplace(item->key, item->value);
        }
    }
    return properties;
}

std::unique_ptr<PipeWireConnection> PipeWireConnection::open(const char* threadName) {
    initialiseOnce();
    // Each early return below destroys a partly built connection, so the destructor tests every
    // piece before releasing it.
    std::unique_ptr<PipeWireConnection> connection(new PipeWireConnection);
    PipeWireConnection& c = *connection;
    c.loop_ = pw_thread_loop_new(threadName, nullptr);
    if (c.loop_ == nullptr) {
        return nullptr;
    }
    c.context_ = pw_context_new(pw_thread_loop_get_loop(c.loop_), nullptr, 0);
    if (c.context_ == nullptr || pw_thread_loop_start(c.loop_) != 0) {
        return nullptr;
    }
    c.running_ = true;
    // The thread is running now, so the core may only be touched under the lock. Being declared
    // after the connection, the lock is released before a failed connection is destroyed, and
    // stopping the loop requires that it not be held.
    const LoopLock lock(c.loop_);
    c.core_ = pw_context_connect(c.context_, nullptr, 0);
    if (c.core_ == nullptr) {
        return nullptr;
    }
    c.coreListener_ = std::make_unique<CoreListener>();
    c.coreListener_->events.version = PW_VERSION_CORE_EVENTS;
    c.coreListener_->events.done = &PipeWireConnection::onDone;
    pw_core_add_listener(c.core_, &c.coreListener_->hook, &c.coreListener_->events, &c);
    return connection;
}

PipeWireConnection::~PipeWireConnection() {
    // The thread ends first so that no callback runs during the teardown. The core then goes
    // before its context, and the context before the loop it runs on.
    stop();
    if (coreListener_) {
        spa_hook_remove(&coreListener_->hook);
    }
    if (core_ != nullptr) {
        pw_core_disconnect(core_);
    }
    if (context_ != nullptr) {
        pw_context_destroy(context_);
    }
    if (loop_ != nullptr) {
        pw_thread_loop_destroy(loop_);
    }
}

void PipeWireConnection::stop() {
    // The flag lets an owner stop the loop early and the destructor call this again without
    // effect.
    if (running_) {
        pw_thread_loop_stop(loop_);
        running_ = false;
    }
}

void PipeWireConnection::onDone(void* data, std::uint32_t id, int seq) {
    auto& self = *static_cast<PipeWireConnection*>(data);
    if (id == PW_ID_CORE) {
        // Every sync on this core lands here, including those sent by other users of the
        // connection, so the number may pass the one a round trip waits for.
        self.lastDone_ = seq;
        pw_thread_loop_signal(self.loop_, false);
    }
}

bool PipeWireConnection::roundTrip() {
    const int seq = pw_core_sync(core_, PW_ID_CORE, 0);
    if (seq < 0) {
        return false;
    }
    // Sequence numbers only grow on one connection.
    while (lastDone_ < seq) {
        // Waiting gives up the lock so that the loop's thread can deliver the answer. A wake-up
        // may belong to another request, hence the loop: waiting for 5, a done of 4 goes back to
        // sleep.
        if (pw_thread_loop_timed_wait(loop_, roundTripSeconds) != 0) {
            return lastDone_ >= seq;
        }
    }
    return true;
}

// A new registry makes the daemon announce all its existing objects again, so one round trip is
// enough to see the wanted one.
std::optional<PipeWireConnection::Global> PipeWireConnection::global(std::uint32_t id) {
    struct Search {
        std::uint32_t id;
        std::optional<Global> found;
    } search{id, std::nullopt};
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = [](void* data, std::uint32_t globalID, std::uint32_t, const char* type, std::uint32_t,
                       const spa_dict* props) {
        auto& s = *static_cast<Search*>(data);
        if (globalID == s.id) {
            s.found = Global{type, propertiesOf(props)};
        }
    };
    pw_registry* registry = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (registry == nullptr) {
        return std::nullopt;
    }
    spa_hook listener{};
    pw_registry_add_listener(registry, &listener, &events, &search);
    roundTrip();
    // The hook, the events and the search are locals, so the listener must be gone before
    // returning. The lock is still held, so no event can slip in between.
    spa_hook_remove(&listener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    return search.found;
}

} // namespace lyrelle
