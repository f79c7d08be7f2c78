/*
 * Tests speech recording through PulseAudio with no server, with one that hangs, and with a
 * private real one. SpeechEngine takes its audio from the PulseAudio factory and its text from the
 * PocketSphinx factory, while PulseMicrophonePermission asks the same server whether there is a
 * microphone. A start returns before its outcome is known, so the tests run the main queue until
 * the expected state or log line appears. SilentServer stands for the hanging server and counts
 * the connections made to it. The tests with a real server are skipped where it cannot be started.
 */
#include "backends/desktop/file_audio_engine.h"
#include "backends/desktop/pocketsphinx_recognizer.h"
#include "backends/desktop/pulse_audio_engine.h"
#include "input/speech_engine.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/fifo_speaker.h"
#include "support/harness/private_pulse_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::FifoSpeaker;
using test::PrivatePulseServer;
using test::VirtualTime;
using test::runMainQueueUntil;

// Recorded speech, "go forward ten meters", fed to the microphone in the last test.
const std::string goForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

class PulseCaptureTest : public ::testing::Test {
protected:
    // Writing to a pipe or socket whose reader has gone raises SIGPIPE, which would end the test
    // program. Ignored, the write returns an error instead. The last tests kill the server while
    // it is in use.
    static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }
    VirtualTime time;
    CapturedLog log;
};

TEST_F(PulseCaptureTest, WithoutAServerTheStartFailsClearlyAndThereIsNoMicrophone) {
    PulseAudioOptions options;
    // The directory does not exist, so the connection fails at once and not by time-out.
    options.server = "unix:/nonexistent/jotwing/native";
    PulseAudioEngineFactory audio(log, options);
    PocketsphinxRecognizerFactory recognizers(time);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, recognizers, authorization, time, log);
    speech.startRecording();
    EXPECT_TRUE(runMainQueueUntil(time, [&] {
        return log.hasError("Audio engine failed to start: Could not connect to the audio server: Connection refused");
    })) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(speech.isRecording.get());
    // Stopping after a failed start must be possible too, with nothing running.
    speech.stopRecording();
    EXPECT_EQ(PulseMicrophonePermission(options).authorizationStatus(), PermissionStatus::restricted);
}

// A socket that accepts connections and never answers, as a hung audio server would.
class SilentServer {
public:
    // Googletest's ASSERT macros cannot be used in a constructor, so a failure is kept as text for
    // the test to check.
    SilentServer() {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = (dir_.path() / "native").string();
        // The structure was zeroed, and copying one byte less than its size keeps the final zero
        // in place.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        // The steps run in this order and stop at the first failure, so errno still belongs to
        // that step. The socket is made non-blocking so that the accept loop in connections() can
        // end.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
            ::fcntl(fd_, F_SETFL, O_NONBLOCK) != 0) {
            failure_ = std::string("cannot listen on ") + path + ": " + std::strerror(errno);
        }
        address_ = "unix:" + path;
    }
    ~SilentServer() {
        for (const int c : accepted_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    const std::string& failure() const { return failure_; }
    PulseAudioOptions options(double connectTimeoutSeconds) const {
        PulseAudioOptions o;
        o.server = address_;
        o.connectTimeoutSeconds = connectTimeoutSeconds;
        return o;
    }

    // Every connection made so far, kept open and unanswered.
    int connections() {
        // Takes in all that is waiting; accept4 fails once the queue is empty, which ends the
        // loop. The sockets are kept, so the result is the total since the start: two now and one
        // more later gives 3.
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) accepted_.push_back(c);
        return static_cast<int>(accepted_.size());
    }

private:
    // Holds the socket file that address_ points to, so it has to live as long as the server.
    test::TempDir dir_;
    std::vector<int> accepted_;
    int fd_ = -1;
    std::string address_;
    std::string failure_;
};

