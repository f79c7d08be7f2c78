/*
 * Plays a recorded phrase through the speech engine and the PocketSphinx recogniser and checks the
 * transcripts, threads and errors that result. Some tests drive SpeechEngine with a file-backed
 * audio engine; others append buffers to a recognition request themselves. Results come back
 * through the main queue, which is the fixture's virtual clock, so a test has to run that queue
 * before it sees them. Decoding itself takes real time on another thread, which is why the tests
 * wait for conditions and not for fixed times.
 */
#include "backends/desktop/file_audio_engine.h"
#include "backends/desktop/pocketsphinx_recognizer.h"
#include "input/speech_engine.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::VirtualTime;
using test::runMainQueueUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string dataDir = "/usr/share/pocketsphinx/test/data";
const std::string goForward = dataDir + "/goforward.raw";

// A skip in SetUp keeps the test body from running, so the tests can take the model and the
// recording for granted. time and log are fixture members and therefore outlive the engines and
// recognisers that the test bodies hand them to.
class SpeechRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR))
            GTEST_SKIP() << "pocketsphinx-en-us is not installed";
        if (::access(goForward.c_str(), R_OK) != 0) GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    }
    VirtualTime time;
    CapturedLog log;
};

// Remembers the engines it makes so that the test can see how far playback went.
class WatchedFileEngines final : public AudioEngineFactory {
public:
    WatchedFileEngines(std::string path, FileAudioEngine::Options options) : path_(std::move(path)), options_(options) {}
    std::unique_ptr<AudioEngine> makeAudioEngine() override {
        auto engine = std::make_unique<FileAudioEngine>(path_, options_);
        // Does not own the engine, which belongs to the caller: last may be used just as long as
        // that engine lives, and the next call replaces it.
        last = engine.get();
        return engine;
    }
    FileAudioEngine* last = nullptr;

private:
    std::string path_;
    FileAudioEngine::Options options_;
};

TEST_F(SpeechRecognitionTest, SpeechEngineTurnsARecordingIntoGrowingTranscripts) {
    // The first option is the pace, with 1.0 as real time, and the second the silence after the
    // recording, so this plays at three times the normal speed.
    WatchedFileEngines audio(goForward, FileAudioEngine::Options{3.0, 1.5});
    PocketsphinxRecognizerFactory recognizers(time);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, recognizers, authorization, time, log);
    std::vector<std::string> updates;
    std::vector<std::string> completions;
    speech.onTranscriptUpdate = [&](const std::string& t) { updates.push_back(t); };
    speech.onRecordingComplete = [&](const std::string& t) { completions.push_back(t); };
    float loudest = 0;
    auto levels = speech.audioLevel.subscribeChanges([&](float v) { loudest = std::max(loudest, v); });

    speech.startRecording();
    ASSERT_TRUE(speech.isRecording.get());
    // Waiting for the end of playback as well as the full phrase gives weight to the later check
    // that no completion has arrived.
    ASSERT_TRUE(runMainQueueUntil(time, [&] {
        return audio.last->finishedPlaying() && !updates.empty() && updates.back() == "go forward ten meters";
    })) << (updates.empty() ? std::string("no transcript") : updates.back());

    RecordProperty("transcripts", ::testing::PrintToString(updates));
    ASSERT_GE(updates.size(), 3u) << ::testing::PrintToString(updates);
    // A result with the same text as the one before must not cause another update.
    for (std::size_t i = 1; i < updates.size(); ++i) EXPECT_NE(updates[i], updates[i - 1]);
    EXPECT_LT(updates.front().size(), updates.back().size());
    EXPECT_THAT(completions, IsEmpty()); // finals come only after the end of the audio
    EXPECT_GT(loudest, 0.3f);

    speech.stopRecording();
    // Runs what stopping left on the queue, so that the level and the log lines are final when
    // they are read.
    time.runUntilIdle();
    EXPECT_EQ(speech.audioLevel.get(), 0.0f);
    // The authorisation is logged once the main queue first runs, after the start.
    EXPECT_THAT(log.lines(), ElementsAre("🎤 Audio engine prepared and ready", "🎤 startRecording() called",
                                         "✅ Recording started successfully", "Speech recognition authorized",
                                         "🛑 Recording stopped and cleaned up"));
}

