/*
 * Keeps preferences in an INI file through QSettings. Each getter syncs before it reads and each
 * change syncs after it, so the object and the file stay in step with other processes. Getters
 * return nothing for a missing key or a value of another type, leaving the default to the caller.
 */
#include "platform/linux/qsettings_preferences.h"

namespace jotwing {

namespace {
// A string_view need not end in a null byte, so the length is passed along.
QString qkey(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }
} // namespace

QSettingsPreferences::QSettingsPreferences(const std::filesystem::path& file, Log& log)
    : file_(file), log_(log),
      settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat)) {}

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

// A failed save is reported once per object; QSettings goes on serving the values from memory.
void QSettingsPreferences::sync() {
    settings_->sync();
    // QSettings keeps the first error it met; once is enough to say so.
    const QSettings::Status status = settings_->status();
    if (status == QSettings::NoError || failureLogged_) return;
    failureLogged_ = true;
    const char* why = status == QSettings::AccessError ? "the file cannot be written" : "the file is not a valid INI file";
    log_.line("❌ Failed to save preferences to " + file_.string() + ": " + why +
              "; changes last only until Jotwing quits");
}

// A value set in this process can still carry its own type, while one parsed from the file arrives
// as a string, so both forms are accepted. Only the exact words count: "1" or "TRUE" gives
// nothing.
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
    // The whole string must be a decimal number in range: "42" gives 42, while "42x", "0x10" or an
    // overflowing value gives nothing.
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
// On 64-bit Linux int64_t is long; the cast selects the QVariant type that getInt checks for.
void QSettingsPreferences::setInt(std::string_view key, std::int64_t value) { write(key, static_cast<qlonglong>(value)); }
void QSettingsPreferences::setString(std::string_view key, std::string_view value) {
    write(key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}
// QSettings also removes keys nested below this one, such as "a/b" when "a" is removed.
void QSettingsPreferences::remove(std::string_view key) {
    settings_->remove(qkey(key));
    sync();
}

} // namespace jotwing
