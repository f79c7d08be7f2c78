/*
 * Loads notes and searches their texts on a worker, then publishes the results through the main
 * queue. A fetch job builds a NoteList with search keys and posts it to apply, which stores it and
 * calls refilter; refilter shows the whole list or submits a search job, whose row indices come
 * back the same way. Fetches and searches each have a counter: a job compares its number with the
 * latest before working, and the main thread compares again before publishing. Jobs hold the
 * shared WorkerState, not the view model, so they can outlast the window.
 */
#include "windows/notes_view_model.h"

#include "stores/note_context.h"
#include "windows/localized_search.h"

#include <algorithm>
#include <atomic>

#include <string.h>

namespace jotwing {

// Null rows_ means the whole list, while an empty rows_ means a search that found nothing.
std::size_t FilteredNotes::size() const {
    if (!list_) return 0;
    return rows_ ? rows_->size() : list_->notes.size();
}

// Not bounds-checked: needs a list and a row below size(). With rows_ {4, 9}, row 1 is note 9 of
// the list.
const Note& FilteredNotes::operator[](std::size_t row) const {
    return list_->notes[rows_ ? (*rows_)[row] : row];
}

// Everything the worker's jobs touch. The atomics are written on the main thread and read by the
// jobs, so that jobs overtaken by newer ones end at once.
struct NotesViewModel::WorkerState {
    WorkerState(std::filesystem::path f, const icu::Locale& locale, Log& l)
        : file(std::move(f)), search(locale), log(l) {}

    std::filesystem::path file;
    LocalizedSearch search;
    // A reference used by jobs that may run after the window has closed, so the log must outlive
    // the worker's queue.
    Log& log;
    std::atomic<std::uint64_t> latestFetch{0};
    std::atomic<std::uint64_t> latestSearch{0};

    // Worker thread only.
    std::unique_ptr<NoteContext> context;
    // Holding the list keeps its address from being reused, so an equal pointer in find means the
    // very same list and lastRows still index into it.
    NoteListPtr lastList;
    std::string lastQuery;
    FilteredNotes::Rows lastRows;

    // Texts "Ab" and "c" give the keys "ab", NUL, "c", NUL and keyStarts {0, 3, 5}, so key(1) is
    // the one byte at 3. A note without text gets an empty key but still its NUL, which keeps the
    // starts strictly rising and the indices in step with the notes.
    NoteListPtr makeList(std::vector<Note> fetched, bool complete) const {
        auto list = std::make_shared<NoteList>();
        list->keyStarts.reserve(fetched.size() + 1);
        for (const auto& n : fetched) {
            list->keyStarts.push_back(list->keys.size());
            std::string key = search.key(n.text.value_or(""));
            // NUL separates the keys, so one inside a text must go. find makes the same swap in
            // the query, so the two still match.
            std::replace(key.begin(), key.end(), '\0', ' ');
            list->keys += key;
            list->keys += '\0';
        }
        // The end of the last key, which key() and the last step of findInAll read.
        list->keyStarts.push_back(list->keys.size());
        list->notes = std::move(fetched);
        list->complete = complete;
        return list;
    }

    // Opens the store on first use and keeps it for later fetches. After a failure context stays
    // null, so the next fetch tries again.
    bool open() {
        if (context) return true;
        std::string error;
        context = NoteContext::open(file, error);
        if (!context) log.error("Failed to fetch notes: " + error);
        return context != nullptr;
    }

    FilteredNotes::Rows find(const NoteListPtr& list, std::string query) {
        std::replace(query.begin(), query.end(), '\0', ' ');
        auto rows = std::make_shared<std::vector<std::uint32_t>>();
        // After "mi", a search for "mil" in the same list needs to test just the earlier rows. A
        // new list, or a query that doesn't extend the last one, takes the full scan.
        if (lastList == list && lastRows && LocalizedSearch::narrows(query, lastQuery)) {
            for (const std::uint32_t i : *lastRows)
                if (LocalizedSearch::contains(list->key(i), query)) rows->push_back(i);
        } else {
            findInAll(*list, query, *rows);
        }
        lastList = list;
        lastQuery = std::move(query);
        lastRows = rows;
        return rows;
    }