TEST_F(SpeechRecognitionTest, TheFirstWordsSpokenWhileTheDecoderLoadsAreRecognised) {
    // A fresh recogniser: its decoder loads on its own thread once recording has started, while
    // the microphone (here the recording, in real time) already delivers the first words.
    WatchedFileEngines audio(goForward, FileAudioEngine::Options{1.0, 1.0});
    // Keeps a pointer to the recogniser it hands out, so the test can ask decoderLoaded() about an
    // object the engine owns.
    class WatchedRecognizers final : public SpeechRecognizerFactory {
    public:
        explicit WatchedRecognizers(MainQueue& q) : queue(q) {}
        std::unique_ptr<SpeechRecognizer> makeRecognizer(std::string_view) override {
            auto made = std::make_unique<PocketsphinxRecognizer>(queue);
            last = made.get();
            return made;
        }
        MainQueue& queue;
        PocketsphinxRecognizer* last = nullptr;
    } recognizers(time);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, recognizers, authorization, time, log);
    ASSERT_NE(recognizers.last, nullptr);
    EXPECT_FALSE(recognizers.last->decoderLoaded()) << "nothing is loaded before a recording starts";
    std::vector<std::string> updates;
    speech.onTranscriptUpdate = [&](const std::string& t) { updates.push_back(t); };

    const auto started = std::chrono::steady_clock::now();
    speech.startRecording();
    ASSERT_TRUE(speech.isRecording.get());
    std::uint64_t buffersBeforeDecoder = 0;
    ASSERT_TRUE(runMainQueueUntil(
        time,
        [&] {
            // Read in this order: a buffer counted before the decoder was seen loaded came first.
            const auto delivered = audio.last->buffersDelivered();
            if (!recognizers.last->decoderLoaded()) return false;
            buffersBeforeDecoder = delivered;
            return true;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(1)));
    const auto loadMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("decoder_ready_after_ms", static_cast<int>(loadMs));
    RecordProperty("buffers_before_decoder", static_cast<int>(buffersBeforeDecoder));
    EXPECT_GE(buffersBeforeDecoder, 1u) << "audio was already flowing while the decoder loaded";

    ASSERT_TRUE(runMainQueueUntil(time, [&] { return !updates.empty() && updates.back() == "go forward ten meters"; }))
        << (updates.empty() ? std::string("no transcript") : updates.back());
    // The wait above guarantees that updates is not empty. Two characters are compared because the
    // first result may hold just part of the phrase.
    EXPECT_EQ(updates.front().substr(0, 2), "go") << "the first word is there from the first result on";
    speech.stopRecording();
}

TEST_F(SpeechRecognitionTest, DestructionWhileRecordingAndDecodingEndsEveryThread) {
    // Long trailing silence: still playing when the engine goes, however slow the machine.
    WatchedFileEngines audio(goForward, FileAudioEngine::Options{1.0, 60.0});
    PocketsphinxRecognizerFactory recognizers(time);
    OfflineSpeechAuthorization authorization;
    std::vector<std::string> updates;
    {
        SpeechEngine speech(audio, recognizers, authorization, time, log);
        speech.onTranscriptUpdate = [&](const std::string& t) { updates.push_back(t); };
        speech.startRecording();
        ASSERT_TRUE(runMainQueueUntil(time, [&] { return !updates.empty(); }));
        // Confirms that the block ends in mid-playback. last must be read in here, since the
        // engine it points at goes away with speech.
        ASSERT_FALSE(audio.last->finishedPlaying());
        // Buffers and results still on their way.
    }
    // Counted after the destructor: callbacks still on the queue run next, and none of them may
    // add a transcript.
    const auto seen = updates.size();
    time.runUntilIdle();
    EXPECT_EQ(updates.size(), seen);
}

