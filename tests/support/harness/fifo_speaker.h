/*
 * Loads a recording into memory, then writes it to a FIFO in 100 ms pieces from a thread of its
 * own. The constructor does the loading and opening and starts the thread only if both succeed; ok
 * tells whether they did.
 */
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace jotwing::test {

// Feeds a recording (16 kHz mono signed 16-bit little-endian, raw) into the FIFO of a pipe source
// at a live microphone's pace, then silence until it is destroyed.
class FifoSpeaker {
public:
    FifoSpeaker(const std::string& fifo, const std::string& recording) {
        std::ifstream in(recording, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) return;
        // An odd last byte is dropped: 5 bytes give 2 samples. The bytes 0x34 0x12 become 0x1234.
        pcm_.resize(bytes.size() / sizeof(std::int16_t));
        for (std::size_t i = 0; i < pcm_.size(); ++i)
            pcm_[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                                (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
        // A non-blocking open fails at once when nobody has the FIFO open for reading, so the
        // reader must come first. The flag is then cleared to let writes wait for room.
        fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd_ < 0) return;
        ::fcntl(fd_, F_SETFL, 0);
        thread_ = std::thread([this] { play(); });
    }
    // The thread is joined before the descriptor it writes to is closed.
    ~FifoSpeaker() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    FifoSpeaker(const FifoSpeaker&) = delete;
    FifoSpeaker& operator=(const FifoSpeaker&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The whole recording has been written.
    bool spoken() const { return spoken_.load(); }

private:
    void play() {
        const std::size_t step = 1600; // 100 ms
        const std::vector<std::int16_t> silence(step, 0);
        auto next = std::chrono::steady_clock::now();
        // With 4000 samples the writes are 1600, 1600 and 800, then silence; spoken_ turns true at
        // 4800, after the last piece's pause.
        for (std::size_t at = 0; !stop_; at += step) {
            const std::int16_t* data = at < pcm_.size() ? pcm_.data() + at : silence.data();
            const std::size_t n = at < pcm_.size() ? std::min(step, pcm_.size() - at) : step;
            if (at >= pcm_.size()) spoken_ = true;
            if (::write(fd_, data, n * sizeof(std::int16_t)) < 0) return;
            // Counting from the previous due time keeps small delays from adding up.
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next); // the pace of a live microphone
        }
    }
    std::vector<std::int16_t> pcm_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> spoken_{false};
};

} // namespace jotwing::test
