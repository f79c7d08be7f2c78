#pragma once

#include "stores/note.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace jotwing {

struct StoreResult {
    bool ok = true;
    std::string error; // a readable description when !ok
    // Updates that found their record gone (another connection deleted it); they were dropped.
    std::vector<Note> vanished;
    // How long the save waited for another connection's write to end (the busy time-out).
    std::chrono::milliseconds lockWait{0};
    // Tags of appends whose record another connection had deleted: each was made anew.
    std::vector<std::string> recreated;
    explicit operator bool() const { return ok; }
    static StoreResult failure(std::string why) { return {false, std::move(why), {}, {}, {}}; }
};

struct NotesFetch {
    bool ok = true;
    std::vector<Note> notes;
    std::string error;
};

struct NoteLookup {
    bool ok = true;
    std::optional<Note> note;
    std::string error;
};

// The note store file (SQLite) and one unit of work over it. Changes (inserts, updates, deletions)
// stay pending in the context until `save` commits all of them in one transaction; a failed save
// keeps every pending change, so the next save tries them again. An update whose record another
// connection deleted meanwhile is dropped and reported in the result, never counted as written;
// the other changes are committed. An append to a tagged record reads and writes that record
// inside the saving transaction, so appends of several connections never overwrite each other.
// Fetches see the committed records of every connection to the file, with this context's pending
// changes laid over them.
// Main thread only; each context has a connection of its own.
class NoteContext {
public:
    static constexpr int schemaVersion = 1;

    // Opens (creating when missing) the store at `file`. Never deletes, truncates or rewrites an
    // existing file that it cannot use; gives nullptr and the reason instead.
    static std::unique_ptr<NoteContext> open(const std::filesystem::path& file, std::string& error);
    ~NoteContext();
    NoteContext(const NoteContext&) = delete;
    NoteContext& operator=(const NoteContext&) = delete;

    // Registers a new record; gives its temporary objectID.
    std::int64_t insert(Note note);
    // Replaces a registered or stored record (found by objectID) with `note`.
    void update(const Note& note);
    // Marks a record for deletion (an only-inserted record is simply dropped).
    void remove(const Note& note);
    // Appends `text` to the record that `fetchFirstTagged(tag)` finds when the save runs, and sets
    // its dateModified to `modified`; where none is found then, `created` (which carries the tag)
    // is inserted instead. `expected` is the record the caller saw: when it is gone by then, the
    // result of the save lists the tag in `recreated`.
    void appendToTagged(std::string tag, std::string text, Instant modified, Note created,
                        std::optional<std::int64_t> expected);
    // Drops the pending appends to `tag`.
    void discardAppends(std::string_view tag);
    bool hasChanges() const {
        return !inserted_.empty() || !updated_.empty() || !deleted_.empty() || !appended_.empty();
    }

    StoreResult save();

    // Every record, newest `dateCreated` first.
    NotesFetch fetchAll();
    // The first `limit` records of `fetchAll`, read without walking the rest.
    NotesFetch fetchNewest(std::size_t limit);
    // Whether a saved record (by objectID) is still in the store, pending deletions aside;
    // nothing when the store cannot be read.
    std::optional<bool> containsStored(std::int64_t objectID);
    // One record whose `tags` contains `needle`, in no particular order.
    NoteLookup fetchFirstTagged(std::string_view needle);

    sqlite3* connection() const { return db_; }

private:
    struct Statement;
    explicit NoteContext(sqlite3* db);
    bool prepareAll(std::string& error);
    std::string lastError() const;
    std::optional<Note> pendingVersion(std::int64_t objectID) const;
    std::optional<Note> pendingTagged(std::string_view needle) const;
    // The stored record of `needle` as read now, leaving out those deleted in this unit of work
    // (and those updated in it, with `skipUpdated`).
    NoteLookup storedTagged(std::string_view needle, bool skipUpdated);
    // Pending appends (those whose tag contains `onlyFor`, when given) applied to fetched records.
    void layAppendsOver(std::vector<Note>& notes, std::string_view onlyFor = {}) const;

    struct Append {
        std::string tag;
        std::string text;
        Instant modified;
        Note created;
        std::optional<std::int64_t> expected;
    };

    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> begin_, commit_, rollback_, insert_, update_, delete_, fetchAll_, fetchNewest_, contains_,
        tagEquals_, tagContains_, append_;
    std::int64_t nextTemporaryID_ = -1;
    std::map<std::int64_t, Note> inserted_; // by temporary objectID
    std::map<std::int64_t, Note> updated_;  // by stored objectID
    std::set<std::int64_t> deleted_;
    std::vector<Append> appended_; // in the order they were made
};

} // namespace jotwing
