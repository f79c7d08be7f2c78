#pragma once

#include "platform/microphone_permission.h"
#include "platform/speech_authorization.h"
#include "platform/speech_recognizer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// A recogniser whose results the test delivers. Tasks stay listed after they end, with their
// request and whether they were cancelled.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    struct TaskRecord {
        std::shared_ptr<AudioBufferRecognitionRequest> request;
        SpeechRecognitionResultHandler handler;
        bool cancelled = false;
        bool destroyed = false;
        bool audioEndedWhenCancelled = false; // the request's audio had ended at the first cancel
    };

    std::unique_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<AudioBufferRecognitionRequest> request,
                                                           SpeechRecognitionResultHandler handler) override {
        auto record = std::make_shared<TaskRecord>();
        record->request = std::move(request);
        record->handler = std::move(handler);
        tasks.push_back(record);
        return std::make_unique<Task>(record);
    }

    // Calls the handler of the latest task, as the recogniser would on the main queue. Does
    // nothing once that task was cancelled or dropped, as a real one stops delivering.
    void deliver(std::optional<SpeechRecognitionResult> result, std::optional<SpeechRecognitionError> error = {}) {
        if (tasks.empty()) return;
        auto record = tasks.back();
        if (record->cancelled || record->destroyed) return;
        auto handler = record->handler;
        handler(result, error);
    }
    void partial(const std::string& text) { deliver(SpeechRecognitionResult{text, false}); }
    void final(const std::string& text) { deliver(SpeechRecognitionResult{text, true}); }

    std::vector<std::shared_ptr<TaskRecord>> tasks;

private:
    class Task final : public SpeechRecognitionTask {
    public:
        explicit Task(std::shared_ptr<TaskRecord> record) : record_(std::move(record)) {}
        ~Task() override { record_->destroyed = true; }
        void cancel() override {
            if (!record_->cancelled) record_->audioEndedWhenCancelled = record_->request->audioEnded();
            record_->cancelled = true;
        }

    private:
        std::shared_ptr<TaskRecord> record_;
    };
};

// Makes one recogniser for the locales in `offered`; the test keeps a pointer to it.
class FakeSpeechRecognizerFactory final : public SpeechRecognizerFactory {
public:
    FakeSpeechRecognizerFactory() : next_(std::make_unique<FakeSpeechRecognizer>()), recognizer(next_.get()) {}
    std::unique_ptr<SpeechRecognizer> makeRecognizer(std::string_view localeIdentifier) override {
        requestedLocales.emplace_back(localeIdentifier);
        if (!offers) return nullptr;
        return std::move(next_);
    }
    void offerNone() {
        offers = false;
        next_.reset();
        recognizer = nullptr;
    }

    std::vector<std::string> requestedLocales;

private:
    bool offers = true;
    std::unique_ptr<FakeSpeechRecognizer> next_;

public:
    FakeSpeechRecognizer* recognizer;
};

// Keeps the handler until the test answers.
class FakeSpeechAuthorization final : public SpeechAuthorization {
public:
    void requestAuthorization(std::function<void(PermissionStatus)> handler) override {
        handlers.push_back(std::move(handler));
    }
    void answer(PermissionStatus status) {
        for (auto& h : handlers) h(status);
        handlers.clear();
    }
    std::vector<std::function<void(PermissionStatus)>> handlers;
};

// A microphone whose access request is answered at once (granted unless told otherwise).
class InstantMicrophonePermission final : public MicrophonePermission {
public:
    PermissionStatus authorizationStatus() override { return status; }
    void requestAccess(std::function<void(bool)> handler) override {
        ++requests;
        if (status == PermissionStatus::notDetermined)
            status = grantOnRequest ? PermissionStatus::granted : PermissionStatus::denied;
        handler(status == PermissionStatus::granted);
    }
    PermissionStatus status = PermissionStatus::granted;
    bool grantOnRequest = true;
    int requests = 0;
};

} // namespace jotwing::test
