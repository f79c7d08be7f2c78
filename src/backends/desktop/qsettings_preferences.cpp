#include "backends/desktop/qsettings_preferences.h"

#include <QDate>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace jotwing {

namespace {
QString qkey(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

std::unique_ptr<QSettings> openSettings(const std::filesystem::path& file) {
    return std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
}

// Renames `from` to `to` unless something is there already.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) { // a file system without it: a hard link never replaces
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
    }
    error = errno;
    return false;
}
} // namespace

QSettingsPreferences::QSettingsPreferences(const std::filesystem::path& file, Log& log)
    : file_(file), log_(log), settings_(openSettings(file)) {
    // QSettings reads the file at the first access, and only then knows whether it is valid.
    settings_->allKeys();
    if (settings_->status() == QSettings::FormatError) keepUnreadableFile();
}

void QSettingsPreferences::keepUnreadableFile() {
    // The next write would replace the file with what could be read of it: the user's file is kept
    // first, under a name that replaces no earlier one, and the settings start afresh.
    const std::string stem = file_.string() + ".bad-" + QDate::currentDate().toString(Qt::ISODate).toStdString();
    int error = EEXIST;
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        const std::filesystem::path backup = n == 1 ? stem : stem + "-" + std::to_string(n);
        error = 0;
        if (renameWithoutReplacing(file_, backup, error)) {
            settings_ = openSettings(file_);
            log_.warning("⚠️ The settings file " + file_.string() + " could not be read: it is kept as " +
                      backup.filename().string() + ", and Jotwing starts with fresh settings");
            return;
        }
    }
    // Another process has just moved it aside (both started at once).
    if (error == ENOENT) {
        settings_ = openSettings(file_);
        return;
    }
    // Where it cannot be renamed, its folder is read-only: nothing can be written over it either.
    log_.error("❌ The settings file " + file_.string() + " could not be read, nor kept aside: " + std::strerror(error));
}

std::filesystem::path QSettingsPreferences::defaultFile(const std::filesystem::path& configDirectory) {
    return configDirectory / "Jotwing" / "Jotwing.conf";
}

QVariant QSettingsPreferences::read(std::string_view key) const {
    settings_->sync(); // picks up writes made by other objects or processes
    return settings_->value(qkey(key));
}

void QSettingsPreferences::write(std::string_view key, const QVariant& value) {
    settings_->setValue(qkey(key), value);
    sync();
}

void QSettingsPreferences::sync() {
    settings_->sync();
    // QSettings keeps the first error it met; once is enough to say so.
    const QSettings::Status status = settings_->status();
    if (status == QSettings::NoError || failureLogged_) return;
    failureLogged_ = true;
    const char* why = status == QSettings::AccessError ? "the file cannot be written" : "the file is not a valid INI file";
    log_.error("❌ Failed to save preferences to " + file_.string() + ": " + why +
              "; changes last only until Jotwing quits");
}

std::optional<bool> QSettingsPreferences::getBool(std::string_view key) const {
    const QVariant v = read(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    const QString s = v.toString();
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
    return std::nullopt;
}

std::optional<std::int64_t> QSettingsPreferences::getInt(std::string_view key) const {
    const QVariant v = read(key);
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) return v.toLongLong();
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toString().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<std::string> QSettingsPreferences::getString(std::string_view key) const {
    const QVariant v = read(key);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
}

void QSettingsPreferences::setBool(std::string_view key, bool value) { write(key, value); }
void QSettingsPreferences::setInt(std::string_view key, std::int64_t value) { write(key, static_cast<qlonglong>(value)); }
void QSettingsPreferences::setString(std::string_view key, std::string_view value) {
    write(key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}
void QSettingsPreferences::remove(std::string_view key) {
    settings_->remove(qkey(key));
    sync();
}

} // namespace jotwing
