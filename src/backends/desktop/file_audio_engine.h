#pragma once

#include "backends/desktop/single_tap_input_node.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jotwing {

// Plays a recording through the tap as if it came from a microphone: raw signed 16-bit
// little-endian mono at 16 kHz, or a WAV file of that kind. Buffers of 1024 frames go to the tap
// on a thread of the engine's own, at `speed` times real time (0: as fast as the tap takes
// them), followed by `trailingSilenceSeconds` of silence; then the engine stays running and quiet.
class FileAudioEngine final : public AudioEngine, public SingleTapInputNode {
public:
    struct Options {
        double speed = 1.0;
        double trailingSilenceSeconds = 1.0;
    };

    FileAudioEngine(std::string path, Options options);
    explicit FileAudioEngine(std::string path) : FileAudioEngine(std::move(path), Options{}) {}
    ~FileAudioEngine() override;

    AudioInputNode* inputNode() override { return this; }
    void prepare() override {}
    // Fails when the file cannot be read or is not 16-bit mono PCM.
    AudioStartResult start() override;
    void stop() override;
    bool isRunning() const override { return running_.load(); }

    AudioFormat outputFormat(int bus) const override;

    // Any thread: whether every buffer, the trailing silence included, went to the tap.
    bool finishedPlaying() const { return finished_.load(); }
    std::uint64_t buffersDelivered() const { return delivered_.load(); }

    static constexpr std::uint32_t framesPerBuffer = 1024;

private:
    void play(std::vector<float> samples, double rate);

    const std::string path_;
    const Options options_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopRequested_ = false;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> delivered_{0};
};

class FileAudioEngineFactory final : public AudioEngineFactory {
public:
    FileAudioEngineFactory(std::string path, FileAudioEngine::Options options) : path_(std::move(path)), options_(options) {}
    std::unique_ptr<AudioEngine> makeAudioEngine() override {
        return std::make_unique<FileAudioEngine>(path_, options_);
    }

private:
    std::string path_;
    FileAudioEngine::Options options_;
};

// Reads a recording as float samples; false with a description in `error` when it cannot.
bool readPcm16Recording(const std::string& path, std::vector<float>& samples, double& sampleRate, std::string& error);

} // namespace jotwing
