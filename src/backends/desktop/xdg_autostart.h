#pragma once

#include "base/log.h"
#include "platform/autostart.h"
#include "platform/file_system.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// Starting at login through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<id>.desktop.
// The user's entry overrides one of the same name in the system's autostart folders
// ($XDG_CONFIG_DIRS/autostart); switching off while a system entry would still start the
// application writes a user entry with Hidden=true, as freedesktop.org's autostart rules ask.
class XdgAutostart final : public Autostart {
public:
    struct Places {
        std::filesystem::path userConfig;                  // $XDG_CONFIG_HOME
        std::vector<std::filesystem::path> systemConfigs;  // $XDG_CONFIG_DIRS
        std::string execCommand;                           // the Exec value, already quoted
    };

    XdgAutostart(FileSystem& files, Log& log, std::string applicationId, Places places);

    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    std::filesystem::path entryPath() const;

    // The Exec value for the program at `executable`: the bare name when searching `pathVariable`
    // for it finds that same file (an installed program), else its absolute path, quoted (after
    // "env " when it holds a "%"). Nothing when the path cannot be written in a desktop entry
    // (not UTF-8, or relative).
    static std::optional<std::string> execCommandFor(const std::filesystem::path& executable,
                                                     std::string_view pathVariable);
    // One argument quoted by the desktop entry rules ("%" doubled, reserved characters in double
    // quotes with '"', '`', '$' and '\' escaped), then escaped as a string value.
    static std::string quoteExecArgument(std::string_view argument);
    // The entry's text for that Exec value.
    static std::string entryText(std::string_view execCommand);

    // $XDG_CONFIG_DIRS, or its default /etc/xdg.
    static std::vector<std::filesystem::path> systemConfigDirsFromEnvironment();
    // The places for the program that runs now, started by name when PATH finds it there.
    static Places placesForThisProgram(const FileSystem& files);

private:
    // Whether the entry at `path` exists and would start the application.
    bool startsFrom(const std::filesystem::path& path) const;
    std::optional<std::filesystem::path> systemEntry() const;

    FileSystem& files_;
    Log& log_;
    std::string applicationId_;
    Places places_;
};

} // namespace jotwing
