#pragma once

#include "support/fixtures/temp_dir.h"
#include "support/harness/private_dbus_session.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// Evolution Data Server of the test's own: a home and XDG folders in a temp directory, settings in
// memory, and a private session bus that starts the source registry and the calendar factory on
// demand from their installed D-Bus service files. Sources written with `writeSource` before the
// first connection are the desktop's configured accounts and lists. Everything it started ends
// with it, also when the test fails; the environment is restored.
class PrivateEdsSession {
public:
    PrivateEdsSession();
    ~PrivateEdsSession();
    PrivateEdsSession(const PrivateEdsSession&) = delete;
    PrivateEdsSession& operator=(const PrivateEdsSession&) = delete;

    // The registry and the calendar factory are installed.
    static bool available();
    bool started() const { return bus_ && bus_->started(); }
    std::string error() const { return bus_ ? bus_->error() : "no bus"; }

    const std::filesystem::path& home() const { return home_.path(); }
    // `$XDG_CONFIG_HOME/evolution/sources/<uid>.source`, in the registry's key-file form.
    void writeSource(const std::string& uid, const std::string& keyFile) const;
    // The process of a service now running on the bus ("org.gnome.evolution.dataserver.Sources5").
    std::optional<pid_t> serviceProcess(const std::string& busName) const { return bus_->ownerOf(busName); }

    static constexpr const char* registryService = "org.gnome.evolution.dataserver.Sources5";
    static constexpr const char* calendarService = "org.gnome.evolution.dataserver.Calendar8";

private:
    TempDir home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::unique_ptr<PrivateDbusSession> bus_;
};

} // namespace jotwing::test
