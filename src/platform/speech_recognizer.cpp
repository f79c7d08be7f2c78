/*
 * Passes audio from a capture thread to a recogniser thread through a queue of copied chunks under
 * one mutex. Appending, ending and interrupting each change the state under the lock and then wake
 * the reader waiting in `take`. Ending leaves queued audio to be read, while interrupting discards
 * it.
 */
#include "platform/speech_recognizer.h"

namespace jotwing {

void AudioBufferRecognitionRequest::append(const AudioBuffer& buffer) {
    if (!buffer.floatChannelData || !buffer.floatChannelData[0] || buffer.frameLength == 0) return;
    Chunk chunk;
    chunk.sampleRate = buffer.sampleRate;
    chunk.samples.resize(buffer.frameLength);
    const float* channel = buffer.floatChannelData[0];
    // Samples of one channel lie `stride` floats apart: with stride 2, frames 0, 1, 2 come from
    // indexes 0, 2, 4. Zero counts as 1, or every frame would read the first sample.
    const std::size_t stride = buffer.stride == 0 ? 1 : buffer.stride;
    for (std::size_t i = 0; i < buffer.frameLength; ++i) chunk.samples[i] = channel[i * stride];
    const double seconds = buffer.sampleRate > 0 ? buffer.frameLength / buffer.sampleRate : 0.0;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || interrupted_) return;
        pending_.push_back(std::move(chunk));
        pendingSeconds_ += seconds;
        // With three chunks of 50 s the total reaches 150, so the first is dropped and 100 s stay.
        // The newest chunk is kept even when it alone exceeds the limit.
        while (pendingSeconds_ > maxPendingSeconds && pending_.size() > 1) {
            const auto& oldest = pending_.front();
            dropped_ += oldest.samples.size();
            if (oldest.sampleRate > 0) pendingSeconds_ -= oldest.samples.size() / oldest.sampleRate;
            pending_.pop_front();
        }
    }
    changed_.notify_all();
}

void AudioBufferRecognitionRequest::endAudio() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

AudioBufferRecognitionRequest::Audio AudioBufferRecognitionRequest::take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return !pending_.empty() || ended_ || interrupted_; });
    Audio audio;
    audio.chunks.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_.clear();
    pendingSeconds_ = 0;
    // Read under the same lock that emptied the queue: since `append` refuses audio after the end,
    // a true value means that no chunk will follow.
    audio.ended = ended_;
    return audio;
}

void AudioBufferRecognitionRequest::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        pending_.clear();
        pendingSeconds_ = 0;
    }
    changed_.notify_all();
}

bool AudioBufferRecognitionRequest::interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

bool AudioBufferRecognitionRequest::audioEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::uint64_t AudioBufferRecognitionRequest::droppedFrames() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace jotwing
