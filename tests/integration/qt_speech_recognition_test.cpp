/*
 * Runs the whole speech path with a recording in place of a microphone: the file engine feeds
 * SpeechEngine, PocketSphinx recognises the words, and transcripts and levels come back through
 * the Qt main queue. The test then stops recording and waits for the decoder to be unloaded.
 */
#include "backends/desktop/file_audio_engine.h"
#include "backends/desktop/pocketsphinx_recognizer.h"
#include "backends/desktop/qt_main_queue.h"
#include "input/speech_engine.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/qt_event_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/harness/sanitizers.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace jotwing {
namespace {

using test::processEventsUntil;

const std::string goForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

// The application's own main queue: results and levels arrive through the Qt event loop, and the
// idle decoder is released by a Qt timer started from the recogniser's thread.
TEST(QtSpeechRecognition, RecognisesThroughTheQtEventLoopAndReleasesTheDecoder) {
    if (test::underThreadSanitizer)
        GTEST_SKIP() << "Debian's Qt is not built with ThreadSanitizer, which then cannot see the locking of Qt's "
                        "cross-thread event queue";
    if (!PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR) || ::access(goForward.c_str(), R_OK) != 0)
        GTEST_SKIP() << "pocketsphinx-en-us or pocketsphinx-testdata is not installed";
    int argc = 1;
    char name[] = "qt_speech_recognition_test";
    char* argv[] = {name, nullptr};
    // Made before the queue and the engine, so it is destroyed after them and they have an
    // application for their whole life.
    QCoreApplication app(argc, argv);
    QtMainQueue queue;
    test::CapturedLog log;

    FileAudioEngineFactory audio(goForward, FileAudioEngine::Options{3.0, 1.5});
    // Made here rather than by a factory so that the test can watch the decoder.
    class OneRecognizer final : public SpeechRecognizerFactory {
    public:
        explicit OneRecognizer(MainQueue& q) : queue_(q) {}
        // The argument is ignored: whatever is asked for, the configured model is used.
        std::unique_ptr<SpeechRecognizer> makeRecognizer(std::string_view) override {
            auto r = std::make_unique<PocketsphinxRecognizer>(
                queue_, PocketsphinxRecognizer::Options{JOTWING_POCKETSPHINX_MODELDIR, 0.5});
            // The caller owns the recogniser and this pointer only watches it. It is null until
            // makeRecognizer has run, and the test reads it only after a transcript has arrived.
            made = r.get();
            return r;
        }
        PocketsphinxRecognizer* made = nullptr;

    private:
        MainQueue& queue_;
    } recognizers(queue);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, recognizers, authorization, queue, log);
    std::string transcript;
    speech.onTranscriptUpdate = [&](const std::string& t) { transcript = t; };
    float loudest = 0;
    auto levels = speech.audioLevel.subscribeChanges([&](float v) { loudest = std::max(loudest, v); });

    speech.startRecording();
    // Earlier, partial transcripts may pass by; the wait ends when the whole phrase matches.
    ASSERT_TRUE(processEventsUntil([&] { return transcript == "go forward ten meters"; })) << transcript;
    EXPECT_GT(loudest, 0.3f);
    EXPECT_TRUE(log.contains("Speech recognition authorized"));
    // Seeing the decoder loaded here gives the final wait its meaning, as it could otherwise pass
    // with a decoder that was never loaded.
    EXPECT_TRUE(recognizers.made->decoderLoaded());

    speech.stopRecording();
    ASSERT_TRUE(processEventsUntil([&] { return !recognizers.made->decoderLoaded(); }));
}

} // namespace
} // namespace jotwing
