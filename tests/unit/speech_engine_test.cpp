/*
 * Runs SpeechEngine against fakes for the audio engine, the recogniser, the authorisation prompt
 * and the clock, and checks its log lines, engine calls, published values and callbacks. Work that
 * the engine posts to the main thread waits in VirtualTime until a test calls runUntilIdle(), so a
 * test can look at the state on both sides of that point. The usual path is to build the engine
 * through the fixture, clear the recorded history, act, and compare whole sequences, which makes
 * order and absence part of the check. Recogniser results are delivered straight to the engine's
 * handler, without passing through that queue. The last test adds a real capture thread that races
 * with starts and stops.
 */
#include "input/speech_engine.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_audio_engine.h"
#include "support/fakes/fake_speech_recognizer.h"
#include "support/fakes/virtual_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::FakeAudioEngine;
using test::FakeAudioEngineFactory;
using test::FakeSpeechAuthorization;
using test::FakeSpeechRecognizerFactory;
using test::VirtualTime;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Log lines are compared whole, so these must match the engine's text exactly, emoji included. The
// failure tests look for an error twice: with its ❌ prefix in lines(), and without it through
// hasError().
const char* const prepared = "🎤 Audio engine prepared and ready";
const char* const startCalled = "🎤 startRecording() called";
const char* const started = "✅ Recording started successfully";
const char* const stopped = "🛑 Recording stopped and cleaned up";
const char* const resetting = "🔄 Resetting SpeechEngine...";
const char* const resetDone = "✅ SpeechEngine reset complete";

// The fakes are declared before speech, so they are built first and destroyed after the engine
// that was constructed from them.
struct Fixture {
    VirtualTime time;
    CapturedLog log;
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    FakeSpeechAuthorization authorization;
    std::unique_ptr<SpeechEngine> speech;
    std::vector<std::string> events; // "update:<text>" / "complete:<text>"

    // Works before make(), because the factory already holds its fake engine; tests use this to
    // set format, slowStart or hasInputNode ahead of construction. The tests that call makeNone()
    // do not use it afterwards.
    FakeAudioEngine& engine() { return *audio.engine; }

    // The callbacks capture this, so a Fixture must stay where it was created and not be copied or
    // moved once make() has run.
    SpeechEngine& make() {
        speech = std::make_unique<SpeechEngine>(audio, recognizers, authorization, time, log);
        speech->onTranscriptUpdate = [this](const std::string& t) { events.push_back("update:" + t); };
        speech->onRecordingComplete = [this](const std::string& t) { events.push_back("complete:" + t); };
        return *speech;
    }
    // Leaves a recording in progress with empty histories, so a test sees just what its own
    // actions add. No runUntilIdle() is needed: unless slowStart is set, the fake's start has
    // taken effect by the time startRecording() returns.
    SpeechEngine& started() {
        make();
        speech->startRecording();
        log.clear();
        engine().calls.clear();
        return *speech;
    }
    // The level the main thread publishes after one mono buffer.
    float levelAfter(const std::vector<float>& samples, std::uint32_t stride = 1) {
        // The tap computes the level during deliver() but posts it to the main queue, so the queue
        // has to run before audioLevel is read.
        engine().deliver(samples, stride);
        time.runUntilIdle();
        return speech->audioLevel.get();
    }
};

TEST(SpeechEngineConstruction, PreparesTheEngineAndAsksForEnglishRecognition) {
    Fixture f;
    f.make();
    EXPECT_THAT(f.log.lines(), ElementsAre(prepared));
    EXPECT_THAT(f.engine().calls, ElementsAre("prepare"));
    EXPECT_THAT(f.recognizers.requestedLocales, ElementsAre("en-US"));
    EXPECT_FALSE(f.speech->isRecording.get());
    EXPECT_EQ(f.speech->audioLevel.get(), 0.0f);
    // The authorisation request is still unanswered here, yet the checks above already hold:
    // construction does not wait for permission.
    EXPECT_EQ(f.authorization.handlers.size(), 1u);
}

