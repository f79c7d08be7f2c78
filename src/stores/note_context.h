#pragma once

#include "stores/note.h"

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
    explicit operator bool() const { return ok; }
    static StoreResult failure(std::string why) { return {false, std::move(why)}; }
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
// keeps every pending change, so the next save tries them again. Fetches see the committed records
// of every connection to the file, with this context's pending changes laid over them.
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
    bool hasChanges() const { return !inserted_.empty() || !updated_.empty() || !deleted_.empty(); }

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

    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> begin_, commit_, rollback_, insert_, update_, delete_, fetchAll_, fetchNewest_, contains_,
        tagEquals_, tagContains_;
    std::int64_t nextTemporaryID_ = -1;
    std::map<std::int64_t, Note> inserted_; // by temporary objectID
    std::map<std::int64_t, Note> updated_;  // by stored objectID
    std::set<std::int64_t> deleted_;
};

} // namespace jotwing
