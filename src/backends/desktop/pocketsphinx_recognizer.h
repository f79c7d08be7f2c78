#pragma once

#include "backends/desktop/pocketsphinx_models.h"
#include "platform/main_queue.h"
#include "platform/speech_authorization.h"
#include "platform/speech_recognizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jotwing {

// Offline recognition with pocketsphinx and the en-us model. Audio is decoded on a worker thread
// of the recogniser's own; results reach the handler on the main queue, each with the whole text
// since the task started (finished utterances, then the current hypothesis). A decoder (about
// 90 MB) is loaded when a task starts and released after `idleReleaseSeconds` without a task.
class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    struct Options {
        std::string modelDir = JOTWING_POCKETSPHINX_MODELDIR;
        double idleReleaseSeconds = 60.0;
        // The model each recording uses, asked on the main thread as it starts (the user's choice
        // in the settings); none given: the en-us model of `modelDir`.
        std::function<std::optional<PocketsphinxModel>()> chooseModel = {};
    };

    PocketsphinxRecognizer(MainQueue& mainQueue, Options options);
    explicit PocketsphinxRecognizer(MainQueue& mainQueue) : PocketsphinxRecognizer(mainQueue, Options{}) {}
    // Cancels the job in progress, whether or not its task is still alive, and joins the worker;
    // waits at most for one decoding step or a decoder load.
    ~PocketsphinxRecognizer() override;

    std::unique_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<AudioBufferRecognitionRequest> request,
                                                           SpeechRecognitionResultHandler handler) override;

    // Any thread.
    bool decoderLoaded() const;

    // Whether the model files are where `modelDir` says.
    static bool modelAvailable(const std::string& modelDir);
    // The en-us model of a model folder.
    static PocketsphinxModel englishModel(const std::string& modelDir);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

// Offers the recogniser for English locales ("en-US", "en_US", "en") when a model is installed.
class PocketsphinxRecognizerFactory final : public SpeechRecognizerFactory {
public:
    explicit PocketsphinxRecognizerFactory(MainQueue& mainQueue, PocketsphinxRecognizer::Options options = {})
        : mainQueue_(mainQueue), options_(std::move(options)) {}
    std::unique_ptr<SpeechRecognizer> makeRecognizer(std::string_view localeIdentifier) override;

private:
    MainQueue& mainQueue_;
    PocketsphinxRecognizer::Options options_;
};

// Recognition runs on this machine and sends nothing anywhere, so there is nothing to ask.
class OfflineSpeechAuthorization final : public SpeechAuthorization {
public:
    void requestAuthorization(std::function<void(PermissionStatus status)> handler) override {
        handler(PermissionStatus::granted);
    }
};

} // namespace jotwing