TEST(SpeechEngineConstruction, LogsTheAuthorisationOnTheMainQueue) {
    struct Case {
        PermissionStatus status;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {PermissionStatus::granted, {"Speech recognition authorized"}},
        {PermissionStatus::notDetermined, {"Speech recognition not authorized: not determined"}},
        {PermissionStatus::restricted, {"Speech recognition not authorized: restricted"}},
        {PermissionStatus::denied, {"Speech recognition not authorized: denied"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(permissionStatusName(c.status));
        Fixture f;
        f.make();
        f.log.clear();
        // The answer may come from any thread; it is logged only once the main queue runs.
        std::thread([&] { f.authorization.answer(c.status); }).join();
        // join() guarantees that the answer has been given by now, so an empty log means the line
        // was posted and not merely late.
        EXPECT_THAT(f.log.lines(), IsEmpty());
        f.time.runUntilIdle();
        EXPECT_EQ(f.log.lines(), c.lines);
    }
}

TEST(SpeechEngineStart, InstallsOneTapAndStartsTheEngine) {
    Fixture f;
    // Set before the engine is built, so the checks on tapFormatUsed show that the tap takes its
    // format from the input.
    f.engine().format = AudioFormat{44100.0, 2, true};
    f.make();
    f.engine().calls.clear();
    f.speech->startRecording();

    EXPECT_THAT(f.log.lines(), ElementsAre(prepared, startCalled, started));
    EXPECT_TRUE(f.speech->isRecording.get());
    // The tap is removed before one is installed even on a first start, which lets a start follow
    // any earlier state without knowing it. The engine starts last, when the tap is ready to
    // receive its first buffer.
    EXPECT_THAT(f.engine().calls, ElementsAre("prepare", "removeTap", "installTap", "prepare", "start"));
    EXPECT_EQ(f.engine().tapBus, 0);
    EXPECT_EQ(f.engine().tapBufferSize, 1024u);
    EXPECT_EQ(f.engine().tapFormatUsed.sampleRate, 44100.0);
    EXPECT_EQ(f.engine().tapFormatUsed.channelCount, 2u);

    ASSERT_EQ(f.recognizers.recognizer->tasks.size(), 1u);
    auto request = f.recognizers.recognizer->tasks[0]->request;
    EXPECT_TRUE(request->shouldReportPartialResults());
    // The tap feeds the task's request.
    f.engine().deliver(std::vector<float>{0.25f, -0.5f});
    // A zero wait is enough, because deliver() has already run the tap on this thread.
    auto audio = request->take(std::chrono::milliseconds(0));
    ASSERT_EQ(audio.chunks.size(), 1u);
    EXPECT_THAT(audio.chunks[0].samples, ElementsAre(0.25f, -0.5f));
    EXPECT_FALSE(audio.ended);
}

TEST(SpeechEngineStart, WhileRecordingStopsThenStartsAfreshWithANewRequestAndTask) {
    Fixture f;
    f.started();
    // Kept so that the first task and its request can still be inspected after the engine has
    // replaced them.
    auto first = f.recognizers.recognizer->tasks[0];
    f.speech->startRecording();

    // The stopped line in the middle shows that a restart goes through the whole stop, which is
    // also what cancels the old task and ends its audio.
    EXPECT_THAT(f.log.lines(), ElementsAre(startCalled, "⚠️ Already recording, stopping first", stopped, started));
    EXPECT_TRUE(first->cancelled);
    EXPECT_TRUE(first->request->take(std::chrono::milliseconds(0)).ended);
    ASSERT_EQ(f.recognizers.recognizer->tasks.size(), 2u);
    EXPECT_NE(f.recognizers.recognizer->tasks[1]->request, first->request);
    EXPECT_TRUE(f.speech->isRecording.get());
    // A tap installed over an existing one would be counted here, so zero means that the old tap
    // went first.
    EXPECT_EQ(f.engine().refusedTaps, 0);
    EXPECT_TRUE(f.engine().hasTap());
}

TEST(SpeechEngineStart, StopsAnEngineFoundRunning) {
    Fixture f;
    f.make();
    // Sets the engine running while isRecording is still false, which takes a different branch
    // from a restart during a recording.
    f.engine().running = true;
    f.log.clear();
    f.engine().calls.clear();
    f.speech->startRecording();
    // There is no stopped line: this branch halts the audio engine without going through the full
    // stop.
    EXPECT_THAT(f.log.lines(), ElementsAre(startCalled, "⚠️ Audio engine already running, stopping first", started));
    // The first two calls halt the running engine. The other four are the normal start sequence,
    // which brings its own removeTap, hence two in a row.
    EXPECT_THAT(f.engine().calls, ElementsAre("stop", "removeTap", "removeTap", "installTap", "prepare", "start"));
    EXPECT_TRUE(f.speech->isRecording.get());
}

TEST(SpeechEngineStart, FailureIsLoggedAndTheNextStartInstallsNoSecondTap) {
    Fixture f;
    f.make();
    f.engine().startError = "Connection refused";
    f.log.clear();
    f.speech->startRecording();
    EXPECT_THAT(f.log.lines(), ElementsAre(startCalled, "❌ Audio engine failed to start: Connection refused"));
    EXPECT_TRUE(f.log.hasError("Audio engine failed to start: Connection refused"));
    EXPECT_FALSE(f.speech->isRecording.get());

    f.engine().startError.clear();
    f.speech->startRecording();
    EXPECT_TRUE(f.speech->isRecording.get());
    // The failed start left its tap installed, so the second start succeeds only because it
    // removes that tap before installing its own.
    EXPECT_EQ(f.engine().refusedTaps, 0);
    // The failed attempt's task is dropped and ends its deliveries.
    EXPECT_TRUE(f.recognizers.recognizer->tasks[0]->destroyed);
}

// An engine that takes its time to start (a slow or silent audio server) does not hold the main
// thread: startRecording returns, and the outcome arrives later through the main queue.
TEST(SpeechEngineStart, ASlowEngineStartReturnsAtOnceAndItsOutcomeArrivesLater) {
    for (const std::string error : {"", "Timed out connecting to the audio server"}) {
        SCOPED_TRACE(error.empty() ? "success" : "failure");
        Fixture f;
        f.engine().slowStart = true;
        f.engine().startError = error;
        f.make();
        f.log.clear();
        f.speech->startRecording();
        // Neither outcome line is present yet: the call has been logged, the tap installed, and
        // the rest waits for the engine's answer.
        EXPECT_THAT(f.log.lines(), ElementsAre(startCalled));
        EXPECT_FALSE(f.speech->isRecording.get());
        EXPECT_TRUE(f.engine().hasTap()) << "ready for the first buffer";

        std::thread([&] { f.engine().answerStart(); }).join(); // the engine's own thread
        EXPECT_THAT(f.log.lines(), ElementsAre(startCalled)) << "applied on the main thread only";
        // Running the queue applies the answer, and isRecording and the outcome line change
        // together at this point.
        f.time.runUntilIdle();
        if (error.empty()) {
            EXPECT_THAT(f.log.lines(), ElementsAre(startCalled, started));
            EXPECT_TRUE(f.speech->isRecording.get());
        } else {
            EXPECT_THAT(f.log.lines(), ElementsAre(startCalled, "❌ Audio engine failed to start: " + error));
            EXPECT_FALSE(f.speech->isRecording.get());
        }
    }
}

TEST(SpeechEngineStart, AStopOrResetBeforeTheEngineAnswersCancelsTheStart) {
    for (bool viaReset : {false, true}) {
        SCOPED_TRACE(viaReset ? "reset" : "stop");
        Fixture f;
        f.engine().slowStart = true;
        f.make();
        f.speech->startRecording();
        // Stopping clears the fake's pendingStart, so this copy is what allows an answer to arrive
        // after the stop.
        AudioStartHandler late = f.engine().pendingStart; // an answer already on its way
        f.engine().calls.clear();
        if (viaReset) f.speech->reset();
        else f.speech->stopRecording();
        // isRecording is still false here, so the stop cannot depend on that flag alone. A stop
        // with no start pending makes no such call, as WhenIdleStillCleansUpAndLogs shows.
        EXPECT_EQ(f.engine().calls.front(), "stop") << "the start in progress is stopped";
        EXPECT_FALSE(f.engine().pendingStart);

        // A success is the telling case: if it were applied, isRecording would turn true after the
        // caller had already stopped.
        late(AudioStartResult{true, {}});
        f.time.runUntilIdle();
        EXPECT_FALSE(f.speech->isRecording.get());
        EXPECT_FALSE(f.log.contains(started));
    }
}

TEST(SpeechEngineStart, ASecondStartWhileTheFirstIsStillStartingReplacesIt) {
    Fixture f;
    f.engine().slowStart = true;
    f.make();
    f.speech->startRecording();
    AudioStartHandler first = f.engine().pendingStart;
    f.log.clear();
    f.speech->startRecording();
    // The message is the one for a running engine, not the one for a recording, because
    // isRecording stays false until a start has been answered.
    EXPECT_THAT(f.log.lines(), ElementsAre(startCalled, "⚠️ Audio engine already running, stopping first"));
    // The first attempt's failure is answered before the second attempt's success, so the engine
    // has to tell the two apart by attempt and not by order of arrival.
    first(AudioStartResult{false, "first attempt"});
    f.engine().answerStart();
    f.time.runUntilIdle();
    EXPECT_TRUE(f.speech->isRecording.get());
    EXPECT_FALSE(f.log.contains("❌ Audio engine failed to start: first attempt")) << "an outdated answer is ignored";
    EXPECT_EQ(f.engine().refusedTaps, 0);
}

TEST(SpeechEngineStart, WithoutAudioEngineOrInputNodeLogsAndStaysIdle) {
    for (bool noEngine : {true, false}) {
        SCOPED_TRACE(noEngine ? "no engine" : "no input node");
        Fixture f;
        if (noEngine) {
            f.audio.makeNone();
        } else {
            f.engine().hasInputNode = false;
        }
        f.make();
        f.log.clear();
        f.speech->startRecording();
        // A missing engine and an engine without an input node end in the same way, with one
        // shared message.
        EXPECT_THAT(f.log.lines(), ElementsAre(startCalled, "❌ Audio engine or input node is nil"));
        EXPECT_TRUE(f.log.hasError("Audio engine or input node is nil"));
        EXPECT_FALSE(f.speech->isRecording.get());
        // The check comes before a recognition task is created, so this early exit leaves none to
        // cancel.
        EXPECT_THAT(f.recognizers.recognizer->tasks, IsEmpty());
    }
}

TEST(SpeechEngineStop, TearsDownCancellingTheTaskBeforeEndingTheAudio) {
    Fixture f;
    f.started();
    // Raises the level above zero first, so that the drop to zero during the stop is a change the
    // subscriber can see.
    f.engine().deliver(std::vector<float>(1024, 0.5f));
    f.time.runUntilIdle();
    ASSERT_GT(f.speech->audioLevel.get(), 0.0f);
    auto task = f.recognizers.recognizer->tasks[0];

    // Both subscriptions write to one list, which records the order between two separate
    // properties: isRecording falls before the level is cleared.
    std::vector<std::string> order;
    auto levelSub = f.speech->audioLevel.subscribeChanges([&](float v) { order.push_back("level " + std::to_string(v)); });
    auto recSub = f.speech->isRecording.subscribeChanges([&](bool v) { order.push_back(v ? "rec true" : "rec false"); });
    f.speech->stopRecording();

    EXPECT_THAT(order, ElementsAre("rec false", "level 0.000000"));
    EXPECT_THAT(f.engine().calls, ElementsAre("stop", "removeTap"));
    EXPECT_FALSE(f.engine().hasTap());
    EXPECT_TRUE(task->cancelled);
    EXPECT_FALSE(task->audioEndedWhenCancelled) << "the task is cancelled before the audio ends";
    EXPECT_TRUE(task->request->audioEnded());
    EXPECT_THAT(f.log.lines(), ElementsAre(stopped));
    // A cancelled task delivers nothing more.
    f.recognizers.recognizer->final("late");
    EXPECT_THAT(f.events, IsEmpty());
}

TEST(SpeechEngineStop, WhenIdleStillCleansUpAndLogs) {
    Fixture f;
    f.make();
    f.log.clear();
    f.engine().calls.clear();
    f.speech->stopRecording();
    // The audio engine is not running, so it gets no stop call, but the tap is removed regardless.
    EXPECT_THAT(f.engine().calls, ElementsAre("removeTap"));
    EXPECT_THAT(f.log.lines(), ElementsAre(stopped));
    EXPECT_EQ(f.speech->audioLevel.get(), 0.0f);
}

TEST(SpeechEngineStop, WithoutAudioEngineDoesNothing) {
    Fixture f;
    f.audio.makeNone();
    f.make();
    f.log.clear();
    // Without an audio engine the stop returns early: no log line and no change to isRecording,
    // unlike the idle stop above, which still logs.
    int changes = 0;
    auto sub = f.speech->isRecording.subscribeChanges([&](bool) { ++changes; });
    f.speech->stopRecording();
    EXPECT_THAT(f.log.lines(), IsEmpty());
    EXPECT_EQ(changes, 0);
}

TEST(SpeechEngineReset, WhileRecordingStopsThenResetsWithoutEndingAgain) {
    Fixture f;
    f.started();
    f.speech->reset();
    // The stopped line between the two reset lines shows that reset() runs the full stop when a
    // recording is in progress. An idle reset logs no such line.
    EXPECT_THAT(f.log.lines(), ElementsAre(resetting, stopped, resetDone));
    EXPECT_FALSE(f.speech->isRecording.get());
    EXPECT_FALSE(f.engine().hasTap());
    // Started again at once.
    f.speech->startRecording();
    EXPECT_TRUE(f.speech->isRecording.get());
    EXPECT_EQ(f.engine().refusedTaps, 0);
}

TEST(SpeechEngineReset, WhenIdleDropsTheRequestWithoutEndingItsAudio) {
    Fixture f;
    f.make();
    f.engine().startError = "boom";
    f.speech->startRecording(); // leaves the request, task and tap of the attempt
    auto task = f.recognizers.recognizer->tasks[0];
    f.log.clear();
    f.engine().calls.clear();
    f.speech->reset();
    EXPECT_THAT(f.log.lines(), ElementsAre(resetting, resetDone));
    EXPECT_THAT(f.engine().calls, ElementsAre("removeTap"));
    EXPECT_TRUE(task->cancelled);
    // This is where reset() differs from stopRecording(): the task is cancelled in both, but here
    // the request is dropped without its audio being marked as ended.
    EXPECT_FALSE(task->request->take(std::chrono::milliseconds(0)).ended);
    EXPECT_FALSE(f.engine().hasTap());
}

TEST(SpeechEngineResults, ReachTheCallbacksInOrder) {
    Fixture f;
    f.started();
    auto& recognizer = *f.recognizers.recognizer;
    recognizer.partial("go");
    recognizer.partial("go forward");
    // A final result produces two events, an update with the final text and then the completion,
    // so a listener to updates alone still gets the last wording.
    recognizer.final("go forward ten meters");
    EXPECT_THAT(f.events, ElementsAre("update:go", "update:go forward", "update:go forward ten meters",
                                      "complete:go forward ten meters"));
    // A final result does not end the recording; that takes a stop, a reset or an error.
    EXPECT_TRUE(f.speech->isRecording.get());
}

TEST(SpeechEngineResults, AnErrorStopsAfterDeliveringTheResultItCarries) {
    struct Case {
        const char* name;
        std::optional<SpeechRecognitionResult> result;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"error alone", std::nullopt, {}},
        {"error with partial", SpeechRecognitionResult{"hello", false}, {"update:hello"}},
        {"error with final", SpeechRecognitionResult{"hello", true}, {"update:hello", "complete:hello"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.started();
        std::vector<std::string> seen;
        // Replaces the fixture's callback so that isRecording can be read during the delivery. It
        // is still true there because the result is handed over before the error stops the
        // recording.
        f.speech->onTranscriptUpdate = [&](const std::string& t) {
            seen.push_back("update:" + t);
            EXPECT_TRUE(f.speech->isRecording.get());
        };
        f.speech->onRecordingComplete = [&](const std::string& t) { seen.push_back("complete:" + t); };
        f.recognizers.recognizer->deliver(c.result, SpeechRecognitionError{"No speech detected"});
        EXPECT_EQ(seen, c.events);
        EXPECT_FALSE(f.speech->isRecording.get());
        // The recogniser's error leaves no line of its own; the log shows just the stop it caused.
        EXPECT_THAT(f.log.lines(), ElementsAre(stopped));
        EXPECT_FALSE(f.engine().hasTap());
    }
}

TEST(SpeechEngineResults, WithoutCallbacksNothingFails) {
    Fixture f;
    f.started();
    // Calling an empty std::function throws, so the engine has to test both callbacks before it
    // uses them.
    f.speech->onTranscriptUpdate = nullptr;
    f.speech->onRecordingComplete = nullptr;
    f.recognizers.recognizer->final("text");
    EXPECT_TRUE(f.speech->isRecording.get());
}

TEST(SpeechEngineResults, ACallbackMayDestroyTheEngine) {
    Fixture f;
    f.started();
    // This is unique_ptr::reset(), which destroys the engine, not SpeechEngine::reset(). The
    // delivery holds a final result and an error, so a completion and a stop would still follow
    // the update, and the engine must notice that it is gone before doing either.
    f.speech->onTranscriptUpdate = [&](const std::string&) { f.speech.reset(); };
    f.recognizers.recognizer->deliver(SpeechRecognitionResult{"bye", true}, SpeechRecognitionError{"x"});
    EXPECT_EQ(f.speech, nullptr);
}

TEST(SpeechEngineWithoutRecognizer, MetersLevelsButNeverCallsBack) {
    Fixture f;
    f.recognizers.offerNone();
    f.started();
    EXPECT_TRUE(f.speech->isRecording.get());
    // Metering needs the tap but no recogniser. Samples of 0.1 have an RMS of 0.1, which is -20
    // dB, and (-20 + 50) / 50 = 0.6.
    EXPECT_NEAR(f.levelAfter(std::vector<float>(1024, 0.1f)), 0.6f, 1e-5);
    EXPECT_THAT(f.events, IsEmpty());
    f.speech->stopRecording();
    EXPECT_THAT(f.log.lines(), ElementsAre(stopped));
}

// The level is (20 * log10(RMS) + 50) / 50, held between 0 and 1, so -50 dBFS and below read as 0.
// For example, -40 dBFS gives 10 / 50 = 0.2, -60 dBFS gives -0.2 and is raised to 0, and samples
// of 2.0 give about 1.12 and are cut to 1. Silence has no finite logarithm and must still come out
// as 0.
TEST(SpeechEngineLevel, FollowsTheDecibelScale) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::uint32_t stride;
        float level;
    };
    std::vector<float> square(1024);
    // The samples average to zero while their RMS is 1, so a plain mean would read this signal as
    // silence.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 1.0f : -1.0f;
    std::vector<float> strided(2048);
    // Odd positions are much louder than even ones, so ignoring the stride would show: the RMS
    // would be about 0.64 instead of 0.07, and the expected level is about 0.54.
    for (std::size_t i = 0; i < strided.size(); ++i) strided[i] = i % 2 ? 0.9f : 0.1f;
    const std::vector<Case> cases = {
        {"silence", std::vector<float>(1024, 0.0f), 1, 0.0f},
        {"full-scale square", square, 1, 1.0f},
        {"0.1 is -20 dBFS", std::vector<float>(1024, 0.1f), 1, 0.6f},
        {"0.001 is -60 dBFS", std::vector<float>(1024, 0.001f), 1, 0.0f},
        {"above full scale", std::vector<float>(512, 2.0f), 1, 1.0f},
        {"0.01 is -40 dBFS", std::vector<float>(256, -0.01f), 1, 0.2f},
        // Stride 2 over 1024 frames: indices 0, 2, ... below 1024 (all 0.1), divided by 1024:
        // RMS = sqrt(512 * 0.01 / 1024) = 0.0707, -23 dBFS.
        {"stride 2 reads every other sample", strided, 2, static_cast<float>((20 * std::log10(std::sqrt(0.005)) + 50) / 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.started();
        // The level starts at 0, so without this the cases that expect 0 would pass even if
        // nothing were published.
        f.speech->audioLevel = 0.5f; // a previous level that every case replaces
        EXPECT_NEAR(f.levelAfter(c.samples, c.stride), c.level, 1e-5);
    }
}

TEST(SpeechEngineLevel, ABufferWithoutFloatDataLeavesTheLevelUnchanged) {
    Fixture f;
    f.started();
    // Brings the level to 0.6 first, so that "unchanged" can be told from "cleared to 0".
    f.levelAfter(std::vector<float>(1024, 0.1f));
    AudioBuffer integerBuffer;
    integerBuffer.frameLength = 1024;
    integerBuffer.channelCount = 1;
    // The assertion confirms that a tap took the buffer; otherwise the level would stay the same
    // for the wrong reason.
    ASSERT_TRUE(f.engine().deliver(integerBuffer));
    f.time.runUntilIdle();
    EXPECT_NEAR(f.speech->audioLevel.get(), 0.6f, 1e-5);
}

TEST(SpeechEngineLevel, IsPublishedOnlyWhenTheMainQueueRuns) {
    Fixture f;
    f.started();
    std::vector<float> seen;
    auto sub = f.speech->audioLevel.subscribeChanges([&](float v) { seen.push_back(v); });
    f.engine().deliver(std::vector<float>(1024, 0.1f));
    f.engine().deliver(std::vector<float>(1024, 1.0f));
    EXPECT_THAT(seen, IsEmpty());
    f.time.runUntilIdle();
    // Two buffers give two updates in the order of delivery; the later one does not replace the
    // one still waiting.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], 0.6f, 1e-5);
    EXPECT_FLOAT_EQ(seen[1], 1.0f);
}

TEST(SpeechEngineLevel, ALevelFromBeforeAStopIsNotPublishedAfterIt) {
    Fixture f;
    f.started();
    f.engine().deliver(std::vector<float>(1024, 0.1f)); // posted, not yet run
    f.speech->stopRecording();
    // The queued 0.6 runs after the stop has set the level to 0. If it were published, the meter
    // would stay at 0.6 with no recording to correct it.
    f.time.runUntilIdle();
    EXPECT_EQ(f.speech->audioLevel.get(), 0.0f);
}

TEST(SpeechEngineLifetime, DestructionWhileRecordingLeavesNothingBehind) {
    Fixture f;
    f.started();
    auto task = f.recognizers.recognizer->tasks[0];
    // A copy of the handler outlives both task and engine, so calling it later must detect that
    // the engine has gone instead of reaching into it.
    auto handler = task->handler;
    f.engine().deliver(std::vector<float>(1024, 0.1f));
    f.authorization.answer(PermissionStatus::granted);
    // Destroys the engine in mid-recording with a level and an authorisation line still queued; no
    // stopRecording() comes first, so destruction itself has to drop the task.
    f.speech.reset();
    EXPECT_TRUE(task->destroyed);
    // Posted levels, the authorisation log and a late result do nothing once it is gone.
    f.time.runUntilIdle();
    handler(SpeechRecognitionResult{"late", true}, SpeechRecognitionError{"late"});
    EXPECT_THAT(f.events, IsEmpty());
    EXPECT_FALSE(f.log.contains("Speech recognition authorized"));
}

TEST(SpeechEngineThreads, CaptureThreadBuffersRaceWithStartsAndStops) {
    Fixture f;
    f.make();
    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    FakeAudioEngine& engine = f.engine();
    // This thread touches just the fake audio engine, its own samples and the two atomics.
    // deliver() reports false while no tap is installed, which happens between a stop and the next
    // start.
    std::thread capture([&] {
        const std::vector<float> samples(1024, 0.1f);
        while (!done.load()) {
            if (engine.deliver(samples)) delivered.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Needs no lock: levels are published on the main queue, and that runs on this thread inside
    // runUntilIdle().
    std::vector<float> levels;
    auto sub = f.speech->audioLevel.subscribeChanges([&](float v) { levels.push_back(v); });
    for (int i = 0; i < 200; ++i) {
        f.speech->startRecording();
        f.time.runUntilIdle();
        // Every third round ends with reset(), the others with stopRecording(), so both ways out
        // meet the race.
        if (i % 3 == 0) {
            f.speech->reset();
        } else {
            f.speech->stopRecording();
        }
        f.time.runUntilIdle();
        // The capture thread may have posted levels right up to the stop, and draining the queue
        // must not let any of them through.
        EXPECT_EQ(f.speech->audioLevel.get(), 0.0f);
    }
    done = true;
    // The thread uses the fixture's engine and local variables by reference, so it has to finish
    // before they go out of scope.
    capture.join();
    f.time.runUntilIdle();
    EXPECT_EQ(f.engine().refusedTaps, 0);
    // Constant samples of 0.1 can give only 0.6, and a stop gives 0; any other value would point
    // to a buffer read while it was changing.
    for (float v : levels) EXPECT_TRUE(v == 0.0f || std::fabs(v - 0.6f) < 1e-5) << v;
}

} // namespace
} // namespace jotwing
