/*
 * Records from a PulseAudio server and answers whether a microphone is there. A helper owns the
 * context and its threaded main loop, and both the recording stream and the source query run over
 * it: the caller takes the loop's lock, starts a request and sleeps until a callback on the loop's
 * thread signals. Once a stream is ready, samples arrive on the loop's thread, are gathered into
 * buffers of fixed size and passed to the tap. Atomic flags connect starting, stopping and the
 * loss of the server, and a stop joins the starting thread before it touches the capture.
 */
#include "backends/desktop/pulse_audio_engine.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstring>
#include <functional>

namespace jotwing {

namespace {

constexpr pa_usec_t kCancelCheckUsec = 50'000;

// A context on a threaded main loop of its own. Every wait is bounded by the connect time-out,
// and ends within 50 ms once `cancel` (when given) is set.
class PulseConnection {
public:
    ~PulseConnection() { close(); }

    // Empty on success, else the reason.
    std::string open(const PulseAudioOptions& options, const std::atomic<bool>* cancel = nullptr) {
        cancel_ = cancel;
        timeoutUsec_ = static_cast<pa_usec_t>(options.connectTimeoutSeconds * 1e6);
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return "Could not create the audio main loop";
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), options.applicationName.c_str());
        if (!context_) return "Could not create an audio server context";
        pa_context_set_state_callback(context_, &PulseConnection::contextChanged, this);
        if (pa_threaded_mainloop_start(loop_) < 0) return "Could not start the audio main loop";
        // From here on a loop thread exists, so `close` has to lock, and to stop it; the early
        // returns above leave a half-built connection that `close` takes down without either.
        started_ = true;
        lock();
        std::string error;
        const char* server = options.server.empty() ? nullptr : options.server.c_str();
        if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = pa_strerror(pa_context_errno(context_));
        } else {
            const bool ready = waitUntil([this] {
                const auto state = pa_context_get_state(context_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            });
            if (!ready) {
                error = cancelled() ? "Cancelled" : "Timed out connecting to the audio server";
            } else if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
                error = pa_strerror(pa_context_errno(context_));
            }
        }
        unlock();
        return error;
    }

    // With the loop locked: waits for `done`, woken by every signal and by a tick that looks at
    // the cancel flag and the clock; false on time-out or cancellation.
    bool waitUntil(const std::function<bool()>& done) {
        const pa_usec_t deadline = pa_rtclock_now() + timeoutUsec_;
        pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + kCancelCheckUsec, &PulseConnection::tick, this);
        bool ok = true;
        while (!done()) {
            if (cancelled() || pa_rtclock_now() >= deadline) {
                ok = false;
                break;
            }
            // Gives up the lock while asleep, which is what lets the callbacks run; a wake-up
            // proves nothing by itself, so the loop asks `done` again.
            pa_threaded_mainloop_wait(loop_);
        }
        if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        return ok;
    }
    bool cancelled() const { return cancel_ && cancel_->load(); }

    // Tears down in the order the library needs; no callback runs after it returns.
    void close(pa_stream* stream = nullptr) {
        if (!loop_) return;
        if (started_) lock();
        closing_ = true;
        // The callbacks go before the disconnect, or the state change it causes would still reach
        // the object behind them.
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
        // Stopping waits for the loop's thread to end, and that thread may need the lock to get
        // there, so the lock is released first.
        if (started_) {
            unlock();
            pa_threaded_mainloop_stop(loop_);
        }
        // The context still refers to the loop's API, so this reference goes after the thread has
        // ended but before the loop is freed.
        if (context_) pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        context_ = nullptr;
        loop_ = nullptr;
        started_ = false;
    }

    void lock() { pa_threaded_mainloop_lock(loop_); }
    void unlock() { pa_threaded_mainloop_unlock(loop_); }
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }
    pa_context* context() const { return context_; }

    // Called on the loop's thread once the context has failed after it was ready.
    std::function<void(const std::string&)> onLost;

