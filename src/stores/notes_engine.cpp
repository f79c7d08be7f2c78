#include "stores/notes_engine.h"

#include "base/uuid.h"
#include "capture/preference_keys.h"
#include "stores/daily_log_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace jotwing {

namespace {

constexpr std::string_view kNotLoaded = "the note store is not loaded";

} // namespace

NotesEngine::NotesEngine(FileSystem& files, Preferences& preferences, const CalendarContext& calendar,
                         const Clock& clock, Log& log, NotesFolderBridge& notesBridge, FatalHandler onFatal)
    : files_(files), preferences_(preferences), calendar_(calendar), clock_(clock), log_(log),
      notesBridge_(notesBridge) {
    // On a fresh account the data directory may not exist yet; opening reports any real problem.
    files_.createDirectories(files_.applicationSupportDirectory());
    std::string error;
    context_ = NoteContext::open(storePath(files_), error);
    if (!context_) {
        const std::string message = std::string(storeFailedPrefix) + error;
        if (onFatal) {
            onFatal(message);
        } else {
            log_.error(message);
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
}

NotesEngine::~NotesEngine() = default;

std::filesystem::path NotesEngine::storePath(const FileSystem& files) {
    return files.applicationSupportDirectory() / std::string(storeFileName);
}

StoreResult NotesEngine::saveContext() {
    if (!context_) return StoreResult::failure(std::string(kNotLoaded));
    StoreResult result = context_->save();
    // The wait itself is SQLite's busy time-out; a long one is worth knowing about.
    if (result.lockWait > std::chrono::milliseconds(100))
        log_.warning("⚠️ The note store was busy: a save waited " + std::to_string(result.lockWait.count()) +
                  " ms for another writer");
    return result;
}

SaveOutcome NotesEngine::saveNote(std::string_view text, std::string_view transcript,
                                  const std::optional<std::string>& screenshotPath, const std::vector<SavePlace>& done) {
    const auto pending = [&done](SavePlace place) { return std::find(done.begin(), done.end(), place) == done.end(); };
    SaveOutcome outcome;
    log_.info("💾 Saving note: " + loggedText(log_, text));

    std::optional<std::int64_t> inserted;
    if (context_ && pending(SavePlace::noteStore)) {
        Note note;
        note.id = newUUIDString();
        note.text = std::string(text);
        note.dateCreated = note.dateModified = clock_.now();
        note.sourceTranscript = std::string(transcript);
        inserted = context_->insert(std::move(note));
    }

    AppPreferences prefs(preferences_);
    const bool daily = prefs.readBool(PreferenceKey::appendToDailyLog);
    const std::string location = prefs.readString(PreferenceKey::saveNotesTo).value_or("apple-notes");

    log_.debug("📍 Save location: " + location);
    log_.debug(std::string("📅 Daily log: ") + (daily ? "true" : "false"));
    if (screenshotPath) log_.debug("📸 Screenshot attached: " + *screenshotPath);

    if (pending(SavePlace::noteStore)) {
        if (const StoreResult saved = saveContext()) {
            log_.info("✅ Saved to local database");
            outcome.add(SaveOutcome::success(SavePlace::noteStore));
        } else {
            log_.error("❌ Failed to save to local database: " + saved.error);
            // Left pending, the record would go in with the next save that works: a second copy
            // once the capture is saved again.
            if (inserted) {
                Note dropped;
                dropped.objectID = *inserted;
                context_->remove(dropped);
            }
            outcome.add(SaveOutcome::failure(SavePlace::noteStore, saved.error, storePath(files_).string()));
        }
    }

    if (daily && pending(SavePlace::dailyLog)) outcome.add(appendToLocalDailyLog(text));

    if (location == "apple-notes" && pending(SavePlace::notesFolder)) {
        log_.debug("🍎 Syncing to the notes folder...");
        const bool synced = daily ? notesBridge_.appendToDailyNote(text, screenshotPath)
                                  : notesBridge_.createNote(text, screenshotPath);
        if (synced) log_.info("✅ Synced to the notes folder");
        else log_.error("❌ Failed to sync to the notes folder");
        outcome.add(synced ? SaveOutcome::success(SavePlace::notesFolder)
                           : SaveOutcome::failure(SavePlace::notesFolder, notesBridge_.lastFailure()));
    }
    return outcome;
}

SaveOutcome NotesEngine::appendToLocalDailyLog(std::string_view text) {
    // One reading of the clock, so that the day of the tag and the record's dates agree.
    const Instant now = clock_.now();
    // The key that finds the day's record is Gregorian with ASCII digits whatever the locale, so
    // a change of locale keeps finding it; the heading shows the date the user's way.
    const std::string tag = std::string(dailyLogTagPrefix) + calendar_.formatFixed(now, "yyyy-MM-dd");
    const std::string date = calendar_.format(now, "yyyy-MM-dd");
    auto failed = [&](const std::string& why) {
        log_.error("Failed to append to daily log: " + why);
        return SaveOutcome::failure(SavePlace::dailyLog, why, storePath(files_).string());
    };
    if (!context_) return failed(std::string(kNotLoaded));

    // Which record is there now, only to tell later whether it went away meanwhile.
    NoteLookup found = context_->fetchFirstTagged(tag);
    if (!found.ok) return failed(found.error);
    std::optional<std::int64_t> expected;
    if (found.note && found.note->objectID > 0) expected = found.note->objectID;

    Note record;
    record.id = newUUIDString();
    record.text = "# " + date + "\n\n" + dailyLogEntry(text);
    record.dateCreated = record.dateModified = now;
    record.tags = tag;
    context_->appendToTagged(tag, "\n" + dailyLogEntry(text), now, std::move(record), expected);

    StoreResult saved = saveContext();
    if (!saved) {
        context_->discardAppends(tag); // as for the note itself: no second entry from a later save
        return failed(saved.error);
    }
    // Deleted by another engine before the save: the entry started the day's record again.
    if (std::find(saved.recreated.begin(), saved.recreated.end(), tag) != saved.recreated.end())
        log_.warning("⚠️ Today's daily log was deleted meanwhile; starting it again");
    return SaveOutcome::success(SavePlace::dailyLog);
}

NotesFetch NotesEngine::fetchAllNotes() {
    if (!context_) return {false, {}, std::string(kNotLoaded)};
    return context_->fetchAll();
}

std::optional<bool> NotesEngine::containsNote(const Note& note) {
    if (!context_) return std::nullopt;
    return context_->containsStored(note.objectID);
}

StoreResult NotesEngine::deleteNote(const Note& note) {
    if (!context_) return StoreResult::failure(std::string(kNotLoaded));
    context_->remove(note);
    return context_->save();
}

} // namespace jotwing
