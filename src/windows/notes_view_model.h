#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "base/published.h"
#include "platform/calendar_context.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/main_queue.h"
#include "platform/serial_worker.h"
#include "stores/note.h"
#include "stores/notes_engine.h"
#include "windows/relative_date_formatter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing {

// One fetch result: the notes, newest first, with the search keys of their texts. Immutable
// once made, so the main thread and the worker share it.
struct NoteList {
    std::vector<Note> notes;
    // Every note's key, in order, each followed by a NUL (keys hold none): one text to scan.
    std::string keys;
    std::vector<std::size_t> keyStarts; // where note i's key begins; one more entry at the end
    bool complete = true;               // false while only the newest notes of the store are in it

    std::string_view key(std::size_t i) const {
        return std::string_view(keys).substr(keyStarts[i], keyStarts[i + 1] - keyStarts[i] - 1);
    }
};
using NoteListPtr = std::shared_ptr<const NoteList>;

// The rows the browser shows: all notes of a list, or those a search found, in the list's order.
class FilteredNotes {
public:
    using Rows = std::shared_ptr<const std::vector<std::uint32_t>>;

    FilteredNotes() = default;
    // `rows` null: every note of `list`.
    FilteredNotes(NoteListPtr list, Rows rows) : list_(std::move(list)), rows_(std::move(rows)) {}

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const Note& operator[](std::size_t row) const;
    const NoteListPtr& list() const { return list_; }
    // The very same rows of the very same list (not merely equal ones).
    bool isSameAs(const FilteredNotes& other) const { return list_ == other.list_ && rows_ == other.rows_; }

private:
    NoteListPtr list_;
    Rows rows_;
};

struct NotesBrowserServices {
    MainQueue& mainQueue;
    SerialWorker& worker; // loads and searches off the main thread
    const Clock& clock;
    const CalendarContext& calendar;
    FileSystem& files;
    Log& log;
    Clipboard& clipboard;
};

// The model behind one notes browser window: the notes of the local store, newest first, and the
// search over their texts. Loading and searching run on the worker, over a store connection of
// the worker's own; results come back to the main queue, and a result overtaken by a newer
// fetch or keystroke is dropped. The newest notes arrive first, the rest right after. Deleting
// goes through the window's own notes engine. Main thread only.
class NotesViewModel {
public:
    static constexpr std::size_t firstPageSize = 100;

    NotesViewModel(const NotesBrowserServices& services, std::unique_ptr<NotesEngine> notesEngine);
    ~NotesViewModel();
    NotesViewModel(const NotesViewModel&) = delete;
    NotesViewModel& operator=(const NotesViewModel&) = delete;

    Published<NoteListPtr> notes{nullptr};
    Published<std::string> searchText{std::string()};
    Published<FilteredNotes> filteredNotes{FilteredNotes()};
    Published<bool> isLoading{false};
    // A message for the user about the last action; none when there is nothing to say.
    Published<std::optional<std::string>> notice{std::nullopt};

    void fetchNotes();
    void deleteNote(const Note& note);
    void copyNote(const Note& note);
    void setSearchText(std::string text);

    // The toolbar's count: "1 note", "12 notes".
    std::string countText() const;
    // The empty state: shown once a fetch has answered and nothing is to be listed.
    bool showsEmptyState() const;
    std::string emptyTitle() const;
    std::string emptyHint() const;
    // The capture hotkey the empty state tells the user to press, as the status menu shows it.
    void setCaptureShortcut(std::string shortcut) { captureShortcut_ = std::move(shortcut); }

    static std::string rowText(const Note& note) { return note.text.value_or(""); }
    static bool isDailyLog(const Note& note);
    // `dateCreated` relative to now, in short units ("2 hr. ago").
    std::string relativeDate(const Note& note) const;

    NotesEngine& notesEngine() { return *notesEngine_; }

private:
    std::string captureShortcut_ = "Alt+X";
    struct WorkerState;

    void apply(std::uint64_t fetch, NoteListPtr list);
    void refilter();

    MainQueue& mainQueue_;
    SerialWorker& worker_;
    const Clock& clock_;
    Log& log_;
    Clipboard& clipboard_;
    std::unique_ptr<NotesEngine> notesEngine_;
    RelativeDateFormatter dates_;
    std::shared_ptr<WorkerState> workerState_;
    std::uint64_t fetchGeneration_ = 0;
    std::uint64_t searchGeneration_ = 0;
    bool answered_ = false;
    Lifetime lifetime_;
};

} // namespace jotwing
