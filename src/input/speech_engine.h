#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "base/published.h"
#include "platform/audio_engine.h"
#include "platform/main_queue.h"
#include "platform/speech_authorization.h"
#include "platform/speech_recognizer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace jotwing {

// The level of one buffer: RMS of channel 0 (samples 0, S, 2S, ... below the frame length N,
// divided by N) mapped linearly from -50 dBFS (0) to 0 dBFS (1). None without float data.
std::optional<float> audioLevelOf(const AudioBuffer& buffer);

// One microphone capture with live recognition and a level meter. Main thread only, except the
// tap, which runs on the audio engine's capture thread and only reads the current request.
// The factories, authorisation, queue and log must outlive the engine.
class SpeechEngine {
public:
    SpeechEngine(AudioEngineFactory& audioEngines, SpeechRecognizerFactory& recognizers,
                 SpeechAuthorization& authorization, MainQueue& mainQueue, Log& log);
    ~SpeechEngine();
    SpeechEngine(const SpeechEngine&) = delete;
    SpeechEngine& operator=(const SpeechEngine&) = delete;

    // Returns at once; `isRecording` becomes true once the audio engine has started (at once for
    // an engine that starts quickly, else through the main queue), and a failed start is logged.
    void startRecording();
    void stopRecording();
    void reset();

    // Whether a recogniser for the engine's locale was offered (none: the speech model is missing).
    bool hasRecognizer() const { return speechRecognizer_ != nullptr; }

    Published<bool> isRecording{false};
    Published<float> audioLevel{0.0f};

    // Set by the owner; they must not keep the owner alive.
    std::function<void(const std::string&)> onTranscriptUpdate;
    std::function<void(const std::string&)> onRecordingComplete;

private:
    // What the capture thread shares with the main thread.
    struct TapState {
        std::mutex mutex;
        std::shared_ptr<AudioBufferRecognitionRequest> request;
    };

    void setupAudioEngine(AudioEngineFactory& audioEngines);
    void setRequest(std::shared_ptr<AudioBufferRecognitionRequest> request);
    void handleResult(const std::optional<SpeechRecognitionResult>& result,
                      const std::optional<SpeechRecognitionError>& error);
    // Capture thread: touches no member, only posts the number to the main queue.
    static void updateAudioLevel(const AudioBuffer& buffer, MainQueue& mainQueue, Lifetime::Watch alive,
                                 SpeechEngine* engine, std::uint64_t session);
    void removeTap();
    void cancelTask();
    void startAudioEngine();
    // Applies the outcome of the start of recording `session`, unless another one began since.
    void finishStart(std::uint64_t session, const AudioStartResult& started);

    MainQueue& mainQueue_;
    Log& log_;
    std::unique_ptr<AudioEngine> audioEngine_;
    AudioInputNode* inputNode_ = nullptr;
    std::shared_ptr<AudioBufferRecognitionRequest> recognitionRequest_;
    std::unique_ptr<SpeechRecognitionTask> recognitionTask_;
    std::unique_ptr<SpeechRecognizer> speechRecognizer_;

    std::shared_ptr<TapState> tapState_ = std::make_shared<TapState>();
    // Levels computed for an earlier recording are not published after it ended.
    std::uint64_t session_ = 0;
    Lifetime lifetime_;
};

} // namespace jotwing
