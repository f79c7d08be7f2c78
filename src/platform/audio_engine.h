#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace jotwing {

// The sample format of an audio bus.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    bool isFloat = true; // false: buffers carry no float channel data
};

// One captured buffer, valid only during the tap call. `floatChannelData` is null when the format
// has no float samples; otherwise `floatChannelData[c][i * stride]` is frame i of channel c, for
// i below `frameLength`.
struct AudioBuffer {
    const float* const* floatChannelData = nullptr;
    std::uint32_t frameLength = 0;
    std::uint32_t stride = 1;
    std::uint32_t channelCount = 0;
    double sampleRate = 0;
};

// Called on the engine's capture thread with every buffer, never concurrently with itself.
using AudioTapBlock = std::function<void(const AudioBuffer&)>;

// The microphone input of an engine. Called on the main thread.
class AudioInputNode {
public:
    virtual ~AudioInputNode() = default;
    // The hardware format of `bus`, used as the tap format.
    virtual AudioFormat outputFormat(int bus) const = 0;
    // Installs the tap of `bus`; buffers of about `bufferSize` frames. One tap per bus: a second
    // install is refused and returns false.
    virtual bool installTap(int bus, std::uint32_t bufferSize, const AudioFormat& format, AudioTapBlock block) = 0;
    // Removes the tap of `bus`; once this returns, its block is not running and never runs again.
    // Harmless when none is installed.
    virtual void removeTap(int bus) = 0;
};

struct AudioStartResult {
    bool ok = false;
    std::string error; // description when not ok
};

using AudioStartHandler = std::function<void(const AudioStartResult&)>;

// A capture engine with one input node. Main thread only; destruction stops capture and joins
// any thread of the engine.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    // Owned by the engine; null when the engine has no input.
    virtual AudioInputNode* inputNode() = 0;
    virtual void prepare() = 0;
    // Starts delivering buffers to the tap; fails with a description (no audio server, device gone).
    // May block while it connects.
    virtual AudioStartResult start() = 0;
    // The same without blocking the calling thread: `done` gets the outcome once, either before
    // this returns or later on a thread of the engine, and never once `stop` or destruction has
    // returned. `done` must not call back into the engine. `isRunning` is true from the call until
    // the start has failed or `stop`. Engines whose start is quick keep this default.
    virtual void startAsync(AudioStartHandler done) { done(start()); }
    // Stops capture; when it returns no tap block is running. Harmless when stopped.
    virtual void stop() = 0;
    // False once stopped, and also after the capture source went away by itself.
    virtual bool isRunning() const = 0;
};

// Makes the audio engines of the speech engines (each owns one). Null when none can be made.
class AudioEngineFactory {
public:
    virtual ~AudioEngineFactory() = default;
    virtual std::unique_ptr<AudioEngine> makeAudioEngine() = 0;
};

} // namespace jotwing