private:
    // Runs on the loop's thread with the lock held. `onLost` is still empty while connecting, so a
    // failure at that point is reported through the result of `open` instead.
    static void contextChanged(pa_context* c, void* self) {
        auto* conn = static_cast<PulseConnection*>(self);
        const auto state = pa_context_get_state(c);
        if (!PA_CONTEXT_IS_GOOD(state) && !conn->closing_ && conn->onLost) conn->onLost(pa_strerror(pa_context_errno(c)));
        conn->signal();
    }
    static void tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
        auto* conn = static_cast<PulseConnection*>(self);
        // A time event fires once, so each tick sets the next one.
        pa_context_rttime_restart(conn->context_, event, pa_rtclock_now() + kCancelCheckUsec);
        conn->signal();
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_usec_t timeoutUsec_ = 5'000'000;
    const std::atomic<bool>* cancel_ = nullptr;
    bool started_ = false;
    bool closing_ = false;
};

} // namespace

// One recording attempt. Its address is the user data of the stream callbacks, so it lives on the
// heap and stays put when ownership passes to the engine.
struct PulseAudioEngine::Capture {
    PulseAudioEngine* engine = nullptr;
    PulseConnection connection;
    pa_stream* stream = nullptr;
    std::vector<float> pending; // loop thread: samples not yet making a whole buffer
    bool lostReported = false;  // loop thread

    void lost(const std::string& reason) {
        engine->running_.store(false);
        // A dying server can fail both the stream and the context; the first report is logged, the
        // second is dropped.
        if (lostReported) return;
        lostReported = true;
        engine->log_.error("❌ Audio capture ended: " + reason);
    }

    static void streamChanged(pa_stream* s, void* self) {
        auto* capture = static_cast<Capture*>(self);
        const auto state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED && capture->engine->running_.load())
            capture->lost(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
        capture->connection.signal();
    }

