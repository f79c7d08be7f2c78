#include "support/private_dbus_session.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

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
    std::string config = "--session";
    if (options.admitOtherUsers) {
        configDir_ = std::make_unique<TempDir>();
        const auto file = configDir_->path() / "session.conf";
        std::ofstream(file) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig>\n"
                               "  <type>session</type>\n"
                               "  <listen>unix:tmpdir=/tmp</listen>\n"
                               "  <auth>EXTERNAL</auth>\n"
                               "  <policy context=\"default\">\n"
                               "    <allow user=\"*\"/>\n"
                               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                               "    <allow eavesdrop=\"true\"/>\n"
                               "    <allow own=\"*\"/>\n"
                               "  </policy>\n"
                               "</busconfig>\n";
        config = "--config-file=" + file.string();
    }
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
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateDbusSession::~PrivateDbusSession() {
    if (!address_.empty()) {
        if (previous_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    daemon_.reset();
}

} // namespace jotwing::test
