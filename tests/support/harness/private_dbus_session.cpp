/*
 * Runs a dbus-daemon with a generated configuration and points DBUS_SESSION_BUS_ADDRESS at it
 * until destruction. The constructor replaces the variable only after the daemon has printed its
 * address, so a failed start leaves the environment alone. ownerOf and connectedProcesses ask the
 * bus itself through callBus, which opens a connection for each call. The destructor needs those
 * answers to find the services, so it ends the services first and the daemon last.
 */
#include "support/harness/private_dbus_session.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/syscall.h>

namespace jotwing::test {

namespace {
constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
}

bool PrivateDbusSession::available() { return ::access(kDaemon, X_OK) == 0; }

PrivateDbusSession::PrivateDbusSession(Options options) {
    if (!available()) {
        error_ = std::string(kDaemon) + " is not installed";
        return;
    }
    // Never the machine's own session configuration: it would start the machine's services (the
    // desktop's task lists, settings) on demand, with the test's environment or the user's.
    std::string config;
    {
        // Held as a member, so the configuration file outlives this block and is there when the
        // daemon starts.
        configDir_ = std::make_unique<TempDir>();
        const auto file = configDir_->path() / "session.conf";
        std::ofstream out(file);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:tmpdir=/tmp</listen>\n"
               "  <auth>EXTERNAL</auth>\n";
        for (const auto& dir : options.serviceDirs) out << "  <servicedir>" << dir << "</servicedir>\n";
        out << "  <policy context=\"default\">\n";
        if (options.admitOtherUsers) out << "    <allow user=\"*\"/>\n";
        out << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        out.close();
        config = "--config-file=" + file.string();
    }
    // The address goes to descriptor 1, the daemon's standard output, where the wait below picks
    // it up.
    daemon_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {kDaemon, config, "--nofork", "--nopidfile", "--print-address=1"}, {}, false});
    if (!daemon_->started()) {
        error_ = daemon_->error();
        return;
    }
    // The daemon prints its address once it listens.
    const auto line = daemon_->waitForLine([](const std::string& l) { return l.starts_with("unix:"); },
                                           std::chrono::seconds(20));
    if (!line) {
        error_ = "dbus-daemon printed no address within 20 s: " + daemon_->transcript();
        daemon_.reset();
        return;
    }
    address_ = line->second;
    // Tells the destructor whether the bus could have started services. Without service folders,
    // other processes on the bus are left alone at the end.
    serviceDirs_ = !options.serviceDirs.empty();
    // previous_ stays empty when the variable was not set, so the destructor unsets it instead of
    // leaving an empty value.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateDbusSession::~PrivateDbusSession() {
    // What the bus started on demand ends with it (they are this test's processes).
    if (!address_.empty() && serviceDirs_) {
        // Not our children: each is waited for through a pidfd, 10 s at most, then killed.
        std::vector<int> handles;
        // The list holds every other process found on the bus, so with service folders a client
        // program the test started itself is ended too.
        for (const pid_t pid : connectedProcesses()) {
            // A pidfd keeps naming this process even if its number is used again. One that has
            // already gone gives a negative result and is skipped.
            const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            if (fd < 0) continue;
            ::syscall(SYS_pidfd_send_signal, fd, SIGCONT, nullptr, 0); // a test may have stopped it
            ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
            handles.push_back(fd);
        }
        // All were signalled before the first wait, so they share one deadline: if the first takes
        // 4 s to end, the rest have 6 s left.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (const int fd : handles) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            // A pidfd becomes readable when its process ends. After the deadline the timeout is
            // held at 0, because a negative one would make poll wait without limit.
            if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0)
                ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
            ::close(fd);
        }
    }
    // A non-empty address_ means the constructor got as far as replacing the variable.
    if (!address_.empty()) {
        if (previous_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    daemon_.reset();
}

namespace {

// One method call on the bus, with GDBus, bounded.
GVariant* callBus(const std::string& address, const char* method, GVariant* parameters, const char* replyType) {
    GError* error = nullptr;
    // The message bus flag makes GDBus send the Hello call that a bus expects before other calls.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        // The parameters come in floating and no call takes them over here, so they are sunk and
        // released.
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    // The call consumes floating parameters and waits 5000 ms at most. A reply of another type
    // than replyType is an error too, and errors reach the caller only as null.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters,
                                                  G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  &error);
    g_clear_error(&error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
}

} // namespace

// A name without an owner makes the daemon answer with an error, which becomes an empty result
// here.
std::optional<pid_t> PrivateDbusSession::ownerOf(const std::string& name) const {
    GVariant* reply = callBus(address_, "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

std::vector<pid_t> PrivateDbusSession::connectedProcesses() const {
    std::vector<pid_t> pids;
    GVariant* reply = callBus(address_, "ListNames", nullptr, "(as)");
    if (!reply) return pids;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    // "&s" lends a pointer into the reply's own data, so the reply is released only after the
    // loop.
    while (g_variant_iter_next(names, "&s", &name)) {
        // Each connection has one unique name such as ":1.4" and may own well-known names besides;
        // taking only the unique ones looks at each connection once.
        if (name[0] != ':') continue;
        // A process can hold several connections, hence the search for repeats. A connection
        // closed since the list was made, such as the one that fetched it, gives no pid and is
        // passed over.
        if (auto pid = ownerOf(name); pid && *pid != ::getpid() &&
                                      std::find(pids.begin(), pids.end(), *pid) == pids.end())
            pids.push_back(*pid);
    }
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return pids;
}

} // namespace jotwing::test