TEST_F(SpeechRecognitionTest, EndOfAudioGivesAFinalResultAndAnIdleDecoderIsReleased) {
    // An idle decoder is kept for 30 on the virtual clock, a limit that the end of each round
    // steps across.
    PocketsphinxRecognizer recognizer(time, PocketsphinxRecognizer::Options{JOTWING_POCKETSPHINX_MODELDIR, 30.0});
    EXPECT_FALSE(recognizer.decoderLoaded());

    std::vector<float> samples;
    double rate = 0;
    std::string error;
    ASSERT_TRUE(readPcm16Recording(goForward, samples, rate, error)) << error;

    // The first round reports partial results and the second does not. Both use one recogniser,
    // and the first ends with the decoder released, so the second also shows that it is loaded
    // again on demand.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto request = std::make_shared<AudioBufferRecognitionRequest>();
        request->setShouldReportPartialResults(round == 0);
        std::vector<SpeechRecognitionResult> results;
        std::vector<std::string> errors;
        auto task = recognizer.recognitionTask(request, [&](const auto& result, const auto& err) {
            if (result) results.push_back(*result);
            if (err) errors.push_back(err->description);
        });
        // Feeds the recording in pieces of 1024 frames, with a shorter last one where the length
        // requires it: 2500 samples would go out as 1024, 1024 and 452.
        for (std::size_t offset = 0; offset < samples.size(); offset += 1024) {
            const float* channels[] = {samples.data() + offset};
            AudioBuffer buffer;
            buffer.floatChannelData = channels;
            buffer.frameLength = static_cast<std::uint32_t>(std::min<std::size_t>(1024, samples.size() - offset));
            buffer.channelCount = 1;
            buffer.sampleRate = rate;
            request->append(buffer);
        }
        request->endAudio();
        ASSERT_TRUE(runMainQueueUntil(time, [&] { return !results.empty() && results.back().isFinal; }));
        EXPECT_THAT(errors, IsEmpty());
        EXPECT_EQ(results.back().text, "go forward ten meters");
        if (round == 0) {
            EXPECT_GE(results.size(), 2u);
        } else {
            EXPECT_EQ(results.size(), 1u); // partial results off
        }
        EXPECT_TRUE(recognizer.decoderLoaded());

        // Idle, in virtual time: kept for a while, then released.
        time.advance(29);
        // 29 is still inside the limit of 30; the next step makes 31 and passes it.
        EXPECT_TRUE(recognizer.decoderLoaded());
        time.advance(2);
        // The release is not expected the moment the clock has moved, so the queue is run until
        // the decoder reports that it is gone.
        ASSERT_TRUE(runMainQueueUntil(time, [&] { return !recognizer.decoderLoaded(); }));
    }
}

TEST_F(SpeechRecognitionTest, ACancelledTaskDeliversNothingMore) {
    std::vector<std::string> seen;
    {
        PocketsphinxRecognizer recognizer(time);
        auto request = std::make_shared<AudioBufferRecognitionRequest>();
        request->setShouldReportPartialResults(true);
        auto task = recognizer.recognitionTask(request, [&](const auto& result, const auto&) {
            if (result) seen.push_back(result->text);
        });
        std::vector<float> samples;
        double rate = 0;
        std::string error;
        ASSERT_TRUE(readPcm16Recording(goForward, samples, rate, error)) << error;
        const float* channels[] = {samples.data()};
        AudioBuffer buffer;
        buffer.floatChannelData = channels;
        buffer.frameLength = static_cast<std::uint32_t>(samples.size());
        buffer.channelCount = 1;
        buffer.sampleRate = rate;
        request->append(buffer);
        ASSERT_TRUE(runMainQueueUntil(time, [&] { return !seen.empty(); }));
        // The order matters: cancel first, then drop what had arrived, then end the audio. Without
        // the cancel, the end of the audio would produce a final result and seen would fill again.
        task->cancel();
        seen.clear();
        request->endAudio();
        // The recogniser goes away with work possibly still queued; nothing arrives any more.
    }
    time.runUntilIdle();
    EXPECT_THAT(seen, IsEmpty());
}

