/*
 * Checks the hand-over of audio from a producer to a reader. append() queues one chunk per usable
 * buffer, and take() removes whatever is waiting or waits up to its timeout for an event. Ending
 * the audio leaves earlier chunks readable, while an interruption discards them, and both refuse
 * later audio.
 */
#include "platform/speech_recognizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace jotwing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Wraps samples without copying them: six samples in two channels make three frames with a stride
// of two. The vector and the holder array must outlive each use of the result.
AudioBuffer bufferOf(const std::vector<float>& interleaved, std::uint32_t channels, double rate,
                     const float* const* holder) {
    AudioBuffer b;
    b.floatChannelData = holder;
    b.frameLength = static_cast<std::uint32_t>(interleaved.size() / channels);
    b.stride = channels;
    b.channelCount = channels;
    b.sampleRate = rate;
    return b;
}

TEST(AudioBufferRecognitionRequest, KeepsChannelZeroOfEachBufferInOrder) {
    AudioBufferRecognitionRequest request;
    // The left channel sits at indexes 0, 2 and 4. The 9.0 values belong to the other channel and
    // must not come through.
    const std::vector<float> stereo = {0.1f, 9.0f, 0.2f, 9.0f, 0.3f, 9.0f};
    const float* channels[] = {stereo.data()};
    request.append(bufferOf(stereo, 2, 48000, channels));
    const std::vector<float> mono = {0.4f};
    const float* monoChannels[] = {mono.data()};
    request.append(bufferOf(mono, 1, 16000, monoChannels));
    // Claims ten frames but has no float data set, so it must add no chunk: two are expected from
    // three appends.
    AudioBuffer noFloat;
    noFloat.frameLength = 10;
    request.append(noFloat);

    auto audio = request.take(0ms);
    ASSERT_EQ(audio.chunks.size(), 2u);
    EXPECT_THAT(audio.chunks[0].samples, ElementsAre(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(audio.chunks[0].sampleRate, 48000);
    EXPECT_THAT(audio.chunks[1].samples, ElementsAre(0.4f));
    EXPECT_FALSE(audio.ended);
    EXPECT_THAT(request.take(0ms).chunks, IsEmpty());
}

TEST(AudioBufferRecognitionRequest, EndAndInterruptStopFurtherAudio) {
    const std::vector<float> samples(160, 0.5f);
    const float* channels[] = {samples.data()};
    for (bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt" : "endAudio");
        AudioBufferRecognitionRequest request;
        request.append(bufferOf(samples, 1, 16000, channels));
        if (interrupt) {
            request.interrupt();
        } else {
            request.endAudio();
        }
        // Comes after the end in both runs. The single chunk expected after endAudio() is
        // therefore the first one.
        request.append(bufferOf(samples, 1, 16000, channels));
        auto audio = request.take(0ms);
        // An end keeps what came before it; an interruption drops everything.
        EXPECT_EQ(audio.chunks.size(), interrupt ? 0u : 1u);
        EXPECT_EQ(audio.ended, !interrupt);
        EXPECT_EQ(request.interrupted(), interrupt);
    }
}

TEST(AudioBufferRecognitionRequest, UnreadAudioIsBoundedDroppingTheOldest) {
    AudioBufferRecognitionRequest request;
    const std::vector<float> second(16000, 0.0f);
    const float* channels[] = {second.data()};
    // Ten one-second buffers more than the limit. Each is dropped whole, which makes 10 times
    // 16000, or 160000, dropped frames.
    const int seconds = static_cast<int>(AudioBufferRecognitionRequest::maxPendingSeconds) + 10;
    for (int i = 0; i < seconds; ++i) request.append(bufferOf(second, 1, 16000, channels));
    auto audio = request.take(0ms);
    EXPECT_EQ(audio.chunks.size(), static_cast<std::size_t>(AudioBufferRecognitionRequest::maxPendingSeconds));
    EXPECT_EQ(request.droppedFrames(), 10u * 16000u);
}

// The event may come before the reader has begun to wait. take() must then return at once, so the
// result does not depend on thread timing.
TEST(AudioBufferRecognitionRequest, AWaitingReaderWakesOnAudioEndOrInterrupt) {
    for (int event = 0; event < 3; ++event) {
        SCOPED_TRACE(event);
        AudioBufferRecognitionRequest request;
        AudioBufferRecognitionRequest::Audio audio;
        // A long wait that only an event ends early enough for the test to finish.
        std::thread reader([&] { audio = request.take(30s); });
        const std::vector<float> samples(10, 0.1f);
        const float* channels[] = {samples.data()};
        if (event == 0) request.append(bufferOf(samples, 1, 16000, channels));
        if (event == 1) request.endAudio();
        if (event == 2) request.interrupt();
        // The reader thread writes audio without a lock, so it may be read only after this join.
        reader.join();
        EXPECT_EQ(audio.chunks.size(), event == 0 ? 1u : 0u);
        EXPECT_EQ(audio.ended, event == 1);
    }
}

} // namespace
} // namespace jotwing
