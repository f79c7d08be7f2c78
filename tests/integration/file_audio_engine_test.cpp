/*
 * Checks the reading of recordings and their playback as microphone input. Small byte builders
 * make raw and WAV files in memory, which are written to a temporary directory and read back as
 * float samples. The playback tests install a tap, start the engine, poll until enough has been
 * heard, and stop the engine before looking at the results.
 */
#include "backends/desktop/file_audio_engine.h"
#include "support/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace jotwing {
namespace {

// Low byte first, as WAV and the raw recordings need: 8000 is 0x1F40 and becomes 40 1F.
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

std::string pcm(const std::vector<std::int16_t>& samples) {
    std::string out;
    // The cast keeps the bit pattern of negative samples: -32768 becomes 0x8000, stored as 00 80.
    for (auto s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

std::string wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                const std::string& data) {
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. Four samples add 8, giving 44.
    put32(out, static_cast<std::uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, format);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * bits / 8);
    put16(out, static_cast<std::uint16_t>(channels * bits / 8));
    put16(out, bits);
    out += "data";
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out + data;
}

TEST(FileAudioEngine, ReadsRawAndWavRecordingsAndRefusesOthers) {
    test::TempDir dir;
    const std::string samples = pcm({0, 16384, -32768, 32767});
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        double rate;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"raw", samples, true, 16000, ""},
        {"wav", wav(1, 1, 8000, 16, samples), true, 8000, ""},
        {"stereo wav", wav(1, 2, 16000, 16, samples), false, 0, "is not 16-bit mono PCM"},
        {"float wav", wav(3, 1, 16000, 32, samples), false, 0, "is not 16-bit mono PCM"},
        {"wav without data", wav(1, 1, 16000, 16, "").substr(0, 36), false, 0, "is not a readable WAV recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::vector<float> out;
        double rate = 0;
        std::string error;
        EXPECT_EQ(readPcm16Recording(path, out, rate, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(rate, c.rate);
            ASSERT_EQ(out.size(), 4u);
            // Samples are divided by 32768, so 16384 gives 0.5 and -32768 gives exactly -1.
            EXPECT_FLOAT_EQ(out[1], 0.5f);
            EXPECT_FLOAT_EQ(out[2], -1.0f);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(FileAudioEngine, PlaysEveryFrameThroughTheTapThenStops) {
    test::TempDir dir;
    const std::string path = (dir.path() / "ramp.raw").string();
    std::vector<std::int16_t> ramp(2500);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i);
    std::ofstream(path, std::ios::binary) << pcm(ramp);

    FileAudioEngine engine(path, FileAudioEngine::Options{0.0, 0.0});
    std::vector<float> heard;
    std::vector<std::uint32_t> sizes;
    // The tap fills both vectors without a lock, so they are read only after stop().
    ASSERT_TRUE(engine.inputNode()->installTap(0, 1024, engine.inputNode()->outputFormat(0), [&](const AudioBuffer& b) {
        sizes.push_back(b.frameLength);
        heard.insert(heard.end(), b.floatChannelData[0], b.floatChannelData[0] + b.frameLength);
    }));
    // Bus 0 already has a tap, so a second one is refused.
    EXPECT_FALSE(engine.inputNode()->installTap(0, 1024, {}, [](const AudioBuffer&) {}));
    ASSERT_TRUE(engine.start().ok);
    // The deadline turns a playback that hangs into a failed check below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!engine.finishedPlaying() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    // 2500 frames in buffers of 1024 leave 452 for the last, which comes short and is not padded.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{1024, 1024, 452}));
    ASSERT_EQ(heard.size(), ramp.size());
    EXPECT_FLOAT_EQ(heard[2499], 2499.0f / 32768.0f);
}

TEST(FileAudioEngine, StopEndsARealTimePlaybackAtOnce) {
    const std::string path = "/usr/share/pocketsphinx/test/data/goforward.raw";
    FileAudioEngine engine(path, FileAudioEngine::Options{1.0, 600.0});
    // Atomic because the tap counts while this thread polls.
    std::atomic<int> buffers{0};
    engine.inputNode()->installTap(0, 1024, {}, [&](const AudioBuffer&) { buffers.fetch_add(1); });
    const auto started = engine.start();
    // start() fails where the sample recording is not installed, and the test is then skipped.
    if (!started.ok) GTEST_SKIP() << started.error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (buffers.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.stop(); // ten minutes of silence left: returns only because the wait is interrupted
    const int after = buffers.load();
    EXPECT_GE(after, 2);
    EXPECT_FALSE(engine.finishedPlaying());
    // The count was taken after stop(), so a buffer delivered later would show here.
    EXPECT_EQ(buffers.load(), after);
}

} // namespace
} // namespace jotwing
