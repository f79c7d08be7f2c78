/*
 * Keeps note records in an SQLite table and holds changes to them in memory until one transaction
 * writes them. Opening checks any existing table, creates the schema when the store is new, and
 * prepares the statements that the other methods reuse. Inserts, updates, removals and appends
 * only fill pending containers; a save writes inserts, updates, appends and deletions in that
 * order and empties the containers once the commit has worked. Fetches read the table and lay the
 * same containers over the rows, so a caller sees its own unsaved changes.
 */
#include "stores/note_context.h"

#include "stores/sqlite_store_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

namespace jotwing {

namespace {

// The order is fixed: row() reads these columns by position, 0 for objectID to 6 for tags.
constexpr const char* kColumns = "objectID, id, text, dateCreated, dateModified, sourceTranscript, tags";

// Run once, inside the transaction that creates the store.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS Note (
    objectID INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL,
    text TEXT NOT NULL,
    dateCreated INTEGER NOT NULL,
    dateModified INTEGER NOT NULL,
    sourceTranscript TEXT,
    tags TEXT
);
CREATE INDEX IF NOT EXISTS Note_by_dateCreated ON Note(dateCreated);
CREATE INDEX IF NOT EXISTS Note_by_tags ON Note(tags) WHERE tags IS NOT NULL;
PRAGMA user_version = 1;
)sql";

// SQLite gives no connection at all when it cannot allocate one, hence the text for null.
std::string errorOf(sqlite3* db) {
    return db ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

// Names the first absent attribute among those the schema declares NOT NULL. Only presence counts:
// an empty text passes.
std::optional<std::string> missingRequired(const Note& n) {
    if (!n.id) return "id";
    if (!n.text) return "text";
    if (!n.dateCreated) return "dateCreated";
    if (!n.dateModified) return "dateModified";
    return std::nullopt;
}

} // namespace

// A prepared statement, reset after every use.
struct NoteContext::Statement {
    sqlite3_stmt* stmt = nullptr;
    // Finalizing null does nothing, so a statement whose preparation failed can be destroyed like
    // the others.
    ~Statement() { sqlite3_finalize(stmt); }

