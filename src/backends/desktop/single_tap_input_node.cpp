/*
 * Keeps at most one tap block and passes captured mono samples to it, all under one non-recursive
 * mutex, so a block must not install or remove a tap from within its own call.
 */
#include "backends/desktop/single_tap_input_node.h"

namespace jotwing {

bool SingleTapInputNode::installTap(int, std::uint32_t, const AudioFormat&, AudioTapBlock block) {
    std::lock_guard lock(tapMutex_);
    if (tap_) return false;
    tap_ = std::move(block);
    return true;
}

void SingleTapInputNode::removeTap(int) {
    std::lock_guard lock(tapMutex_);
    tap_ = nullptr;
}

void SingleTapInputNode::deliverMono(const float* samples, std::uint32_t frames, double sampleRate) {
    // This array and the buffer live on the stack, so the tap must not keep pointers to them after
    // it returns.
    const float* channels[] = {samples};
    AudioBuffer buffer;
    buffer.floatChannelData = channels;
    buffer.frameLength = frames;
    buffer.stride = 1;
    buffer.channelCount = 1;
    buffer.sampleRate = sampleRate;
    std::lock_guard lock(tapMutex_);
    if (tap_) tap_(buffer);
}

} // namespace jotwing
