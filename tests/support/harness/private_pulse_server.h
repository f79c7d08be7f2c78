#pragma once

#include "support/fixtures/temp_dir.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace jotwing::test {

// A PulseAudio server of the test's own, in a temp directory: no hardware, a null output sink
// (whose monitor is the only capture source) and a native socket without authentication.
// `addPipeMicrophone` adds a capture source fed from a FIFO, as if a microphone were attached.
class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Empty when the server is up, else why it is not (missing program, failed start).
    const std::string& failure() const { return failure_; }
    // The address for PULSE_SERVER or PulseAudioOptions::server.
    std::string address() const { return "unix:" + socket_; }

    // Loads a pipe source named "mic" (16 kHz mono s16le) and makes it the default source;
    // returns the FIFO to write samples to, or "" on failure.
    std::string addPipeMicrophone();
    // Ends the server at once, as if it crashed.
    void kill();

    static bool available();

private:
    int run(const std::vector<std::string>& argv) const;

    TempDir dir_;
    std::string socket_;
    std::string failure_;
    pid_t pid_ = -1;
};

} // namespace jotwing::test
