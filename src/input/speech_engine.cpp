/*
 * Records from the audio input and feeds the sound to a speech recogniser, publishing the
 * recording state and the input level and passing the transcript to callbacks. Starting makes a
 * request, attaches a recognition task to it and installs a tap that appends buffers to the
 * request and posts levels to the main queue; stopping and resetting undo this. The tap shares the
 * request with the main thread under a mutex. A session number goes up when recording starts,
 * stops or is reset, so late start answers and levels from an older session are dropped.
 */
#include "input/speech_engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace jotwing {

namespace {
constexpr int bus = 0;
constexpr std::uint32_t tapBufferSize = 1024;
} // namespace

// Measures the first channel only. A buffer without channel data gives no level at all, unlike
// silence, which gives 0.
std::optional<float> audioLevelOf(const AudioBuffer& buffer) {
    if (!buffer.floatChannelData || !buffer.floatChannelData[0]) return std::nullopt;
    const float* channel = buffer.floatChannelData[0];
    const std::uint32_t frames = buffer.frameLength;
    // A stride of 0 would keep the loop below from ever advancing.
    const std::uint32_t stride = buffer.stride == 0 ? 1 : buffer.stride;
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < frames; i += stride) sum += channel[i] * channel[i];
    const float rms = frames == 0 ? 0.0f : std::sqrt(sum / static_cast<float>(frames));
    const float db = 20.0f * std::log10(rms);
    // Maps -50 dB to 0 and 0 dB to 1: an RMS of 0.1 is -20 dB and gives 0.6.
    float level = (db + 50.0f) / 50.0f;
    level = std::min(level, 1.0f);
    level = std::max(level, 0.0f); // also maps the -inf of silence (and a NaN) to 0
    // Comparisons with NaN are false, so min and max hand a NaN on unchanged; this check is what
    // replaces it.
    if (std::isnan(level)) level = 0.0f;
    return level;
}

SpeechEngine::SpeechEngine(AudioEngineFactory& audioEngines, SpeechRecognizerFactory& recognizers,
                           SpeechAuthorization& authorization, MainQueue& mainQueue, Log& log)
    : mainQueue_(mainQueue), log_(log) {
    speechRecognizer_ = recognizers.makeRecognizer("en-US");
    setupAudioEngine(audioEngines);

    const Lifetime::Watch alive = lifetime_.watch();
    // The answer is only logged; startRecording neither waits for it nor consults it.
    authorization.requestAuthorization([alive, &mainQueue, &log](PermissionStatus status) {
        mainQueue.post([alive, &log, status] {
            if (alive.expired()) return;
            if (status == PermissionStatus::granted) log.info("Speech recognition authorized");
            else log.warning("Speech recognition not authorized: " + std::string(permissionStatusName(status)));
        });
    });
}

SpeechEngine::~SpeechEngine() {
    // Comes first so that queued blocks and late callbacks watching this lifetime return before
    // they touch the members released below.
    lifetime_.end();
    // The task goes before its recogniser, and the capture thread before the request it feeds.
    recognitionTask_.reset();
    speechRecognizer_.reset();
    audioEngine_.reset();
}

void SpeechEngine::setupAudioEngine(AudioEngineFactory& audioEngines) {
    audioEngine_ = audioEngines.makeAudioEngine();
    // Without an engine the input node is not set either, and startRecording logs an error and
    // returns.
    if (!audioEngine_) return;
    inputNode_ = audioEngine_->inputNode();
    audioEngine_->prepare();
    log_.debug("🎤 Audio engine prepared and ready");
}

void SpeechEngine::setRequest(std::shared_ptr<AudioBufferRecognitionRequest> request) {
    // The main thread uses this pointer without a lock, while the tap reads the copy in tapState_
    // under the mutex. Both must change together, or buffers would go to a request that is no
    // longer current.
    recognitionRequest_ = request;
    std::lock_guard lock(tapState_->mutex);
    tapState_->request = std::move(request);
}

void SpeechEngine::removeTap() {
    if (inputNode_) inputNode_->removeTap(bus);
}

void SpeechEngine::cancelTask() {
    if (recognitionTask_) {
        recognitionTask_->cancel();
        recognitionTask_.reset();
    }
}

void SpeechEngine::startRecording() {
    log_.debug("🎤 startRecording() called");
    // The flag turns true only in finishStart, so a start still waiting for its answer is not
    // stopped here; the new session number below makes that answer stale instead.
    if (isRecording.get()) {
        log_.debug("⚠️ Already recording, stopping first");
        stopRecording();
    }
    if (!audioEngine_ || !inputNode_) {
        log_.error("❌ Audio engine or input node is nil");
        return;
    }
    if (!audioEngine_->isRunning()) audioEngine_->prepare();
    if (audioEngine_->isRunning()) {
        log_.debug("⚠️ Audio engine already running, stopping first");
        audioEngine_->stop();
        removeTap();
    }

    ++session_;
    auto request = std::make_shared<AudioBufferRecognitionRequest>();
    request->setShouldReportPartialResults(true);
    setRequest(request);

    // The previous task, if any, is dropped; dropping it ends its deliveries.
    recognitionTask_.reset();
    // Without a recogniser the recording still runs and reports levels, but no transcript arrives.
    if (speechRecognizer_) {
        const Lifetime::Watch alive = lifetime_.watch();
        recognitionTask_ = speechRecognizer_->recognitionTask(
            request, [alive, this](const std::optional<SpeechRecognitionResult>& result,
                                   const std::optional<SpeechRecognitionError>& error) {
                if (alive.expired()) return;
                handleResult(result, error);
            });
    }

    const AudioFormat format = inputNode_->outputFormat(bus);
    // A failed start leaves its tap installed; the bus takes only one.
    removeTap();
    // Held weakly, so a buffer that arrives after the state is gone is ignored.
    std::weak_ptr<TapState> weakTap = tapState_;
    inputNode_->installTap(bus, tapBufferSize, format,
                           [weakTap, queue = &mainQueue_, alive = lifetime_.watch(), engine = this,
                            session = session_](const AudioBuffer& buffer) {
                               auto tap = weakTap.lock();
                               if (!tap) return;
                               std::shared_ptr<AudioBufferRecognitionRequest> current;
                               {
                                   // The lock covers only the copy of the pointer. The copy keeps
                                   // the request alive during append even if setRequest replaces
                                   // it meanwhile, and the main thread does not have to wait for
                                   // append.
                                   std::lock_guard lock(tap->mutex);
                                   current = tap->request;
                               }
                               if (current) current->append(buffer);
                               updateAudioLevel(buffer, *queue, alive, engine, session);
                           });

    audioEngine_->prepare();
    startAudioEngine();
}