    // One scan over all keys at once; the first hit in a note settles that note.
    static void findInAll(const NoteList& list, std::string_view query, std::vector<std::uint32_t>& rows) {
        const std::size_t count = list.notes.size();
        // An empty query is in every note: three notes give rows 0, 1, 2.
        if (query.empty()) {
            rows.resize(count);
            for (std::size_t i = 0; i < count; ++i) rows[i] = static_cast<std::uint32_t>(i);
            return;
        }
        const std::string_view all(list.keys);
        const auto& starts = list.keyStarts;
        std::size_t from = 0;
        std::size_t note = 0;
        while (note < count) {
            // Raw hits: a hit that ends inside a character is looked at again below, per note.
            const void* hit = ::memmem(all.data() + from, all.size() - from, query.data(), query.size());
            if (!hit) break;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - all.data());
            // The owner of a hit is the last note starting at or before it: with starts {0, 3, 5},
            // a hit at 3 gives upper_bound index 2, so note 1. The query holds no NUL, so a hit
            // can't span two notes.
            note = static_cast<std::size_t>(std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(note),
                                                             starts.end(), at) -
                                            starts.begin()) - 1;
            // The rest of this note decides, whether or not the first hit ends inside a character.
            if (LocalizedSearch::contains(list.key(note).substr(at - starts[note]), query))
                rows.push_back(static_cast<std::uint32_t>(note));
            // Going on at the next note lists a note at most once and keeps the rows ascending.
            // After the last note this is the end of the keys and the loop stops.
            from = starts[++note];
        }
    }
};

NotesViewModel::NotesViewModel(const NotesBrowserServices& s, std::unique_ptr<NotesEngine> notesEngine)
    : mainQueue_(s.mainQueue),
      worker_(s.worker),
      clock_(s.clock),
      log_(s.log),
      clipboard_(s.clipboard),
      notesEngine_(std::move(notesEngine)),
      dates_(s.calendar, RelativeDateFormatter::UnitsStyle::shortUnits),
      workerState_(std::make_shared<WorkerState>(NotesEngine::storePath(s.files), s.calendar.locale(), s.log)) {}

// The counters number jobs from 1 upwards, so the highest 64-bit value matches no queued job and
// the check at each job's start ends it.
NotesViewModel::~NotesViewModel() {
    lifetime_.end();
    // Queued jobs of a closed window end without reading anything.
    workerState_->latestFetch = ~std::uint64_t{0};
    workerState_->latestSearch = ~std::uint64_t{0};
}

void NotesViewModel::fetchNotes() {
    const std::uint64_t fetch = ++fetchGeneration_;
    workerState_->latestFetch = fetch;
    isLoading = true;
    // The job captures this reference, not the member, which would capture `this`; the view model
    // may be gone when the job runs.
    MainQueue& queue = mainQueue_;
    auto deliver = lifetime_.guard([this](std::uint64_t f, const NoteListPtr& list) { apply(f, list); });
    worker_.submit([state = workerState_, fetch, &queue, deliver] {
        if (state->latestFetch != fetch) return;
        if (!state->open()) {
            // A null list tells apply that the fetch failed.
            queue.post([deliver, fetch] { deliver(fetch, nullptr); });
            return;
        }
        // The newest notes first, so the window fills at once; then the whole store.
        NotesFetch first = state->context->fetchNewest(firstPageSize);
        if (!first.ok) {
            state->log.error("Failed to fetch notes: " + first.error);
            queue.post([deliver, fetch] { deliver(fetch, nullptr); });
            return;
        }
        // 40 notes back means the store has no more. Exactly 100 leaves that open, so the full
        // fetch still runs.
        const bool complete = first.notes.size() < firstPageSize;
        NoteListPtr firstList = state->makeList(std::move(first.notes), complete);
        queue.post([deliver, fetch, firstList] { deliver(fetch, firstList); });
        // Checked again because a newer fetch may have started while the first page was read.
        if (complete || state->latestFetch != fetch) return;

        NotesFetch all = state->context->fetchAll();
        if (!all.ok) {
            state->log.error("Failed to fetch notes: " + all.error);
            queue.post([deliver, fetch] { deliver(fetch, nullptr); });
            return;
        }
        // Holds the first page's notes again, since this list replaces the first one instead of
        // adding to it.
        NoteListPtr list = state->makeList(std::move(all.notes), true);
        queue.post([deliver, fetch, list] { deliver(fetch, list); });
    });
}

