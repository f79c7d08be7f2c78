#pragma once

#include "base/log.h"
#include "platform/preferences.h"

#include <QSettings>

#include <filesystem>
#include <memory>

namespace jotwing {

// An INI file read and written through QSettings, synced to disk after every write and
// re-read when another writer changed it. Text values come back as written; Booleans are
// "true"/"false" and integers decimal digits, so a hand-edited value of the wrong form reads
// as absent. A write that cannot reach the file (read-only, a full disk) is logged once, naming
// the file; the value still reads back until the process ends. A file that is not valid INI is
// kept as "Jotwing.conf.bad-<date>" (the date of today, ISO), and the settings start afresh.
class QSettingsPreferences final : public Preferences {
public:
    QSettingsPreferences(const std::filesystem::path& file, Log& log);
    // $XDG_CONFIG_HOME/Jotwing/Jotwing.conf
    static std::filesystem::path defaultFile(const std::filesystem::path& configDirectory);

    std::optional<bool> getBool(std::string_view key) const override;
    std::optional<std::int64_t> getInt(std::string_view key) const override;
    std::optional<std::string> getString(std::string_view key) const override;

    void setBool(std::string_view key, bool value) override;
    void setInt(std::string_view key, std::int64_t value) override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

private:
    QVariant read(std::string_view key) const;
    void write(std::string_view key, const QVariant& value);
    void sync();
    // An unreadable file is renamed to "<name>.bad-<date>" before anything can be written over it.
    void keepUnreadableFile();

    std::filesystem::path file_;
    Log& log_;
    std::unique_ptr<QSettings> settings_;
    bool failureLogged_ = false;
};

} // namespace jotwing
