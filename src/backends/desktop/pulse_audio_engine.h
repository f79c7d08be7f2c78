#pragma once

#include "backends/desktop/single_tap_input_node.h"
#include "base/log.h"
#include "base/thread_serial_worker.h"
#include "platform/microphone_permission.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jotwing {

// Where to record from. Empty fields mean the user's default server and source.
struct PulseAudioOptions {
    std::string server;
    std::string source;
    std::string applicationName = "Jotwing";
    double connectTimeoutSeconds = 5.0;
};

// Microphone capture from the PulseAudio server (or PipeWire's PulseAudio service): 16 kHz mono
// float, in buffers of 1024 frames handed to the tap on the PulseAudio thread of this engine.
// `start` connects and fails with the server's reason (no server: "Connection refused"), waiting
// up to the connect time-out twice; `startAsync` does the same on a thread of its own, and `stop`
// or destruction cancel it within 50 ms. A server that goes away while recording ends the
// capture, is logged, and leaves `isRunning` false.
class PulseAudioEngine final : public AudioEngine, public SingleTapInputNode {
public:
    explicit PulseAudioEngine(Log& log, PulseAudioOptions options = {});
    ~PulseAudioEngine() override;

    AudioInputNode* inputNode() override { return this; }
    void prepare() override {}
    AudioStartResult start() override;
    void startAsync(AudioStartHandler done) override;
    void stop() override;
    bool isRunning() const override { return running_.load() || starting_.load(); }

    AudioFormat outputFormat(int bus) const override;

    static constexpr std::uint32_t framesPerBuffer = 1024;
    static constexpr double sampleRate = 16000.0;

    struct Capture;

private:
    // Connects and opens the stream; on success `capture_` holds them.
    AudioStartResult open();

    Log& log_;
    const PulseAudioOptions options_;
    std::atomic<bool> running_{false};
    std::atomic<bool> starting_{false};
    std::atomic<bool> cancelStart_{false};
    std::thread starter_;               // the thread of a start in progress
    std::unique_ptr<Capture> capture_; // while started
};

class PulseAudioEngineFactory final : public AudioEngineFactory {
public:
    explicit PulseAudioEngineFactory(Log& log, PulseAudioOptions options = {}) : log_(log), options_(std::move(options)) {}
    std::unique_ptr<AudioEngine> makeAudioEngine() override {
        return std::make_unique<PulseAudioEngine>(log_, options_);
    }

private:
    Log& log_;
    PulseAudioOptions options_;
};

// Granted when the audio server has a real capture source, restricted otherwise (no server, or only
// monitors of output devices, which record what is played rather than a microphone). Nothing to ask the user:
// a request answers with the current state.
//
// The permission monitor asks every two seconds on the main thread, and a stalled audio server
// answers only at the time-out. So only the first question waits for the server; later ones get
// the last answer at once and have a fresh look taken on a thread of this object's own.
class PulseMicrophonePermission final : public MicrophonePermission {
public:
    explicit PulseMicrophonePermission(PulseAudioOptions options = {}) : options_(std::move(options)) {}
    ~PulseMicrophonePermission() override { cancel_.store(true); }

    PermissionStatus authorizationStatus() override;
    void requestAccess(std::function<void(bool granted)> handler) override;

private:
    PermissionStatus look();

    PulseAudioOptions options_;
    std::atomic<PermissionStatus> last_{PermissionStatus::notDetermined}; // until the first look has answered
    std::atomic<bool> lookQueued_{false};
    std::atomic<bool> cancel_{false};
    ThreadSerialWorker looker_; // last: gone first, while what its looks use still stands
};

} // namespace jotwing