// Opening the stream waits for the server (up to the connect time-out, twice): none of that may
// happen on the main thread. The failure comes later, through the usual error line.
TEST_F(PulseCaptureTest, AServerThatDoesNotAnswerDoesNotHoldTheStart) {
    SilentServer server;
    ASSERT_TRUE(server.failure().empty()) << server.failure();
    // One second is long enough to tell a waiting start from one that returns at once, and keeps
    // the test short.
    const PulseAudioOptions options = server.options(1.0);
    PulseAudioEngineFactory audio(log, options);
    PocketsphinxRecognizerFactory recognizers(time);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, recognizers, authorization, time, log);
    speech.startRecording();
    // Had the start waited for the server, its failure would be logged by now.
    EXPECT_EQ(log.lines().back(), "🎤 startRecording() called");
    EXPECT_FALSE(speech.isRecording.get());
    // The time-out is noticed away from the main thread; its error line appears once the main
    // queue runs.
    EXPECT_TRUE(runMainQueueUntil(time, [&] {
        return log.contains(
            "❌ Audio engine failed to start: Could not connect to the audio server: Timed out connecting to the audio server");
    })) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(speech.isRecording.get());
}

TEST_F(PulseCaptureTest, StoppingOrDestroyingDuringAHangingStartEndsItPromptly) {
    SilentServer server;
    ASSERT_TRUE(server.failure().empty()) << server.failure();
    // With ten minutes to wait, ending within the 10 s below can only come from cancelling the
    // connection, not from its time-out.
    const PulseAudioOptions options = server.options(600.0);
    PulseAudioEngineFactory audio(log, options);
    PocketsphinxRecognizerFactory recognizers(time);
    OfflineSpeechAuthorization authorization;
    auto speech = std::make_unique<SpeechEngine>(audio, recognizers, authorization, time, log);
    const auto began = std::chrono::steady_clock::now();
    speech->startRecording();
    // The first start is ended by stopping, the second by destroying the engine while it is still
    // connecting.
    speech->stopRecording();
    speech->startRecording();
    speech.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    // Runs whatever the two ended starts left on the main queue. A late report of their failure,
    // or a call into the destroyed engine, would happen here.
    time.runUntilIdle();
    // A cancelled start is not a failure: no line may be an error or begin with the error mark.
    for (const auto& e : log.entries()) {
        EXPECT_FALSE(e.text.starts_with("❌")) << e.text;
        EXPECT_NE(e.level, LogLevel::error) << e.text;
    }
}

// The permission monitor asks every two seconds on the main thread: only the first question
// waits for the server, and a stalled one is asked once at a time, however often we ask.
TEST_F(PulseCaptureTest, AStalledServerIsNotAskedAgainForEveryQuestion) {
    SilentServer server;
    ASSERT_TRUE(server.failure().empty()) << server.failure();
    const PulseAudioOptions options = server.options(1.0);
    {
        PulseMicrophonePermission microphone(options);
        EXPECT_EQ(microphone.authorizationStatus(), PermissionStatus::restricted);
        // With the one above that makes 21 questions, all answered from the first look while a new
        // one is stalled, against at most 3 connections below.
        for (int i = 0; i < 20; ++i) EXPECT_EQ(microphone.authorizationStatus(), PermissionStatus::restricted);
        // Had every question waited for its own look, each would have connected.
        EXPECT_LE(server.connections(), 3);
        // Destroyed while its look waits for the server: the look is cancelled, not waited out.
    }
    // At least one connection shows that the state came from asking this server and not from
    // failing before it was reached.
    EXPECT_GE(server.connections(), 1);
}

TEST_F(PulseCaptureTest, TheMicrophoneStateFollowsTheServer) {
    PrivatePulseServer server;
    if (!server.failure().empty()) GTEST_SKIP() << server.failure();
    // The source must exist before the first question. A server without it has only a monitor
    // source, which does not count as a microphone.
    ASSERT_FALSE(server.addPipeMicrophone().empty());
    PulseAudioOptions options;
    options.server = server.address();
    PulseMicrophonePermission microphone(options);
    // The first question waits for the server, so the answer is right at once.
    EXPECT_EQ(microphone.authorizationStatus(), PermissionStatus::granted);
    server.kill();
    // Later questions return the last known state while a new look is under way, so the change
    // shows only after some repeats.
    EXPECT_TRUE(runMainQueueUntil(time, [&] { return microphone.authorizationStatus() == PermissionStatus::restricted; }));
}