// The task outlives its recogniser and its audio never ends (a live microphone): destroying the
// recogniser must still end the decoding instead of waiting for the end of the audio.
TEST_F(SpeechRecognitionTest, DestroyingTheRecognizerDuringADecodeReturnsPromptly) {
    std::vector<float> samples;
    double rate = 0;
    std::string error;
    ASSERT_TRUE(readPcm16Recording(goForward, samples, rate, error)) << error;
    auto request = std::make_shared<AudioBufferRecognitionRequest>();
    request->setShouldReportPartialResults(true);
    auto recognizer = std::make_unique<PocketsphinxRecognizer>(time);
    std::vector<std::string> seen;
    auto task = recognizer->recognitionTask(request, [&](const auto& result, const auto&) {
        if (result) seen.push_back(result->text);
    });

    // The recording over and over, 100 ms every 20 ms, until the test ends (also when it fails).
    struct Microphone {
        std::atomic<bool> stop{false};
        std::thread thread;
        // Runs when a failed ASSERT leaves the test early too. A std::thread destroyed while
        // joinable ends the program, and as microphone is declared after samples and request, the
        // thread has stopped before they go.
        ~Microphone() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } microphone;
    microphone.thread = std::thread([&] {
        // Wrapping at size minus 1600 keeps a full 1600 frames after the offset. With 40000
        // samples the modulus is 38400: after 36800 comes 38400, which wraps to 0. The recording
        // must be longer than 1600 samples.
        for (std::size_t offset = 0; !microphone.stop.load(); offset = (offset + 1600) % (samples.size() - 1600)) {
            const float* channels[] = {samples.data() + offset};
            AudioBuffer buffer;
            buffer.floatChannelData = channels;
            buffer.frameLength = 1600;
            buffer.channelCount = 1;
            buffer.sampleRate = rate;
            request->append(buffer);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    ASSERT_TRUE(runMainQueueUntil(time, [&] { return !seen.empty(); })) << "decoding is under way";

    // Destroys the recogniser on another thread, so that a destructor that hangs shows up as a
    // timeout after 10 seconds and does not block the test.
    auto destroyed = std::async(std::launch::async, [&] { recognizer.reset(); });
    const bool prompt = destroyed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!prompt) request->endAudio(); // let the worker go, so the test can end
    // Needed on both paths: seen is counted next, and the recogniser must be gone by then.
    destroyed.wait();
    EXPECT_TRUE(prompt) << "the destructor waited for the audio to end";
    const auto before = seen.size();
    time.runUntilIdle();
    EXPECT_EQ(seen.size(), before) << "nothing is delivered once the recogniser is gone";
    task.reset();
}

TEST_F(SpeechRecognitionTest, AMissingModelIsAnErrorThatStopsTheRecording) {
    FileAudioEngineFactory audio(goForward, FileAudioEngine::Options{0.0, 0.0});
    PocketsphinxRecognizerFactory recognizers(time, PocketsphinxRecognizer::Options{"/nonexistent/model", 60.0});
    // The factory returns nothing when the model is missing. The one below makes the recogniser
    // regardless, so the failure appears once a recording has started.
    EXPECT_EQ(recognizers.makeRecognizer("en-US"), nullptr);

    // A recogniser whose model disappeared after it was made.
    class Broken final : public SpeechRecognizerFactory {
    public:
        explicit Broken(MainQueue& q) : queue(q) {}
        std::unique_ptr<SpeechRecognizer> makeRecognizer(std::string_view) override {
            return std::make_unique<PocketsphinxRecognizer>(
                queue, PocketsphinxRecognizer::Options{"/nonexistent/model", 60.0});
        }
        MainQueue& queue;
    } broken(time);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, broken, authorization, time, log);
    speech.startRecording();
    // Nothing here calls stopRecording(): the recogniser's error has to end the recording while
    // the queue runs.
    ASSERT_TRUE(runMainQueueUntil(time, [&] { return !speech.isRecording.get(); }));
    EXPECT_TRUE(log.contains("🛑 Recording stopped and cleaned up"));
}

TEST_F(SpeechRecognitionTest, AnUnreadableRecordingFailsTheStart) {
    FileAudioEngineFactory audio("/nonexistent/recording.raw", FileAudioEngine::Options{});
    PocketsphinxRecognizerFactory recognizers(time);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, recognizers, authorization, time, log);
    speech.startRecording();
    // Checked without running the queue, since a failed start must show as soon as
    // startRecording() returns.
    EXPECT_FALSE(speech.isRecording.get());
    EXPECT_TRUE(log.hasError("Audio engine failed to start: Could not open /nonexistent/recording.raw: "
                             "No such file or directory"));
    // A reset must also work when no recording ever got going.
    speech.reset();
    EXPECT_TRUE(log.contains("✅ SpeechEngine reset complete"));
}

TEST_F(SpeechRecognitionTest, OnlyEnglishIsOffered) {
    PocketsphinxRecognizerFactory recognizers(time);
    // Either separator and the bare language are accepted as English; an empty locale is not taken
    // as a default.
    for (const char* locale : {"en-US", "en_US", "en"}) EXPECT_NE(recognizers.makeRecognizer(locale), nullptr) << locale;
    for (const char* locale : {"de-DE", "fr", ""}) EXPECT_EQ(recognizers.makeRecognizer(locale), nullptr) << locale;
}

} // namespace
} // namespace jotwing
