#pragma once

#include "base/log.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/preferences.h"
#include "stores/note_context.h"
#include "stores/notes_folder_bridge.h"
#include "stores/save_outcome.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// The local note store and the saving of one captured note: every note is kept locally; by the
// preferences it is also appended to today's local daily-log record and sent to the notes
// application. Main thread only. Several engines may share the store file; each sees the others'
// saved records at its next fetch.
class NotesEngine {
public:
    static constexpr std::string_view storeFileName = "QuillpadModel.sqlite";
    static constexpr std::string_view dailyLogTagPrefix = "daily-log-";
    // Begins the message a FatalHandler is given.
    static constexpr std::string_view storeFailedPrefix = "Note store failed: ";

    // Called when the store cannot be loaded, with the whole message. The default logs it and ends
    // the process at once; the engine is never used without a store.
    using FatalHandler = std::function<void(std::string_view message)>;

    NotesEngine(FileSystem& files, Preferences& preferences, const CalendarContext& calendar, const Clock& clock,
                Log& log, NotesFolderBridge& notesBridge, FatalHandler onFatal = {});
    ~NotesEngine();
    NotesEngine(const NotesEngine&) = delete;
    NotesEngine& operator=(const NotesEngine&) = delete;

    static std::filesystem::path storePath(const FileSystem& files);

    // Stored: the note reached the local store, the daily log or the notes folder. The places
    // in `done` are left out: a second try of a save that reached them already. A place that fails
    // keeps nothing of this note pending, so neither a later try nor a later note writes it twice.
    SaveOutcome saveNote(std::string_view text, std::string_view transcript,
                         const std::optional<std::string>& screenshotPath, const std::vector<SavePlace>& done = {});
    // The entry is added where the day's record is stored at the moment of the save, so captures
    // of several engines or processes at once all arrive.
    SaveOutcome appendToLocalDailyLog(std::string_view text);

    // For the notes browser: every note, newest first; and deleting one (on failure the record
    // stays marked for deletion, and the next save of this engine tries again).
    NotesFetch fetchAllNotes();
    StoreResult deleteNote(const Note& note);
    // Whether a fetched note is still in the store (another window or process may have deleted
    // it); nothing when that cannot be read.
    std::optional<bool> containsNote(const Note& note);

    // The one context of this engine; nullptr only after a fatal handler that returned.
    NoteContext* viewContext() { return context_.get(); }

private:
    StoreResult saveContext();

    FileSystem& files_;
    Preferences& preferences_;
    const CalendarContext& calendar_;
    const Clock& clock_;
    Log& log_;
    NotesFolderBridge& notesBridge_;
    std::unique_ptr<NoteContext> context_;
};

} // namespace jotwing