TEST_F(PulseCaptureTest, AMonitorSourceIsNoMicrophoneButStillRecordsSilence) {
    PrivatePulseServer server;
    if (!server.failure().empty()) GTEST_SKIP() << server.failure();
    PulseAudioOptions options;
    options.server = server.address();
    // No pipe microphone is added to this server, so there is nothing to record but the monitor of
    // its output.
    EXPECT_EQ(PulseMicrophonePermission(options).authorizationStatus(), PermissionStatus::restricted);

    PulseAudioEngine engine(log, options);
    // Atomic because the tap need not run on the test's thread. It only sets a flag and counts,
    // and the checks are made here.
    std::atomic<int> buffers{0};
    std::atomic<bool> wrongSize{false};
    // 1024 frames at 16000 per second are 64 ms, so the five buffers awaited below take about a
    // third of a second.
    ASSERT_TRUE(engine.inputNode()->installTap(0, 1024, engine.inputNode()->outputFormat(0), [&](const AudioBuffer& b) {
        if (b.frameLength != 1024 || !b.floatChannelData || b.sampleRate != 16000) wrongSize = true;
        buffers.fetch_add(1);
    }));
    const auto started = engine.start();
    ASSERT_TRUE(started.ok) << started.error;
    EXPECT_TRUE(engine.isRunning());
    ASSERT_TRUE(runMainQueueUntil(time, [&] { return buffers.load() >= 5; }));
    EXPECT_FALSE(wrongSize.load());
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    // Read after stop() has returned: from then on the tap may not be called again, neither before
    // nor during its removal.
    const int after = buffers.load();
    engine.inputNode()->removeTap(0);
    EXPECT_EQ(buffers.load(), after);

    // Begins as true, so the check fails both on a wrong answer and on a callback that has not run
    // by the time requestAccess() returns.
    bool granted = true;
    PulseMicrophonePermission(options).requestAccess([&](bool g) { granted = g; });
    EXPECT_FALSE(granted);
}

TEST_F(PulseCaptureTest, AMicrophoneIsRecordedAndRecognisedUntilTheServerGoesAway) {
    // The language model and the recording come from separate packages; without either there is
    // nothing to recognise, so the test is skipped rather than failed.
    if (!PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR) || ::access(goForward.c_str(), R_OK) != 0)
        GTEST_SKIP() << "pocketsphinx-en-us or pocketsphinx-testdata is not installed";
    PrivatePulseServer server;
    if (!server.failure().empty()) GTEST_SKIP() << server.failure();
    const std::string fifo = server.addPipeMicrophone();
    ASSERT_FALSE(fifo.empty());
    PulseAudioOptions options;
    options.server = server.address();
    EXPECT_EQ(PulseMicrophonePermission(options).authorizationStatus(), PermissionStatus::granted);

    PulseAudioEngineFactory audio(log, options);
    PocketsphinxRecognizerFactory recognizers(time);
    OfflineSpeechAuthorization authorization;
    SpeechEngine speech(audio, recognizers, authorization, time, log);
    std::vector<std::string> updates;
    speech.onTranscriptUpdate = [&](const std::string& t) { updates.push_back(t); };
    float loudest = 0;
    // Holds the subscription for the rest of the test. The loudest value seen is compared once the
    // speech has ended.
    auto levels = speech.audioLevel.subscribeChanges([&](float v) { loudest = std::max(loudest, v); });

    speech.startRecording();
    // Speech is fed in only when recording has begun, so that the first word is not lost.
    ASSERT_TRUE(runMainQueueUntil(time, [&] { return speech.isRecording.get(); })) << ::testing::PrintToString(log.lines());
    FifoSpeaker speaker(fifo, goForward);
    ASSERT_TRUE(speaker.ok());
    // The text changes as more is heard, so both are needed: the whole recording has been fed in,
    // and the newest text is the full sentence.
    ASSERT_TRUE(runMainQueueUntil(time, [&] {
        return speaker.spoken() && !updates.empty() && updates.back() == "go forward ten meters";
    })) << ::testing::PrintToString(updates);
    // At least one partial text must have come before the final one.
    EXPECT_GE(updates.size(), 2u);
    EXPECT_GT(loudest, 0.3f);

    // The server dies under the recording: logged, the engine stops, nothing hangs.
    server.kill();
    ASSERT_TRUE(runMainQueueUntil(time, [&] { return log.hasError("Audio capture ended: Connection terminated"); }))
        << ::testing::PrintToString(log.lines());
    speech.stopRecording();
    EXPECT_FALSE(speech.isRecording.get());
    // A new start reports the missing server.
    speech.startRecording();
    // The earlier start succeeded, so this error line can only come from the new one.
    EXPECT_TRUE(runMainQueueUntil(time, [&] {
        return log.hasError("Audio engine failed to start: Could not connect to the audio server: Connection refused");
    })) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(speech.isRecording.get());
}

} // namespace
} // namespace jotwing
