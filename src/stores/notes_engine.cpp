#include "stores/notes_engine.h"

#include "capture/preference_keys.h"

#include <cstdio>
#include <cstdlib>

namespace jotwing {

namespace {

constexpr std::string_view kNotLoaded = "the note store is not loaded";

std::random_device::result_type seed() {
    std::random_device device;
    return device();
}

} // namespace

NotesEngine::NotesEngine(FileSystem& files, Preferences& preferences, const CalendarContext& calendar,
                         const Clock& clock, Log& log, AppleNotesIntegration& appleNotes, FatalHandler onFatal)
    : files_(files), preferences_(preferences), calendar_(calendar), clock_(clock), log_(log),
      appleNotes_(appleNotes), random_((static_cast<std::uint64_t>(seed()) << 32) ^ seed()) {
    // On a fresh account the data directory may not exist yet; opening reports any real problem.
    files_.createDirectories(files_.applicationSupportDirectory());
    std::string error;
    context_ = NoteContext::open(storePath(files_), error);
    if (!context_) {
        const std::string message = "Core Data store failed: " + error;
        if (onFatal) {
            onFatal(message);
        } else {
            log_.line(message);
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
}

NotesEngine::~NotesEngine() = default;

std::filesystem::path NotesEngine::storePath(const FileSystem& files) {
    return files.applicationSupportDirectory() / std::string(storeFileName);
}

std::string NotesEngine::newUUID() {
    std::uint64_t hi = random_();
    std::uint64_t lo = random_();
    hi = (hi & ~0xF000ULL) | 0x4000ULL;                      // version 4
    lo = (lo & ~(0xC0ULL << 56)) | (0x80ULL << 56);          // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return text;
}

StoreResult NotesEngine::saveContext() {
    if (!context_) return StoreResult::failure(std::string(kNotLoaded));
    return context_->save();
}

void NotesEngine::saveNote(std::string_view text, std::string_view transcript,
                           const std::optional<std::string>& screenshotPath) {
    log_.line("💾 Saving note: " + std::string(text));

    if (context_) {
        Note note;
        note.id = newUUID();
        note.text = std::string(text);
        note.dateCreated = clock_.now();
        note.dateModified = clock_.now();
        note.sourceTranscript = std::string(transcript);
        context_->insert(std::move(note));
    }

    AppPreferences prefs(preferences_);
    const bool daily = prefs.readBool(PreferenceKey::appendToDailyLog);
    const std::string location = prefs.readString(PreferenceKey::saveNotesTo).value_or("apple-notes");

    log_.line("📍 Save location: " + location);
    log_.line(std::string("📅 Daily log: ") + (daily ? "true" : "false"));
    if (screenshotPath) log_.line("📸 Screenshot attached: " + *screenshotPath);

    if (const StoreResult saved = saveContext()) log_.line("✅ Saved to local database");
    else log_.line("❌ Failed to save to local database: " + saved.error);

    if (daily) appendToLocalDailyLog(text);

    if (location == "apple-notes") {
        log_.line("🍎 Syncing to Apple Notes...");
        const bool synced = daily ? appleNotes_.appendToDailyNote(text, screenshotPath)
                                  : appleNotes_.createNote(text, screenshotPath);
        log_.line(synced ? "✅ Synced to Apple Notes" : "❌ Failed to sync to Apple Notes");
    }
}

void NotesEngine::appendToLocalDailyLog(std::string_view text) {
    const std::string date = calendar_.format(clock_.now(), "yyyy-MM-dd");
    const std::string tag = std::string(dailyLogTagPrefix) + date;
    auto failed = [&](const std::string& why) { log_.line("Failed to append to daily log: " + why); };
    if (!context_) return failed(std::string(kNotLoaded));

    NoteLookup found = context_->fetchFirstTagged(tag);
    if (!found.ok) return failed(found.error);

    if (found.note) {
        Note record = std::move(*found.note);
        record.text = record.text.value_or("") + "\n\u2022 " + std::string(text);
        record.dateModified = clock_.now();
        context_->update(record);
    } else {
        Note record;
        record.id = newUUID();
        record.text = "# " + date + "\n\n\u2022 " + std::string(text);
        record.dateCreated = clock_.now();
        record.dateModified = clock_.now();
        record.tags = tag;
        context_->insert(std::move(record));
    }
    if (const StoreResult saved = saveContext(); !saved) failed(saved.error);
}

NotesFetch NotesEngine::fetchAllNotes() {
    if (!context_) return {false, {}, std::string(kNotLoaded)};
    return context_->fetchAll();
}

StoreResult NotesEngine::deleteNote(const Note& note) {
    if (!context_) return StoreResult::failure(std::string(kNotLoaded));
    context_->remove(note);
    return context_->save();
}

} // namespace jotwing
