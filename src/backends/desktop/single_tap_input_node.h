#pragma once

#include "platform/audio_engine.h"

#include <mutex>

namespace jotwing {

// The input node of an engine that captures mono float audio: it holds the one tap of the bus
// and hands it each buffer under a lock, so that removing the tap waits for a running block.
class SingleTapInputNode : public AudioInputNode {
public:
    bool installTap(int bus, std::uint32_t bufferSize, const AudioFormat& format, AudioTapBlock block) override;
    void removeTap(int bus) override;

protected:
    // Capture thread: `frames` mono samples to the tap, when one is installed.
    void deliverMono(const float* samples, std::uint32_t frames, double sampleRate);

private:
    std::mutex tapMutex_;
    AudioTapBlock tap_;
};

} // namespace jotwing
