#pragma once

#include "platform/audio_engine.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jotwing::test {

// An audio engine whose "capture thread" is the test: `deliver` calls the installed tap at once.
// Every call is recorded in `calls` ("prepare", "start", "stop", "installTap", "removeTap").
// Starts answer at once, or, with `slowStart`, only when the test calls `answerStart` (as an
// engine still connecting to its server would).
class FakeAudioEngine final : public AudioEngine, public AudioInputNode {
public:
    AudioInputNode* inputNode() override { return hasInputNode ? this : nullptr; }
    void prepare() override { calls.push_back("prepare"); }
    AudioStartResult start() override {
        calls.push_back("start");
        if (!startError.empty()) return {false, startError};
        running = true;
        return {true, {}};
    }
    void startAsync(AudioStartHandler done) override {
        if (!slowStart) return AudioEngine::startAsync(std::move(done));
        calls.push_back("start");
        pendingStart = std::move(done);
    }
    // Answers a slow start, from whichever thread the test calls it on.
    void answerStart() {
        AudioStartHandler done = std::move(pendingStart);
        pendingStart = nullptr;
        if (startError.empty()) running = true;
        if (done) done(startError.empty() ? AudioStartResult{true, {}} : AudioStartResult{false, startError});
    }
    void stop() override {
        calls.push_back("stop");
        running = false;
        pendingStart = nullptr; // a cancelled start never answers
    }
    bool isRunning() const override { return running || static_cast<bool>(pendingStart); }

    AudioFormat outputFormat(int) const override { return format; }
    bool installTap(int bus, std::uint32_t bufferSize, const AudioFormat& tapFormat, AudioTapBlock block) override {
        calls.push_back("installTap");
        std::lock_guard lock(tapMutex_);
        if (tap) {
            ++refusedTaps;
            return false;
        }
        tapBus = bus;
        tapBufferSize = bufferSize;
        tapFormatUsed = tapFormat;
        tap = std::move(block);
        return true;
    }
    void removeTap(int) override {
        calls.push_back("removeTap");
        std::lock_guard lock(tapMutex_);
        tap = nullptr;
    }

    // Calls the tap with `buffer` when one is installed; returns whether it did. Callable from a
    // thread of the test's own: like a real engine, removing the tap waits for a running block.
    bool deliver(const AudioBuffer& buffer) {
        std::lock_guard lock(tapMutex_);
        if (!tap) return false;
        tap(buffer);
        return true;
    }
    // A mono float buffer of `samples`.
    bool deliver(const std::vector<float>& samples, std::uint32_t stride = 1) {
        const float* channels[] = {samples.data()};
        AudioBuffer buffer;
        buffer.floatChannelData = channels;
        buffer.frameLength = static_cast<std::uint32_t>(samples.size() / stride);
        buffer.stride = stride;
        buffer.channelCount = 1;
        buffer.sampleRate = format.sampleRate;
        return deliver(buffer);
    }

    bool hasTap() const {
        std::lock_guard lock(tapMutex_);
        return static_cast<bool>(tap);
    }

    AudioFormat format{48000.0, 1, true};
    bool hasInputNode = true;
    bool running = false;
    std::string startError; // a failing start when not empty
    bool slowStart = false;
    AudioStartHandler pendingStart; // the answer a slow start owes
    std::vector<std::string> calls;
    int refusedTaps = 0;
    int tapBus = -1;
    std::uint32_t tapBufferSize = 0;
    AudioFormat tapFormatUsed;

private:
    mutable std::mutex tapMutex_;
    AudioTapBlock tap;
};

// Hands out the engine the test prepared (once), or none.
class FakeAudioEngineFactory final : public AudioEngineFactory {
public:
    FakeAudioEngineFactory() : next_(std::make_unique<FakeAudioEngine>()), engine(next_.get()) {}
    std::unique_ptr<AudioEngine> makeAudioEngine() override { return std::move(next_); }
    // The factory will make no engine.
    void makeNone() {
        next_.reset();
        engine = nullptr;
    }

private:
    std::unique_ptr<FakeAudioEngine> next_;

public:
    FakeAudioEngine* engine; // the engine handed out (owned by whoever took it)
};

} // namespace jotwing::test