    static void readable(pa_stream* s, size_t, void* self) {
        auto* capture = static_cast<Capture*>(self);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
            // Null data with a byte count is a hole in the recording: nothing is added for it, but
            // it has to be dropped like other fragments or the read position stays put.
            if (data) {
                const auto* samples = static_cast<const float*>(data);
                capture->pending.insert(capture->pending.end(), samples, samples + bytes / sizeof(float));
            }
            pa_stream_drop(s);
        }
        // Whole buffers are handed on and the rest waits for the next call: 2500 pending samples
        // give two buffers of 1024, and 452 stay. Erasing once at the end avoids moving the rest
        // for each buffer.
        std::size_t used = 0;
        while (capture->pending.size() - used >= framesPerBuffer) {
            capture->engine->deliverMono(capture->pending.data() + used, framesPerBuffer, sampleRate);
            used += framesPerBuffer;
        }
        capture->pending.erase(capture->pending.begin(), capture->pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
};

PulseAudioEngine::PulseAudioEngine(Log& log, PulseAudioOptions options) : log_(log), options_(std::move(options)) {}

PulseAudioEngine::~PulseAudioEngine() { stop(); }

AudioFormat PulseAudioEngine::outputFormat(int) const { return AudioFormat{sampleRate, 1, true}; }

AudioStartResult PulseAudioEngine::start() {
    if (running_.load()) return {true, {}};
    stop(); // a capture whose server went away
    // `stop` has just set the flag, and left so it would cancel the new start at its first wait.
    cancelStart_.store(false);
    return open();
}

void PulseAudioEngine::startAsync(AudioStartHandler done) {
    if (running_.load()) {
        done({true, {}});
        return;
    }
    // Also cancels and joins an earlier start, since a joinable thread must not be assigned over.
    stop();
    cancelStart_.store(false);
    starting_.store(true);
    // The connection waits (up to the connect time-out, twice) happen here, off the caller's thread.
    starter_ = std::thread([this, done = std::move(done)] {
        const AudioStartResult result = open();
        starting_.store(false);
        if (!cancelStart_.load()) done(result);
    });
}

AudioStartResult PulseAudioEngine::open() {
    auto capture = std::make_unique<Capture>();
    capture->engine = this;
    const std::string error = capture->connection.open(options_, &cancelStart_);
    if (!error.empty()) return {false, "Could not connect to the audio server: " + error};

    auto& connection = capture->connection;
    connection.lock();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate), 1};
    capture->stream = pa_stream_new(connection.context(), "dictation", &spec, nullptr);
    std::string failure;
    if (!capture->stream) {
        failure = pa_strerror(pa_context_errno(connection.context()));
    } else {
        pa_stream_set_state_callback(capture->stream, &Capture::streamChanged, capture.get());
        pa_stream_set_read_callback(capture->stream, &Capture::readable, capture.get());
        pa_buffer_attr attr;
        // All bits set stands for the server's default in every field. Only the fragment size is
        // chosen: 1024 frames of 4 bytes are 4096 bytes, 64 ms of sound at 16 kHz.
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = framesPerBuffer * sizeof(float);
        const char* source = options_.source.empty() ? nullptr : options_.source.c_str();
        if (pa_stream_connect_record(capture->stream, source, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            failure = pa_strerror(pa_context_errno(connection.context()));
        } else {
            pa_stream* stream = capture->stream;
            const bool settled = connection.waitUntil([stream] {
                const auto state = pa_stream_get_state(stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            });
            if (!settled) {
                failure = connection.cancelled() ? "Cancelled" : "Timed out opening the audio source";
            } else if (pa_stream_get_state(stream) != PA_STREAM_READY) {
                failure = pa_strerror(pa_context_errno(connection.context()));
            }
        }
    }
    // The lock has been held since the stream was seen ready, so a failure can't slip in before
    // `onLost` and `running_` are set.
    if (failure.empty()) {
        Capture* raw = capture.get();
        connection.onLost = [raw](const std::string& reason) { raw->lost(reason); };
        running_.store(true);
    }
    connection.unlock();
    if (!failure.empty()) {
        capture->connection.close(capture->stream);
        return {false, "Could not record from the audio server: " + failure};
    }
    // A start that was cancelled meanwhile hands its capture over too; `stop` closes it.
    capture_ = std::move(capture);
    return {true, {}};
}

void PulseAudioEngine::stop() {
    // Set before the join, so a start in progress gives up at its next check instead of holding
    // the caller for the whole time-out. The join comes before `capture_` is read because the
    // starting thread writes it.
    cancelStart_.store(true);
    if (starter_.joinable()) starter_.join();
    starting_.store(false);
    running_.store(false);
    if (!capture_) return;
    capture_->connection.close(capture_->stream);
    capture_.reset();
}

PermissionStatus PulseMicrophonePermission::authorizationStatus() {
    if (const PermissionStatus known = last_.load(); known != PermissionStatus::notDetermined) {
        // At most one look waits in the queue. The flag is cleared as the look begins, so a
        // question asked during it can queue the next.
        if (!lookQueued_.exchange(true)) {
            looker_.submit([this] {
                lookQueued_.store(false);
                if (!cancel_.load()) last_.store(look());
            });
        }
        return known;
    }
    PermissionStatus first = PermissionStatus::notDetermined;
    // Keeps an answer that another caller stored in the meantime. `look` yields granted or
    // restricted, so from here on the first branch is taken.
    last_.compare_exchange_strong(first, look());
    return last_.load();
}

PermissionStatus PulseMicrophonePermission::look() {
    PulseAudioOptions options = options_;
    // Shorter than for a recording, 1 s instead of the default 5 s; a smaller setting is kept. It
    // holds for the connection and the query separately.
    options.connectTimeoutSeconds = std::min(options.connectTimeoutSeconds, 1.0);
    PulseConnection connection;
    if (!connection.open(options, &cancel_).empty()) return PermissionStatus::restricted;
    struct Query {
        PulseConnection* connection;
        bool done = false;
        bool microphone = false;
    } query{&connection};
    connection.lock();
    pa_operation* op = pa_context_get_source_info_list(
        connection.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* self) {
            auto* q = static_cast<Query*>(self);
            // Nonzero at the end of the list and, as a negative value, on an error; either way no
            // more sources follow.
            if (eol) {
                q->done = true;
                q->connection->signal();
            } else if (info && info->monitor_of_sink == PA_INVALID_INDEX) {
                q->microphone = true;
            }
        },
        &query);
    if (op) {
        connection.waitUntil([&query] { return query.done; });
        // A late answer must not write into `query` once this returns.
        pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    connection.unlock();
    connection.close();
    return query.done && query.microphone ? PermissionStatus::granted : PermissionStatus::restricted;
}

void PulseMicrophonePermission::requestAccess(std::function<void(bool granted)> handler) {
    const bool granted = authorizationStatus() == PermissionStatus::granted;
    if (handler) handler(granted);
}

} // namespace jotwing