    void bindText(int i, const std::optional<std::string>& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the
        // statement runs.
        if (v) sqlite3_bind_text(stmt, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(stmt, i);
    }
    void bindText(int i, std::string_view v) {
        sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bindInstant(int i, const std::optional<Instant>& v) {
        // Stores the bare tick count, which columnInstant turns back into an Instant. A change of
        // the tick unit would change the meaning of the dates already stored.
        if (v) sqlite3_bind_int64(stmt, i, v->time_since_epoch().count());
        else sqlite3_bind_null(stmt, i);
    }
    // Parameters 1 to 6 mean the same in insert_ and update_. The update has a seventh, the
    // objectID, which save binds itself.
    void bindNote(const Note& n) {
        bindText(1, n.id);
        bindText(2, n.text);
        bindInstant(3, n.dateCreated);
        bindInstant(4, n.dateModified);
        bindText(5, n.sourceTranscript);
        bindText(6, n.tags);
    }
    // A reset alone keeps the bound values; clearing them too means a parameter left unbound next
    // time is NULL rather than the value of the previous run.
    void reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    // One whole run of a statement that gives no rows.
    bool run() {
        const int rc = sqlite3_step(stmt);
        reset();
        return rc == SQLITE_DONE;
    }
    static std::optional<std::string> columnText(sqlite3_stmt* s, int i) {
        if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        // The length comes from SQLite rather than from a terminating zero, so text with a zero
        // byte inside is read whole.
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
    static std::optional<Instant> columnInstant(sqlite3_stmt* s, int i) {
        if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
        return Instant(Duration(sqlite3_column_int64(s, i)));
    }
    // Valid only while the statement stands on a row: call it after SQLITE_ROW and before reset().
    Note row() const {
        Note n;
        n.objectID = sqlite3_column_int64(stmt, 0);
        n.id = columnText(stmt, 1);
        n.text = columnText(stmt, 2);
        n.dateCreated = columnInstant(stmt, 3);
        n.dateModified = columnInstant(stmt, 4);
        n.sourceTranscript = columnText(stmt, 5);
        n.tags = columnText(stmt, 6);
        return n;
    }
};

// Takes over the connection, which the destructor closes. The statements stay null until
// prepareAll has run, so nothing else may be called before that.
NoteContext::NoteContext(sqlite3* db) : db_(db) {}

NoteContext::~NoteContext() {
    // Statements first: a connection with live statements does not close.
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    insert_.reset();
    update_.reset();
    delete_.reset();
    fetchAll_.reset();
    fetchNewest_.reset();
    contains_.reset();
    tagEquals_.reset();
    tagContains_.reset();
    append_.reset();
    sqlite3_close(db_);
}

std::unique_ptr<NoteContext> NoteContext::open(const std::filesystem::path& file, std::string& error) {
    // A table of that name must be ours before anything (even the journal mode) is changed.
    auto tableIsOurs = [](sqlite3* db, std::string& why) {
        const auto tables = queryInt(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Note'", why);
        if (!tables) return false;
        if (*tables == 0) return true;
        // Preparing is enough to test the table, since SQLite resolves the column names then; the
        // query is not stepped. A table with further columns passes, one that lacks any of ours
        // does not.
        sqlite3_stmt* s = nullptr;
        const std::string check = std::string("SELECT ") + kColumns + " FROM Note LIMIT 0";
        const bool ours = sqlite3_prepare_v2(db, check.c_str(), -1, &s, nullptr) == SQLITE_OK;
        if (!ours) why = errorOf(db);
        sqlite3_finalize(s);
        return ours;
    };
    int version = 0;
    sqlite3* db = openStoreFile(file, 0, schemaVersion, version, error, tableIsOurs);
    if (!db) {
        error += " (" + file.string() + ")";
        return nullptr;
    }
    // From here the context owns the connection, so each failing return below also closes it.
    std::unique_ptr<NoteContext> context(new NoteContext(db));
    auto fail = [&](std::string why) {
        error = std::move(why) + " (" + file.string() + ")";
        return nullptr;
    };

    std::string why;
    // A version other than 0 means the schema is already in place; only the statements are needed.
    if (version != 0) {
        if (!context->prepareAll(why)) return fail(why);
        return context;
    }
    // Another engine may be creating the same store at this moment: the immediate transaction
    // serialises the two, and IF NOT EXISTS makes the second a no-op.
    auto abandon = [&](std::string reason) {
        // The reason has already been taken from the connection when this runs, so the rollback
        // cannot replace it. Plain SQL is used because rollback_ may not be prepared yet.
        std::string ignored;
        execSql(db, "ROLLBACK", ignored);
        return fail(std::move(reason));
    };
    if (!execSql(db, "BEGIN IMMEDIATE", why)) return fail(why);
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return abandon(errorOf(db));
    // Must follow the schema, because a statement on Note cannot be prepared before the table
    // exists. Doing it before the commit means a failure here leaves no half-made store.
    if (!context->prepareAll(why)) return abandon(why);
    if (!execSql(db, "COMMIT", why)) return abandon(why);
    return context;
}

bool NoteContext::prepareAll(std::string& error) {
    const std::string cols = kColumns;
    struct Item {
        std::unique_ptr<Statement>& target;
        std::string sql;
    } items[] = {
        {begin_, "BEGIN IMMEDIATE"},
        {commit_, "COMMIT"},
        {rollback_, "ROLLBACK"},
        {insert_, "INSERT INTO Note (id, text, dateCreated, dateModified, sourceTranscript, tags) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
        {update_, "UPDATE Note SET id = ?1, text = ?2, dateCreated = ?3, dateModified = ?4, sourceTranscript = ?5, "
                  "tags = ?6 WHERE objectID = ?7"},
        {delete_, "DELETE FROM Note WHERE objectID = ?1"},
        {fetchAll_, "SELECT " + cols + " FROM Note ORDER BY dateCreated DESC, objectID DESC"},
        {fetchNewest_, "SELECT " + cols + " FROM Note ORDER BY dateCreated DESC, objectID DESC LIMIT ?1"},
        {contains_, "SELECT 1 FROM Note WHERE objectID = ?1"},
        // The form the daily log writes: one index seek.
        {tagEquals_, "SELECT " + cols + " FROM Note WHERE tags = ?1"},
        // Any other containing tag: a walk over the tagged records only, never the whole table.
        {tagContains_, "SELECT " + cols + " FROM Note INDEXED BY Note_by_tags "
                       "WHERE tags IS NOT NULL AND instr(tags, ?1) > 0"},
        // The text is extended where it is stored, never replaced by a copy read earlier.
        {append_, "UPDATE Note SET text = text || ?1, dateModified = ?2 WHERE objectID = ?3"},
    };
    for (auto& item : items) {
        auto s = std::make_unique<Statement>();
        if (sqlite3_prepare_v3(db_, item.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s->stmt, nullptr) != SQLITE_OK) {
            error = errorOf(db_);
            return false;
        }
        // Handed over only once prepared. If a later item fails, those already handed over are
        // finalized with the context.
        item.target = std::move(s);
    }
    return true;
}

std::string NoteContext::lastError() const { return errorOf(db_); }

std::int64_t NoteContext::insert(Note note) {
    // Temporary numbers run -1, -2, -3 and so on, so they cannot meet a row number, and a more
    // negative one is a later insert.
    const std::int64_t id = nextTemporaryID_--;
    note.objectID = id;
    inserted_[id] = std::move(note);
    return id;
}

void NoteContext::update(const Note& note) {
    if (note.objectID < 0) {
        // A temporary number is good only until the save that writes the record; after that it is
        // no longer found and the update does nothing.
        if (auto it = inserted_.find(note.objectID); it != inserted_.end()) it->second = note;
    } else if (note.objectID > 0 && !deleted_.count(note.objectID)) {
        // The whole record is kept, so a second update of the same row replaces the first. A row
        // marked for deletion stays so, and objectID 0 is ignored.
        updated_[note.objectID] = note;
    }
}

void NoteContext::remove(const Note& note) {
    if (note.objectID < 0) {
        inserted_.erase(note.objectID);
    } else if (note.objectID > 0) {
        // Only the objectID of the note is read. The pending update goes too, or save would write
        // a row it then deletes and could report it as vanished.
        updated_.erase(note.objectID);
        deleted_.insert(note.objectID);
    }
}

void NoteContext::appendToTagged(std::string tag, std::string text, Instant modified, Note created,
                                 std::optional<std::int64_t> expected) {
    // Number 0 marks a record of no context: while it is pending, update and remove ignore it. The
    // store gives it a row number when it is inserted.
    created.objectID = 0;
    appended_.push_back(Append{std::move(tag), std::move(text), modified, std::move(created), expected});
}

void NoteContext::discardAppends(std::string_view tag) {
    // The tag must be equal here, whereas the lookups also accept a tag that contains the one
    // sought.
    std::erase_if(appended_, [tag](const Append& append) { return append.tag == tag; });
}

StoreResult NoteContext::save() {
    if (!hasChanges()) return {};
    auto missing = [](const Note& note) -> std::optional<StoreResult> {
        if (auto attribute = missingRequired(note))
            return StoreResult::failure("Note: the required attribute \"" + *attribute + "\" is missing");
        return std::nullopt;
    };
    // All records are checked before the transaction begins, so an incomplete one costs no lock
    // and leaves every change pending.
    for (const auto* pending : {&inserted_, &updated_}) {
        for (const auto& [objectID, note] : *pending) {
            if (auto failed = missing(note)) return *failed;
        }
    }
    for (const Append& append : appended_) {
        if (auto failed = missing(append.created)) return *failed;
    }

    StoreResult result;
    auto abandon = [&] {
        // Read before the rollback, which would put its own outcome in place of the error.
        std::string why = lastError();
        // Autocommit is on when no transaction is open, as after a failed BEGIN or when SQLite has
        // already rolled back by itself; there is then nothing to undo.
        if (!sqlite3_get_autocommit(db_)) rollback_->run();
        StoreResult failed = StoreResult::failure(why);
        failed.lockWait = result.lockWait;
        return failed;
    };

    // Taking the write lock is where another connection's write makes this one wait.
    const auto waitStart = std::chrono::steady_clock::now();
    const bool begun = begin_->run();
    result.lockWait = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitStart);
    if (!begun) return abandon();
    // Oldest insert first, so row numbers follow the order of insertion.
    for (auto it = inserted_.rbegin(); it != inserted_.rend(); ++it) {
        insert_->bindNote(it->second);
        if (!insert_->run()) return abandon();
    }
    std::vector<std::int64_t> vanished;
    for (const auto& [objectID, note] : updated_) {
        update_->bindNote(note);
        sqlite3_bind_int64(update_->stmt, 7, objectID);
        if (!update_->run()) return abandon();
        // The count is of rows matched, even if their values stay the same, so 0 means the row is
        // gone. Only the number is noted: the note must stay in updated_ in case the save still
        // fails.
        if (sqlite3_changes(db_) == 0) vanished.push_back(objectID);
    }
    // Read and written under the write lock taken above: no other connection comes in between.
    std::vector<std::string> recreated;
    // Runs after the inserts and updates, so an append extends the text they have just written.
    // Two appends to a new tag make one record: the first inserts its created note, the second
    // finds that row and adds its text.
    for (const Append& append : appended_) {
        // Updated rows are not skipped, since their new values are already in the table. Rows to
        // be deleted are, or the appended text would go with them.
        const NoteLookup stored = storedTagged(append.tag, false);
        if (!stored.ok) return abandon();
        if (stored.note) {
            append_->bindText(1, std::string_view(append.text));
            append_->bindInstant(2, append.modified);
            sqlite3_bind_int64(append_->stmt, 3, stored.note->objectID);
            if (!append_->run()) return abandon();
        } else {
            insert_->bindNote(append.created);
            if (!insert_->run()) return abandon();
            if (append.expected) recreated.push_back(append.tag);
        }
    }
    for (const std::int64_t objectID : deleted_) {
        sqlite3_bind_int64(delete_->stmt, 1, objectID);
        if (!delete_->run()) return abandon();
    }
    if (!commit_->run()) return abandon();

    // Only now, after the commit, may the pending notes be moved from and the containers emptied;
    // an earlier failure has to leave them whole for the next save.
    for (const std::int64_t objectID : vanished) result.vanished.push_back(std::move(updated_.at(objectID)));
    result.recreated = std::move(recreated);
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    appended_.clear();
    return result;
}

NoteLookup NoteContext::storedTagged(std::string_view needle, bool skipUpdated) {
    // An equal tag wins over one that merely contains the needle, so the second, slower query runs
    // only when the first gives no usable row.
    for (Statement* s : {tagEquals_.get(), tagContains_.get()}) {
        s->bindText(1, needle);
        int rc;
        while ((rc = sqlite3_step(s->stmt)) == SQLITE_ROW) {
            const std::int64_t objectID = sqlite3_column_int64(s->stmt, 0);
            if (deleted_.count(objectID) || (skipUpdated && updated_.count(objectID))) continue;
            Note n = s->row();
            // The row has to be copied out first, and an unfinished SELECT would keep its read of
            // the store open.
            s->reset();
            return {true, std::move(n), {}};
        }
        if (rc != SQLITE_DONE) {
            NoteLookup failed{false, std::nullopt, lastError()};
            s->reset();
            return failed;
        }
        s->reset();
    }
    return {};
}

// Shows what save would do with the appends, with the same preference for an equal tag. A created
// note joins the list, so a later append to the same tag extends it instead of adding a second
// record.
void NoteContext::layAppendsOver(std::vector<Note>& notes, std::string_view onlyFor) const {
    for (const Append& append : appended_) {
        if (!onlyFor.empty() && append.tag.find(onlyFor) == std::string::npos) continue;
        auto tagged = [&](bool exact) {
            return std::find_if(notes.begin(), notes.end(), [&](const Note& n) {
                return n.tags && (exact ? *n.tags == append.tag : n.tags->find(append.tag) != std::string::npos);
            });
        };
        auto it = tagged(true);
        if (it == notes.end()) it = tagged(false);
        if (it == notes.end()) {
            notes.push_back(append.created);
            continue;
        }
        it->text = it->text.value_or("") + append.text;
        it->dateModified = append.modified;
    }
}

std::optional<Note> NoteContext::pendingVersion(std::int64_t objectID) const {
    if (auto it = updated_.find(objectID); it != updated_.end()) return it->second;
    return std::nullopt;
}

NotesFetch NoteContext::fetchAll() {
    NotesFetch result;
    auto& s = *fetchAll_;
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        const std::int64_t objectID = sqlite3_column_int64(s.stmt, 0);
        if (deleted_.count(objectID)) continue;
        // The stored rows drive the loop, so a pending update whose row another connection deleted
        // does not appear.
        if (auto pending = pendingVersion(objectID)) result.notes.push_back(std::move(*pending));
        else result.notes.push_back(s.row());
    }
    if (rc != SQLITE_DONE) {
        // Replaces the whole result, so notes read before the error are not passed off as a full
        // list.
        result = NotesFetch{false, {}, lastError()};
        s.reset();
        return result;
    }
    s.reset();
    // Deletions alone only leave rows out, so the order given by the query still holds.
    if (!inserted_.empty() || !updated_.empty() || !appended_.empty()) {
        for (const auto& [objectID, note] : inserted_) result.notes.push_back(note);
        layAppendsOver(result.notes);
        // Pending changes may have moved a record: the order is that of the values seen now.
        auto key = [](const Note& n) { return n.dateCreated.value_or(Instant::min()); };
        std::stable_sort(result.notes.begin(), result.notes.end(), [&](const Note& a, const Note& b) {
            if (key(a) != key(b)) return key(a) > key(b);
            // Inserted-only records are the newest; among stored ones, the later row first.
            auto rank = [](const Note& n) { return n.objectID < 0 ? INT64_MAX / 2 - n.objectID : n.objectID; };
            return rank(a) > rank(b);
        });
    }
    return result;
}

NotesFetch NoteContext::fetchNewest(std::size_t limit) {
    if (hasChanges()) {
        // Pending changes may reorder anything: the whole fetch decides.
        NotesFetch all = fetchAll();
        if (all.notes.size() > limit) all.notes.resize(limit);
        return all;
    }
    NotesFetch result;
    auto& s = *fetchNewest_;
    // The cap keeps the value from turning negative in the cast, which SQLite would take as no
    // limit.
    sqlite3_bind_int64(s.stmt, 1, static_cast<sqlite3_int64>(std::min<std::size_t>(limit, INT64_MAX)));
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) result.notes.push_back(s.row());
    if (rc != SQLITE_DONE) result = NotesFetch{false, {}, lastError()};
    s.reset();
    return result;
}

std::optional<bool> NoteContext::containsStored(std::int64_t objectID) {
    // Zero and temporary numbers belong to no saved row, so the store need not be read.
    if (objectID <= 0) return false;
    auto& s = *contains_;
    sqlite3_bind_int64(s.stmt, 1, objectID);
    const int rc = sqlite3_step(s.stmt);
    s.reset();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::nullopt;
}

std::optional<Note> NoteContext::pendingTagged(std::string_view needle) const {
    // Inserted notes are searched before updated ones, and the first match is returned as a copy.
    for (const auto* pending : {&inserted_, &updated_}) {
        for (const auto& [objectID, note] : *pending) {
            if (note.tags && note.tags->find(needle) != std::string::npos) return note;
        }
    }
    return std::nullopt;
}

NoteLookup NoteContext::fetchFirstTagged(std::string_view needle) {
    // Records updated in this unit of work are found with their pending values.
    auto pending = pendingTagged(needle);
    // Updated rows are skipped in the table because their pending tags have just been searched: a
    // row whose new tags lack the needle must not be found by its old ones.
    NoteLookup found = pending ? NoteLookup{true, std::move(pending), {}} : storedTagged(needle, true);
    if (!found.ok || appended_.empty()) return found;
    std::vector<Note> notes;
    if (found.note) notes.push_back(std::move(*found.note));
    // A found record stays at the front, with its appends added. With none found, the first
    // matching append supplies its created note.
    layAppendsOver(notes, needle);
    found.note.reset();
    if (!notes.empty()) found.note = std::move(notes.front());
    return found;
}

} // namespace jotwing
