#include "Platform/PipeWireOutput.hpp"

#include "Base/Log.hpp"
#include "Platform/PipeWireConnection.hpp"
#include "Platform/RenderSource.hpp"

#include <algorithm>
#include <chrono>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#include <string>
#include <thread>

namespace lyrelle {
namespace {

constexpr std::uint32_t bytesPerFrame = 2 * sizeof(float);
constexpr int formatWaitSteps = 2; // seconds
constexpr auto rateConfirmation = std::chrono::seconds(1);
constexpr auto rateRetry = std::chrono::milliseconds(250);

// The format we offer: float stereo, front left and right, at `rate` (0 for any).
class StereoFormat {
public:
    explicit StereoFormat(std::uint32_t rate) {
        spa_pod_builder_init(&builder_, buffer_.data(), buffer_.size());
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.channels = 2;
        info.rate = rate;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        pod_ = spa_format_audio_raw_build(&builder_, SPA_PARAM_EnumFormat, &info);
    }
    StereoFormat(const StereoFormat&) = delete;
    StereoFormat& operator=(const StereoFormat&) = delete;

    const spa_pod* pod() const { return pod_; }

private:
    std::array<std::uint8_t, 1024> buffer_{};
    spa_pod_builder builder_{};
    const spa_pod* pod_ = nullptr;
};

bool isSink(const PipeWireConnection::Global& global) {
    const auto mediaClass = global.properties.find("media.class");
    return global.type == PW_TYPE_INTERFACE_Node && mediaClass != global.properties.end() &&
           (mediaClass->second == "Audio/Sink" || mediaClass->second == "Audio/Duplex");
}

} // namespace

struct PipeWireOutput::Handles {
    std::unique_ptr<PipeWireConnection> connection;
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_source* rateMismatch = nullptr;
    spa_hook streamListener{};
    pw_stream_events events{};
};

std::unique_ptr<PipeWireOutput> PipeWireOutput::connect(RenderSource& source,
                                                        std::function<void()> onConfigurationChange) {
    std::unique_ptr<PipeWireOutput> output(new PipeWireOutput(source, std::move(onConfigurationChange)));
    if (!output->open()) {
        return nullptr;
    }
    return output;
}

PipeWireOutput::PipeWireOutput(RenderSource& source, std::function<void()> onConfigurationChange)
    : source_(source), onConfigurationChange_(std::move(onConfigurationChange)),
      handles_(std::make_unique<Handles>()) {}

bool PipeWireOutput::open() {
    Handles& h = *handles_;
    h.connection = PipeWireConnection::open("lyrelle.audio.output");
    if (!h.connection) {
        return false;
    }
    h.loop = h.connection->loop();
    const LoopLock lock(h.loop);
    h.rateMismatch =
        pw_loop_add_event(pw_thread_loop_get_loop(h.loop), &PipeWireOutput::onRateMismatch, this);
    h.stream =
        pw_stream_new(h.connection->core(), "Lyrelle",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME, "Lyrelle", nullptr));
    if (h.stream == nullptr) {
        return false;
    }
    h.events.version = PW_VERSION_STREAM_EVENTS;
    h.events.process = &PipeWireOutput::onProcess;
    h.events.param_changed = &PipeWireOutput::onParamChanged;
    h.events.state_changed = [](void* data, pw_stream_state oldState, pw_stream_state state,
                                const char* error) { onStateChanged(data, oldState, state, error); };
    pw_stream_add_listener(h.stream, &h.streamListener, &h.events, this);

    if (connectStream(false) != 0) {
        return false;
    }
    // The format is negotiated only once the stream runs: run it until the graph's rate is known, so
    // that decks are decoded at the right rate from the first track, then idle until `start`.
    pw_stream_set_active(h.stream, true);
    for (int attempt = 0; attempt < formatWaitSteps && rate_.load() == 0; ++attempt) {
        pw_thread_loop_timed_wait(h.loop, 1);
    }
    pw_stream_set_active(h.stream, false);
    opened_.store(true);
    return true;
}

PipeWireOutput::~PipeWireOutput() {
    opened_.store(false); // destroying the stream disconnects it; that is no configuration change
    Handles& h = *handles_;
    if (!h.connection) {
        return;
    }
    h.connection->stop();
    if (h.stream != nullptr) {
        pw_stream_destroy(h.stream);
    }
    if (h.rateMismatch != nullptr) {
        pw_loop_destroy_source(pw_thread_loop_get_loop(h.loop), h.rateMismatch);
    }
}

int PipeWireOutput::connectStream(bool active) {
    // No rate: the stream takes the graph's, so nothing resamples between us and the device.
    StereoFormat format(0);
    const spa_pod* params[] = {format.pod()};
    auto flags = PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS;
    if (!active) {
        flags |= PW_STREAM_FLAG_INACTIVE;
    }
    return pw_stream_connect(handles_->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                             static_cast<pw_stream_flags>(flags), params, 1);
}

void PipeWireOutput::setStreamProperty(const char* key, const char* value) {
    const spa_dict_item item = SPA_DICT_ITEM_INIT(key, value);
    const spa_dict properties = SPA_DICT_INIT(&item, 1);
    pw_stream_update_properties(handles_->stream, &properties);
}

bool PipeWireOutput::graphRunsAt(std::uint32_t rate) const {
    pw_time time{};
    return pw_stream_get_time_n(handles_->stream, &time, sizeof time) == 0 && time.rate.num == 1 &&
           time.rate.denom == rate;
}