// Opening the audio device can take seconds (a slow or absent server), so the start must not
// wait for it: an engine that starts at once answers before this returns and is applied now;
// a later answer arrives through the main queue.
void SpeechEngine::startAudioEngine() {
    struct Answer {
        std::mutex mutex;
        bool returned = false;
        std::optional<AudioStartResult> early;
    };
    // Shared with the callback, which may run after this function has returned.
    auto answer = std::make_shared<Answer>();
    const std::uint64_t session = session_;
    audioEngine_->startAsync([answer, queue = &mainQueue_, alive = lifetime_.watch(), engine = this,
                              session](const AudioStartResult& result) {
        {
            std::lock_guard lock(answer->mutex);
            // The mutex and the flag settle who applies the result. Before the flag is set, the
            // result is left in `early` for the caller; afterwards it is posted. An answer that
            // falls between the two sides is therefore not lost.
            if (!answer->returned) {
                answer->early = result;
                return;
            }
        }
        queue->post([alive, engine, session, result] {
            if (!alive.expired()) engine->finishStart(session, result);
        });
    });
    std::optional<AudioStartResult> early;
    {
        std::lock_guard lock(answer->mutex);
        answer->returned = true;
        early = answer->early;
    }
    // Applied after the lock is released, so observers of isRecording do not run while it is held.
    if (early) finishStart(session, *early);
}

void SpeechEngine::finishStart(std::uint64_t session, const AudioStartResult& started) {
    // If a start was session 1 and a stop made it 2, the late answer for 1 ends here and cannot
    // set isRecording again.
    if (session != session_) return; // stopped or started again meanwhile
    if (started.ok) {
        isRecording = true;
        log_.info("✅ Recording started successfully");
    } else {
        log_.error("❌ Audio engine failed to start: " + started.error);
    }
}

// `engine` is dereferenced only on the main thread, and only while it is alive there.
void SpeechEngine::updateAudioLevel(const AudioBuffer& buffer, MainQueue& mainQueue, Lifetime::Watch alive,
                                    SpeechEngine* engine, std::uint64_t session) {
    const auto level = audioLevelOf(buffer);
    if (!level) return;
    mainQueue.post([alive = std::move(alive), engine, session, value = *level] {
        // A level posted before a stop may run after it; without the session test it would
        // overwrite the 0 that stopRecording set.
        if (alive.expired() || session != engine->session_) return;
        engine->audioLevel = value;
    });
}

void SpeechEngine::handleResult(const std::optional<SpeechRecognitionResult>& result,
                                const std::optional<SpeechRecognitionError>& error) {
    const Lifetime::Watch alive = lifetime_.watch();
    if (result) {
        // Copied first, because a callback may stop the recording and so release the task that is
        // delivering this result.
        const std::string text = result->text;
        const bool isFinal = result->isFinal;
        // The callback runs from a copy, so it may replace itself or destroy the engine; the
        // lifetime is checked after each call for that reason.
        if (auto update = onTranscriptUpdate) update(text);
        if (alive.expired()) return;
        if (isFinal) {
            if (auto complete = onRecordingComplete) complete(text);
            if (alive.expired()) return;
        }
    }
    // An error ends the recording, whereas a final result alone does not.
    if (error) stopRecording();
}

void SpeechEngine::stopRecording() {
    if (!audioEngine_) return;
    isRecording = false;
    audioLevel = 0.0f;
    ++session_;
    // The engine stops and the tap is removed before the request is told that its audio has ended,
    // since the tap is what appends to it.
    if (audioEngine_->isRunning()) audioEngine_->stop();
    removeTap();
    cancelTask();
    if (recognitionRequest_) recognitionRequest_->endAudio();
    setRequest(nullptr);
    log_.info("🛑 Recording stopped and cleaned up");
}

void SpeechEngine::reset() {
    log_.debug("🔄 Resetting SpeechEngine...");
    // The steps below repeat much of stopRecording for a start that failed or is still pending:
    // isRecording is false then, yet a tap, a task and a request may exist.
    if (isRecording.get()) stopRecording();
    isRecording = false;
    audioLevel = 0.0f;
    ++session_;
    if (audioEngine_ && audioEngine_->isRunning()) audioEngine_->stop();
    removeTap();
    cancelTask();
    setRequest(nullptr);
    log_.debug("✅ SpeechEngine reset complete");
}

} // namespace jotwing
