#pragma once

#include "platform/audio_engine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// The audio of one recognition: buffers appended on the capture thread, read by the recogniser
// on its own thread. Thread-safe. Only channel 0 is kept (the recognisers are mono).
class AudioBufferRecognitionRequest {
public:
    struct Chunk {
        std::vector<float> samples;
        double sampleRate = 0;
    };
    struct Audio {
        std::vector<Chunk> chunks; // in order of appending
        bool ended = false;        // `endAudio` was called and everything before it is in `chunks`
    };

    // Unread audio beyond this many seconds is dropped, oldest first, so a request that nobody
    // reads (no recogniser) cannot grow without bound.
    static constexpr double maxPendingSeconds = 120.0;

    void setShouldReportPartialResults(bool value) { partialResults_.store(value); }
    bool shouldReportPartialResults() const { return partialResults_.load(); }

    // Copies channel 0 of `buffer`; ignored without float data, after `endAudio` or once
    // interrupted.
    void append(const AudioBuffer& buffer);
    // Marks the end of the input.
    void endAudio();

    // Recogniser side: waits up to `wait` for audio, the end or an interruption, then takes all
    // unread audio.
    Audio take(std::chrono::milliseconds wait);
    // Wakes a waiting `take` for good and refuses later audio (the task was cancelled).
    void interrupt();
    bool interrupted() const;
    // Whether `endAudio` was called.
    bool audioEnded() const;
    std::uint64_t droppedFrames() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> pending_;
    double pendingSeconds_ = 0;
    std::uint64_t dropped_ = 0;
    bool ended_ = false;
    bool interrupted_ = false;
    std::atomic<bool> partialResults_{false};
};

struct SpeechRecognitionResult {
    std::string text; // everything recognised since the task started, not a difference
    bool isFinal = false;
};

struct SpeechRecognitionError {
    std::string description;
};

// Called on the main thread, repeatedly, with a result, an error or both.
using SpeechRecognitionResultHandler = std::function<void(const std::optional<SpeechRecognitionResult>&,
                                                          const std::optional<SpeechRecognitionError>&)>;

// A running recognition. Main thread only. After `cancel` (or destruction) the handler is never
// called again; destruction does not wait for slow work to finish.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    virtual void cancel() = 0;
};

// A recogniser for one locale. Main thread only.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // Starts recognising the audio of `request`; results go to `handler` on the main queue.
    virtual std::unique_ptr<SpeechRecognitionTask> recognitionTask(
        std::shared_ptr<AudioBufferRecognitionRequest> request, SpeechRecognitionResultHandler handler) = 0;
};

class SpeechRecognizerFactory {
public:
    virtual ~SpeechRecognizerFactory() = default;
    // A recogniser for a locale identifier such as "en-US"; null when none is offered.
    virtual std::unique_ptr<SpeechRecognizer> makeRecognizer(std::string_view localeIdentifier) = 0;
};

} // namespace jotwing