bool PipeWireOutput::setDevice(std::uint32_t id) {
    Handles& h = *handles_;
    const LoopLock lock(h.loop);
    const auto target = h.connection->global(id);
    if (!target || !isSink(*target)) {
        return false;
    }
    // The caller reconnects the graph itself: the disconnection is no configuration change.
    reconnecting_ = true;
    pw_stream_disconnect(h.stream);
    setStreamProperty(PW_KEY_TARGET_OBJECT, target->properties.at("node.name").c_str());
    const int result = connectStream(active_.load());
    reconnecting_ = false;
    return result == 0;
}

bool PipeWireOutput::requestSampleRate(double rate) {
    Handles& h = *handles_;
    const auto wanted = static_cast<std::uint32_t>(rate);
    if (graphRunsAt(wanted)) {
        return true;
    }
    {
        const LoopLock lock(h.loop);
        setStreamProperty(PW_KEY_NODE_RATE, ("1/" + std::to_string(wanted)).c_str());
    }
    // The device follows when the daemon's settings allow the rate and no other stream keeps it
    // running; what the graph then runs at is the answer.
    auto nextPause = std::chrono::steady_clock::now();
    const auto deadline = nextPause + rateConfirmation;
    while (!graphRunsAt(wanted)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const LoopLock lock(h.loop);
            setStreamProperty(PW_KEY_NODE_RATE, nullptr); // a wish left behind would move it later
            return false;
        }
        if (now >= nextPause) {
            pauseForRateChange();
            nextPause = now + rateRetry;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void PipeWireOutput::pauseForRateChange() {
    Handles& h = *handles_;
    const LoopLock lock(h.loop);
    if (!active_.load()) {
        return;
    }
    // The daemon changes a device's rate only when it finds the device idle as our stream comes
    // back. The device idles a moment after our stream pauses, and a loaded daemon can take longer
    // than one round trip: hence the second, and a new pause while the rate has not followed.
    pw_stream_set_active(h.stream, false);
    h.connection->roundTrip();
    h.connection->roundTrip();
    pw_stream_set_active(h.stream, true);
}

void PipeWireOutput::start() {
    const LoopLock lock(handles_->loop);
    if (active_.exchange(true)) {
        return;
    }
    if (const int result = pw_stream_set_active(handles_->stream, true); result < 0) {
        // Nothing else happens: callers go on as if it had started.
        Log::info("audio", std::string("engine start failed: ") + spa_strerror(result));
    }
}

void PipeWireOutput::pause() {
    const LoopLock lock(handles_->loop);
    if (!active_.exchange(false)) {
        return;
    }
    // An inactive stream is no longer scheduled by the graph, which lets an otherwise idle sink suspend.
    if (const int result = pw_stream_set_active(handles_->stream, false); result < 0) {
        Log::info("audio", std::string("output pause failed: ") + spa_strerror(result));
    }
}

void PipeWireOutput::requestFormat(std::uint32_t rate) {
    StereoFormat format(rate);
    const spa_pod* params[] = {format.pod()};
    pw_stream_update_params(handles_->stream, params, 1);
}

void PipeWireOutput::onProcess(void* data) {
    auto& self = *static_cast<PipeWireOutput*>(data);
    pw_stream* stream = self.handles_->stream;
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
    if (buffer == nullptr) {
        return;
    }
    spa_data& plane = buffer->buffer->datas[0];
    if (plane.data == nullptr) {
        pw_stream_queue_buffer(stream, buffer);
        return;
    }
    auto frames = static_cast<std::uint32_t>(plane.maxsize / bytesPerFrame);
    if (buffer->requested > 0) {
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, buffer->requested));
    }
    auto* out = static_cast<float*>(plane.data);
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t chunk = std::min(frames - done, scratchFrames);
        self.source_.render(self.left_.data(), self.right_.data(), chunk);
        for (std::uint32_t i = 0; i < chunk; ++i) {
            out[2 * (done + i)] = self.left_[i];
            out[2 * (done + i) + 1] = self.right_[i];
        }
        done += chunk;
    }
    plane.chunk->offset = 0;
    plane.chunk->stride = bytesPerFrame;
    plane.chunk->size = frames * bytesPerFrame;

    // A stream moved to a device running at another rate keeps its format and gets resampled;
    // notice it here and let the loop ask for the graph's rate.
    pw_time time{};
    if (pw_stream_get_time_n(stream, &time, sizeof time) == 0 && time.rate.denom > 0 && time.rate.num == 1 &&
        time.rate.denom != static_cast<std::uint32_t>(self.rate_.load(std::memory_order_relaxed)) &&
        !self.mismatchSignalled_.exchange(true)) {
        self.graphRate_.store(time.rate.denom);
        pw_loop_signal_event(pw_thread_loop_get_loop(self.handles_->loop), self.handles_->rateMismatch);
    }
    pw_stream_queue_buffer(stream, buffer);
}

void PipeWireOutput::onRateMismatch(void* data, std::uint64_t) {
    auto& self = *static_cast<PipeWireOutput*>(data);
    self.requestFormat(self.graphRate_.load());
}

void PipeWireOutput::onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& self = *static_cast<PipeWireOutput*>(data);
    if (id != SPA_PARAM_Format || param == nullptr) {
        return;
    }
    spa_audio_info_raw info{};
    if (spa_format_audio_raw_parse(param, &info) < 0 || info.rate == 0) {
        return;
    }
    const double previous = self.rate_.exchange(info.rate);
    self.mismatchSignalled_.store(false);
    if (self.opened_.load()) {
        if (previous != info.rate) {
            self.onConfigurationChange_();
        }
    } else {
        pw_thread_loop_signal(self.handles_->loop, false);
    }
}

void PipeWireOutput::onStateChanged(void* data, int, int state, const char*) {
    auto& self = *static_cast<PipeWireOutput*>(data);
    if ((state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) && self.opened_.load() &&
        !self.reconnecting_) {
        self.active_.store(false);
        self.onConfigurationChange_();
    }
}

} // namespace lyrelle