// Runs up to twice for one fetch. isLoading stays true after an incomplete first page, until the
// full list or a failure arrives.
void NotesViewModel::apply(std::uint64_t fetch, NoteListPtr list) {
    if (fetch != fetchGeneration_) return;
    answered_ = true;
    if (!list) { // failed: logged, `notes` unchanged
        isLoading = false;
        return;
    }
    // Read now, because the move below leaves `list` empty.
    const bool complete = list->complete;
    notes = std::move(list);
    refilter();
    if (complete) isLoading = false;
}

void NotesViewModel::setSearchText(std::string text) {
    if (text == searchText.get()) return;
    searchText = std::move(text);
    refilter();
}

// The counter goes up even when no job is submitted, so clearing the search field also drops a
// search still under way. Until a search answers, the previous rows stay visible.
void NotesViewModel::refilter() {
    const std::uint64_t search = ++searchGeneration_;
    workerState_->latestSearch = search;
    const NoteListPtr list = notes.get();
    if (!list) {
        filteredNotes = FilteredNotes();
        return;
    }
    if (searchText.get().empty()) {
        filteredNotes = FilteredNotes(list, nullptr);
        return;
    }
    MainQueue& queue = mainQueue_;
    auto deliver = lifetime_.guard([this](std::uint64_t s, const NoteListPtr& l, const FilteredNotes::Rows& rows) {
        if (s != searchGeneration_ || notes.get() != l) return;
        filteredNotes = FilteredNotes(l, rows);
    });
    worker_.submit([state = workerState_, search, list, query = searchText.get(), &queue, deliver] {
        if (state->latestSearch != search) return;
        FilteredNotes::Rows rows = state->find(list, state->search.key(query));
        queue.post([deliver, search, list, rows] { deliver(search, list, rows); });
    });
}

void NotesViewModel::deleteNote(const Note& note) {
    notice = std::nullopt;
    if (notesEngine_->containsNote(note) == false) {
        // Another window or process got there first: nothing to delete, the list is out of date.
        log_.warning("Failed to delete note: The note no longer exists.");
        notice = std::string("This note was already deleted elsewhere. The list has been refreshed.");
        fetchNotes();
        return;
    }
    const StoreResult result = notesEngine_->deleteNote(note);
    if (!result) {
        log_.error("Failed to delete note: " + result.error);
        return;
    }
    // The deleted row isn't taken out here; it goes when the new list is applied.
    fetchNotes();
}

void NotesViewModel::copyNote(const Note& note) {
    clipboard_.clearContents();
    clipboard_.setString(rowText(note));
}

std::string NotesViewModel::countText() const {
    const std::size_t count = filteredNotes.get().size();
    return std::to_string(count) + (count == 1 ? " note" : " notes");
}

// Without answered_ the window would claim to be empty while its first fetch is still running. A
// failed fetch counts as an answer too.
bool NotesViewModel::showsEmptyState() const { return answered_ && filteredNotes.get().empty(); }

std::string NotesViewModel::emptyTitle() const { return searchText.get().empty() ? "No notes yet" : "No results found"; }

std::string NotesViewModel::emptyHint() const {
    return searchText.get().empty() ? "Press " + captureShortcut_ + " to create your first note" : "Try a different search term";
}

// The tags are one string, searched for this text at any position; a note without tags is no daily
// log.
bool NotesViewModel::isDailyLog(const Note& note) {
    return note.tags && note.tags->find("daily-log") != std::string::npos;
}

std::string NotesViewModel::relativeDate(const Note& note) const {
    if (!note.dateCreated) return {};
    return dates_.localizedString(*note.dateCreated, clock_.now());
}

} // namespace jotwing
