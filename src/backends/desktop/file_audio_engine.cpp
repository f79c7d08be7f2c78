/*
 * Reads a whole recording into memory and feeds it to the tap in timed buffers from a separate
 * thread. `start` decodes the file on the caller's thread, so that a bad file is reported at once,
 * and then hands the samples to `play`. `stop` raises a flag under `stopMutex_`, wakes the thread
 * and joins it. `running_` stays true after the last buffer until `stop` is called, while
 * `finished_` tells that playback reached its end.
 */
#include "backends/desktop/file_audio_engine.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace jotwing {

namespace {

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

} // namespace

// A file without the RIFF/WAVE mark is taken as raw samples at 16 kHz, whatever it holds. An empty
// file therefore succeeds with no samples, and the engine then plays just the trailing silence.
bool readPcm16Recording(const std::string& path, std::vector<float>& samples, double& sampleRate, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Could not open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t begin = 0;
    std::size_t end = bytes.size();
    sampleRate = 16000.0;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        bool haveFormat = false;
        bool haveData = false;
        std::size_t pos = 12;
        while (pos + 8 <= bytes.size()) {
            const unsigned char* chunk = bytes.data() + pos;
            const std::size_t size = le32(chunk + 4);
            const std::size_t body = pos + 8;
            // The size in a chunk header may exceed what the file holds, as in a recording cut
            // short; clamping keeps the reads inside `bytes` and still uses the samples that are
            // there.
            const std::size_t available = std::min(size, bytes.size() - body);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
                const unsigned char* f = bytes.data() + body;
                // Within the "fmt " chunk, offset 0 is the encoding (1 is PCM), 2 the channel
                // count, 4 the sample rate and 14 the bits per sample.
                if (le16(f) != 1 || le16(f + 2) != 1 || le16(f + 14) != 16) {
                    error = path + " is not 16-bit mono PCM";
                    return false;
                }
                sampleRate = le32(f + 4);
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                begin = body;
                end = body + available;
                haveData = true;
                // Chunks after the samples are not looked at, so the format must come before the
                // data; otherwise `haveFormat` is still false below and the file is refused.
                break;
            }
            // RIFF pads chunks to an even length without counting the pad byte: a chunk at 12 with
            // size 5 has its body at 20, and the next chunk starts at 26.
            pos = body + size + (size & 1);
        }
        if (!haveFormat || !haveData || sampleRate <= 0) {
            error = path + " is not a readable WAV recording";
            return false;
        }
    }
    samples.clear();
    samples.reserve((end - begin) / 2);
    // The bound drops an odd last byte: 5 bytes give 2 samples. Dividing by 32768 maps the lowest
    // value, -32768, to exactly -1.0 and the highest, 32767, to just under 1.0.
    for (std::size_t i = begin; i + 1 < end; i += 2) {
        const auto value = static_cast<std::int16_t>(le16(bytes.data() + i));
        samples.push_back(static_cast<float>(value) / 32768.0f);
    }
    return true;
}

FileAudioEngine::FileAudioEngine(std::string path, Options options) : path_(std::move(path)), options_(options) {}

// The thread uses this object's members, and destroying a `std::thread` that is still joinable
// ends the program, so it is joined first.
FileAudioEngine::~FileAudioEngine() { stop(); }

AudioFormat FileAudioEngine::outputFormat(int) const { return AudioFormat{16000.0, 1, true}; }

AudioStartResult FileAudioEngine::start() {
    if (running_.load()) return {true, {}};
    stop(); // joins a thread that finished playing
    std::vector<float> samples;
    double rate = 0;
    std::string error;
    if (!readPcm16Recording(path_, samples, rate, error)) return {false, error};
    {
        std::lock_guard lock(stopMutex_);
        // `stop` leaves the flag raised, so it has to be lowered before the new thread looks at
        // it, or `play` would return at its first buffer.
        stopRequested_ = false;
    }
    // Both flags are set before the thread exists; set afterwards, `finished_` could overwrite the
    // true that a very short playback had already stored.
    finished_.store(false);
    running_.store(true);
    thread_ = std::thread([this, samples = std::move(samples), rate]() mutable { play(std::move(samples), rate); });
    return {true, {}};
}

// May be called repeatedly or before any `start`. Once it returns, no more buffers reach the tap.
// It waits for the player thread, so it must be called from another one.
void FileAudioEngine::stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    if (thread_.joinable()) thread_.join();
    running_.store(false);
}

void FileAudioEngine::play(std::vector<float> samples, double rate) {
    // The silence is appended to the samples and cut into buffers with them: at 16 kHz, 16000
    // samples plus 1 second make 32000, which is 31 full buffers and a last one of 256 frames.
    samples.resize(samples.size() + static_cast<std::size_t>(options_.trailingSilenceSeconds * rate), 0.0f);
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t offset = 0; offset < samples.size(); offset += framesPerBuffer) {
        const std::size_t frames = std::min<std::size_t>(framesPerBuffer, samples.size() - offset);
        // Due times count from `begin`, not from the previous buffer, so a slow tap does not make
        // the delay add up. At 16 kHz the first 1024 frames are due after 64 ms, or after 32 ms at
        // speed 2.
        if (options_.speed > 0) {
            // Real-time pacing: a buffer is due when its last frame would have been captured.
            const auto due = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(offset + frames) / rate /
                                                                       options_.speed));
            std::unique_lock lock(stopMutex_);
            // Sleeps until the buffer is due but wakes early for `stop`; that return skips
            // `finished_`, so an interrupted playback does not count as finished.
            if (stopSignal_.wait_until(lock, due, [this] { return stopRequested_; })) return;
        } else {
            std::lock_guard lock(stopMutex_);
            if (stopRequested_) return;
        }
        deliverMono(samples.data() + offset, static_cast<std::uint32_t>(frames), rate);
        delivered_.fetch_add(1);
    }
    finished_.store(true);
}

} // namespace jotwing
