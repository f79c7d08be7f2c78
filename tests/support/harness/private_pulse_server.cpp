/*
 * Spawns a pulseaudio process with a script of its own and controls it with the pactl client. The
 * constructor returns when a pactl call has succeeded, or with the reason in failure_. run() makes
 * these calls, for that probe and for addPipeMicrophone, and directs them to the private socket
 * through PULSE_SERVER. pid_ is -1 when there is no child left to end.
 */
#include "support/harness/argv_pointers.h"
#include "support/harness/end_child.h"
#include "support/harness/private_pulse_server.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace jotwing::test {

namespace {

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

} // namespace

bool PrivatePulseServer::available() { return executable("/usr/bin/pulseaudio") && executable("/usr/bin/pactl"); }

PrivatePulseServer::PrivatePulseServer() {
    if (!available()) {
        failure_ = "pulseaudio or pactl is not installed";
        return;
    }
    const auto root = dir_.path();
    const auto runtime = root / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    socket_ = (runtime / "native").string();
    const auto config = root / "server.pa";
    {
        // The stream closes with this block, so the server finds the complete script.
        std::ofstream out(config);
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
            << "load-module module-null-sink sink_name=speakers\n"
            << "set-default-sink speakers\n"
            << "set-default-source speakers.monitor\n";
    }
    // "-n" leaves out the default script, so only the one given with "-F" is loaded. The idle time
    // of -1 keeps the server up while no client is connected.
    std::vector<std::string> argv = {"/usr/bin/pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                                     "--disallow-exit", "--use-pid-file=no", "--system=false",
                                     "--disable-shm=true", "--log-target=stderr", "--log-level=error",
                                     "-F", config.string()};
    // This is the whole environment, not an addition to this process's, so the user's own
    // PulseAudio and XDG variables do not reach the server.
    std::vector<std::string> env = {"HOME=" + root.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "XDG_CONFIG_HOME=" + (root / "config").string(), "PATH=/usr/bin:/bin"};
    auto args = argvPointers(argv);
    auto envp = argvPointers(env);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
        pid_ = -1;
        failure_ = "pulseaudio could not be started";
        return;
    }
    // Up when the socket answers a client.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Looking for an exit first reports a failed start at once instead of after 30 s. The
        // child is reaped by this call, so pid_ is cleared and the destructor does not wait for it
        // again.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            failure_ = "pulseaudio exited at start";
            return;
        }
        // A socket file alone does not show that the server answers, so a client has to succeed as
        // well. Testing the file first spares a pactl process in the rounds before it exists.
        if (::access(socket_.c_str(), F_OK) == 0 && run({"/usr/bin/pactl", "info"}) == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child may still run; pid_ stays set so that the destructor ends it.
    failure_ = "pulseaudio did not come up within 30 s";
}

PrivatePulseServer::~PrivatePulseServer() { endChild(pid_); }

// The wait reaps the child, and a second call, or one after a failed start, finds pid_ at -1 and
// does nothing.
void PrivatePulseServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// With 16000 samples a second of 2 bytes each on one channel, a second of sound is 32000 bytes in
// the FIFO.
std::string PrivatePulseServer::addPipeMicrophone() {
    const std::string fifo = (dir_.path() / "mic.fifo").string();
    if (run({"/usr/bin/pactl", "load-module", "module-pipe-source", "source_name=mic", "file=" + fifo, "format=s16le",
             "rate=16000", "channels=1"}) != 0)
        return {};
    if (run({"/usr/bin/pactl", "set-default-source", "mic"}) != 0) return {};
    return fifo;
}

int PrivatePulseServer::run(const std::vector<std::string>& argvIn) const {
    // A copy, because the spawn call takes pointers to writable characters.
    std::vector<std::string> argv = argvIn;
    std::vector<std::string> env = {"PULSE_SERVER=" + address(), "HOME=" + dir_.path().string(), "PATH=/usr/bin:/bin"};
    auto args = argvPointers(argv);
    auto envp = argvPointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int rc = posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A program ended by a signal has no exit status and counts as -1, like one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace jotwing::test
