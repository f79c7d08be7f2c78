/*
 * Moves this process's home, XDG folders and settings into a temp directory, then makes a private
 * bus that can start the installed services. The variables are set first, because the bus and its
 * services take the environment as it is when the bus is made. The destructor ends the bus before
 * it puts the old values back.
 */
#include "support/harness/private_eds_session.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace jotwing::test {

namespace {
constexpr const char* kServiceDir = "/usr/share/dbus-1/services";
constexpr const char* kRegistry = "/usr/libexec/evolution-source-registry";
constexpr const char* kCalendarFactory = "/usr/libexec/evolution-calendar-factory";
} // namespace

bool PrivateEdsSession::available() {
    return PrivateDbusSession::available() && ::access(kRegistry, X_OK) == 0 && ::access(kCalendarFactory, X_OK) == 0;
}

PrivateEdsSession::PrivateEdsSession() {
    const std::string home = home_.path().string();
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/data"},
        {"XDG_CONFIG_HOME", home + "/config"},
        {"XDG_CACHE_HOME", home + "/cache"},
        {"XDG_RUNTIME_DIR", home + "/runtime"},
        // Settings of the services (and of the test) in memory: no dconf service, nothing shared.
        {"GSETTINGS_BACKEND", "memory"},
    };
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name.c_str());
        // A variable that was not set is kept as an empty optional, so the destructor unsets it
        // again.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::filesystem::create_directories(home_.path() / "runtime");
    std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home_.path() / "config" / "evolution" / "sources");
    // bus_ stays null here, so started() is false and error() gives "no bus"; the changed
    // environment still lasts until destruction.
    if (!available()) return;
    PrivateDbusSession::Options options;
    options.serviceDirs = {kServiceDir};
    bus_ = std::make_unique<PrivateDbusSession>(options);
}

PrivateEdsSession::~PrivateEdsSession() {
    bus_.reset();
    for (const auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

// The constructor made the folder. A second call with the same uid replaces the first file.
void PrivateEdsSession::writeSource(const std::string& uid, const std::string& keyFile) const {
    std::ofstream(home_.path() / "config" / "evolution" / "sources" / (uid + ".source")) << keyFile;
}

} // namespace jotwing::test
