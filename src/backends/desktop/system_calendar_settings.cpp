/*
 * Works out the current time zone and date locale from environment variables and zone files, and
 * counts the changes it sees in them. stamp() compares a textual fingerprint of these inputs with
 * the previous one and raises a counter when they differ, while locale() and timeZone() read the
 * inputs afresh on each call and keep nothing. A caller can therefore hold on to their results
 * until the stamp moves. The mutex guards only the state behind stamp(); the other methods use
 * just the constant options and the environment.
 */
#include "backends/desktop/system_calendar_settings.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Device, inode, size and modification time together show a replaced file as well as an edited
// one. A path that stat cannot reach adds "-|", so a file that appears or vanishes changes the
// text too.
void appendStat(std::string& out, const fs::path& path, bool followLink) {
    struct stat st {};
    const int rc = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        out += "-|";
        return;
    }
    out += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "|";
}

// A zone ICU knows by this identifier, or nothing.
std::unique_ptr<icu::TimeZone> knownZone(const std::string& id) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    // ICU answers an identifier it does not know with its "unknown" zone rather than null, so that
    // zone has to be ruled out by comparison.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

} // namespace

// fingerprint() reads options_, which must therefore stay declared before fingerprint_ in the
// class.
SystemCalendarSettings::SystemCalendarSettings(const Clock& clock, Options options)
    : clock_(clock), options_(std::move(options)), lastCheck_(clock.now()), fingerprint_(fingerprint()) {}

std::string SystemCalendarSettings::fingerprint() const {
    std::string out;
    for (const char* name : {"TZ", "LC_ALL", "LC_TIME", "LANG"}) {
        const auto value = env(name);
        // The "=" keeps an empty variable ("=") apart from an unset one ("-"). The NUL, which no
        // variable can contain, stops neighbouring values from running together.
        out += value ? "=" + *value : std::string("-");
        out += '\0';
    }
    // The link is recorded both as itself and as the file it leads to: the first shows a link
    // pointed elsewhere, the second a zone file changed behind the same link.
    appendStat(out, options_.localtime, false);
    appendStat(out, options_.localtime, true);
    appendStat(out, options_.timezoneFile, true);
    return out;
}

std::uint64_t SystemCalendarSettings::stamp() {
    std::lock_guard lock(mutex_);
    const Instant now = clock_.now();
    // A clock set back counts as time passed.
    if (now - lastCheck_ >= options_.checkInterval || now < lastCheck_) {
        lastCheck_ = now;
        std::string current = fingerprint();
        if (current != fingerprint_) {
            fingerprint_ = std::move(current);
            ++stamp_;
        }
    }
    return stamp_;
}

std::string SystemCalendarSettings::timeLocaleName() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (auto value = env(name); value && !value->empty()) return *value;
    }
    return {};
}

icu::Locale SystemCalendarSettings::localeFromPosix(std::string_view name) {
    // Encoding and modifier are cut before the comparison, so "C.UTF-8" becomes "C" and gets the
    // POSIX locale as well.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return icu::Locale("en_US_POSIX");
    return icu::Locale(std::string(name).c_str());
}

icu::Locale SystemCalendarSettings::locale() { return localeFromPosix(timeLocaleName()); }

std::optional<std::string> SystemCalendarSettings::zoneIdFromPath(std::string_view value) {
    if (value.starts_with(':')) value.remove_prefix(1);
    constexpr std::string_view marker = "zoneinfo/";
    // With "/usr/share/zoneinfo/right/Europe/Rome" this leaves "right/Europe/Rome", and the prefix
    // loop below then leaves "Europe/Rome". A plain "Europe/Rome" has no marker and passes through
    // unchanged.
    if (const std::size_t at = value.rfind(marker); at != std::string_view::npos) {
        value.remove_prefix(at + marker.size());
    } else if (value.starts_with('/') || value.starts_with('.')) {
        return std::nullopt;
    }
    for (std::string_view prefix : {"posix/", "right/"})
        if (value.starts_with(prefix)) value.remove_prefix(prefix.size());
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

std::unique_ptr<icu::TimeZone> SystemCalendarSettings::timeZone() {
    // WORKAROUND: ICU reads the /etc/localtime link once per process and keeps the answer, so its
    // own default would never see a change of zone; the link and TZ are read here instead.
    if (const auto tz = env("TZ")) {
        // TZ set but empty means UTC, unlike TZ unset, which goes on to the link.
        if (tz->empty() || *tz == ":") return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("UTC"));
        if (const auto id = zoneIdFromPath(*tz))
            if (auto zone = knownZone(*id)) return zone;
        // A POSIX rule such as "JST-9": ICU matches it to a zone by its offsets.
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    }
    std::error_code ec;
    // Where localtime is a regular file and not a link, this fails and the zone name is taken from
    // the text file below.
    const fs::path target = fs::read_symlink(options_.localtime, ec);
    if (!ec) {
        if (const auto id = zoneIdFromPath(target.string()))
            if (auto zone = knownZone(*id)) return zone;
    }
    std::ifstream file(options_.timezoneFile);
    std::string line;
    if (file && std::getline(file, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        if (auto zone = knownZone(line)) return zone;
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

} // namespace jotwing
