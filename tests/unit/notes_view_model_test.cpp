/*
 * Runs the notes list model against a real store file while the tests turn the worker and the main
 * queue by hand. Notes are written through a separate NoteContext, so a model learns of them only
 * by fetching. A fetch, search or deletion goes through the worker and then the main queue before
 * its outcome appears in the model's observable values. Tests therefore either call settle() to
 * finish everything, or run one queue alone to hold a result halfway and see what overtakes it.
 */
#include "stores/note_context.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_notes_writer.h"
#include "windows/notes_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A notes browser over a real store file in a temp directory, with the worker and the main
// queue run by hand.
struct NotesBrowserTest : ::testing::Test {
    // Has to stay above bridge, as do writer and alerts: members are built in declaration order,
    // and bridge's initialiser uses all of them.
    FakeFoundation f;
    FakeNotesWriter writer;
    FakeAlerts alerts;
    FakeClipboard clipboard;
    NotesFolderBridge bridge{writer, alerts, f.mainQueue(), f.calendar, f.clock(), f.log};

    // Each call builds a new engine over the same f.files, so two models in one test behave like
    // two windows on one store. The last argument turns any message the engine reports through it
    // into a test failure.
    std::unique_ptr<NotesEngine> makeEngine() {
        return std::make_unique<NotesEngine>(f.files, f.preferences, f.calendar, f.clock(), f.log, bridge,
                                             [](std::string_view m) { FAIL() << m; });
    }
    std::unique_ptr<NotesViewModel> makeModel() {
        return std::make_unique<NotesViewModel>(
            NotesBrowserServices{f.time, f.worker, f.clock(), f.calendar, f.files, f.log, clipboard}, makeEngine());
    }
    // Notes straight into the store, one minute apart, the last one the newest.
    void seed(const std::vector<std::string>& texts, std::optional<std::string> tags = std::nullopt) {
        std::string error;
        auto context = NoteContext::open(NotesEngine::storePath(f.files), error);
        ASSERT_TRUE(context) << error;
        for (const auto& text : texts) {
            // The counter rises before it is used, so the first note is dated 59 minutes before
            // now and the second 58. It carries on across calls, which keeps ids unique and makes
            // a later seed() newer than an earlier one. Past 60 notes the dates run ahead of the
            // clock, which leaves their order intact.
            const Instant at = f.time.now() - std::chrono::hours(1) + std::chrono::minutes(++seeded_);
            context->insert(Note{"id-" + std::to_string(seeded_), text, at, at, "transcript of " + text, tags});
        }
        ASSERT_TRUE(context->save().ok);
    }
    // Runs the worker and the main queue until both are idle.
    void settle() {
        // One pass is not enough: a main queue task can hand the worker a new job, and the
        // worker's results land on the main queue again.
        while (f.worker.pending() > 0 || f.time.pendingCount() > 0) {
            f.worker.runAll();
            f.time.runUntilIdle();
        }
    }
    static std::vector<std::string> texts(const FilteredNotes& rows) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(NotesViewModel::rowText(rows[i]));
        return out;
    }
    // Also lands any fetch still under way, since settle() does not stop at the search.
    std::vector<std::string> search(NotesViewModel& model, const std::string& query) {
        model.setSearchText(query);
        settle();
        return texts(model.filteredNotes.get());
    }

    // Notes seeded so far in this test, over all calls of seed().
    int seeded_ = 0;
};

TEST_F(NotesBrowserTest, EmptyStoreShowsTheEmptyStateOnceTheFetchAnswered) {
    f.files.createDirectories(f.files.applicationSupportDirectory());
    auto model = makeModel();
    EXPECT_FALSE(model->showsEmptyState()) << "nothing is known before the first fetch answers";
    model->fetchNotes();
    // The flag is already up before either queue has run, so fetchNotes() sets it directly.
    EXPECT_TRUE(model->isLoading.get());
    settle();
    EXPECT_FALSE(model->isLoading.get());
    EXPECT_TRUE(model->showsEmptyState());
    EXPECT_EQ(model->emptyTitle(), "No notes yet");
    EXPECT_EQ(model->emptyHint(), "Press Alt+X to create your first note") << "the default capture hotkey";
    model->setCaptureShortcut("Ctrl+Shift+K");
    EXPECT_EQ(model->emptyHint(), "Press Ctrl+Shift+K to create your first note");
    EXPECT_EQ(model->countText(), "0 notes");

    // The store is still empty, but with a search text the wording speaks of the search instead of
    // the first note.
    model->setSearchText("x");
    settle();
    EXPECT_EQ(model->emptyTitle(), "No results found");
    EXPECT_EQ(model->emptyHint(), "Try a different search term");
}

TEST_F(NotesBrowserTest, NewestFirstAndSearchOnlyInTheText) {
    seed({"buy milk", "call mom", "Milkshake recipe", "walk"});
    // Seeded last, so the tagged note is the newest and heads the list. Its tag also gives the
    // "daily-log" search below something it could wrongly find.
    seed({"daily entry about milk"}, "daily-log-2023-11-14");
    auto model = makeModel();
    model->fetchNotes();
    settle();
    EXPECT_THAT(texts(model->filteredNotes.get()),
                ElementsAre("daily entry about milk", "walk", "Milkshake recipe", "call mom", "buy milk"));
    EXPECT_EQ(model->countText(), "5 notes");
    EXPECT_TRUE(NotesViewModel::isDailyLog(model->filteredNotes.get()[0]));
    EXPECT_FALSE(NotesViewModel::isDailyLog(model->filteredNotes.get()[1]));

    // Case is ignored and a match may lie inside a longer word: "MILK" finds "Milkshake recipe".
    // The matches keep the newest-first order.
    EXPECT_THAT(search(*model, "MILK"), ElementsAre("daily entry about milk", "Milkshake recipe", "buy milk"));
    EXPECT_EQ(model->countText(), "3 notes");
    EXPECT_THAT(search(*model, "walk"), ElementsAre("walk"));
    EXPECT_EQ(model->countText(), "1 note") << "one note is one note";
    // seed() gives each note a transcript starting with "transcript of", so a search that looked
    // there would return all five.
    EXPECT_THAT(search(*model, "transcript"), IsEmpty()) << "sourceTranscript is not searched";
    EXPECT_THAT(search(*model, "daily-log"), IsEmpty()) << "tags are not searched";
    EXPECT_TRUE(model->showsEmptyState());
    EXPECT_THAT(search(*model, ""), ElementsAre("daily entry about milk", "walk", "Milkshake recipe", "call mom", "buy milk"));
}

TEST_F(NotesBrowserTest, TypingOnNarrowsToTheSameResultsAsAFreshSearch) {
    // One text starts with q and a combining tilde, two code points that read as one letter. If
    // "q" alone does not match it, narrowing the rows of "q" down to the tilde query would lose
    // the note that a fresh search finds.
    seed({"milk", "mild", "mile", "q\xCC\x83 mark", "q", "Smile", "MILKY way"});
    auto model = makeModel();
    model->fetchNotes();
    settle();
    // The order matters because one model takes all these queries in turn. "m" to "milky" narrows
    // step by step, "milky" back to "mil" must bring rows back, and "q" shares nothing with the
    // query before it.
    for (const std::string query : {"m", "mi", "mil", "milk", "milky", "mil", "q", "q\xCC\x83"}) {
        const auto typed = search(*model, query);
        auto fresh = makeModel();
        fresh->fetchNotes();
        // Set before the fetch has answered, so the fresh model has no earlier results to narrow
        // from.
        fresh->setSearchText(query);
        settle();
        EXPECT_EQ(typed, texts(fresh->filteredNotes.get())) << query;
    }
}

TEST_F(NotesBrowserTest, TheNewestNotesArriveFirstThenTheWholeStore) {
    std::vector<std::string> many;
    for (int i = 0; i < 250; ++i) many.push_back("note " + std::to_string(i));
    seed(many);
    auto model = makeModel();
    std::vector<std::pair<std::size_t, bool>> published;
    auto sub = model->notes.subscribeChanges([&](const NoteListPtr& list) {
        // The value can be null, as it is for a model whose fetch has not succeeded, so null is
        // skipped before the list is read.
        if (list) published.emplace_back(list->notes.size(), list->complete);
    });
    model->fetchNotes();
    settle();
    // The second list replaces the first: it holds all 250 notes, not the 150 that were left, and
    // it alone is marked complete.
    EXPECT_THAT(published, ElementsAre(std::pair<std::size_t, bool>{100, false}, std::pair<std::size_t, bool>{250, true}));
    EXPECT_EQ(model->filteredNotes.get().size(), 250u);
    EXPECT_EQ(NotesViewModel::rowText(model->filteredNotes.get()[0]), "note 249");
    EXPECT_EQ(NotesViewModel::rowText(model->filteredNotes.get()[249]), "note 0");
    EXPECT_FALSE(model->isLoading.get());
}

TEST_F(NotesBrowserTest, ResultsOvertakenByANewerKeystrokeOrFetchAreDropped) {
    seed({"alpha", "beta", "alphabet"});
    auto model = makeModel();
    model->fetchNotes();
    settle();

    model->setSearchText("alpha");
    f.worker.runAll(); // the result for "alpha" waits on the main queue
    model->setSearchText("bet");
    // Only the main queue runs, so the "alpha" result is delivered while "bet" has not been
    // searched yet. Showing it would leave two rows, "alphabet" and "alpha"; three rows are the
    // unfiltered list.
    f.time.runUntilIdle();
    EXPECT_EQ(model->filteredNotes.get().size(), 3u) << "the stale result is not shown";
    settle();
    EXPECT_THAT(texts(model->filteredNotes.get()), ElementsAre("alphabet", "beta"));

    // A fetch overtaken by another: only the second one's result counts.
    model->fetchNotes();
    // The worker finishes the first fetch with three notes, and its result then waits on the main
    // queue while a fourth note is stored. A size of 3 in the list below would be that outdated
    // result.
    f.worker.runAll();
    seed({"gamma"});
    model->fetchNotes();
    std::vector<std::size_t> sizes;
    auto sub = model->notes.subscribeChanges([&](const NoteListPtr& list) { sizes.push_back(list->notes.size()); });
    settle();
    EXPECT_THAT(sizes, ElementsAre(4u));
}

TEST_F(NotesBrowserTest, DeleteRemovesTheNoteAndReloads) {
    seed({"only note"});
    auto model = makeModel();
    model->fetchNotes();
    settle();
    model->deleteNote(model->filteredNotes.get()[0]);
    settle();
    EXPECT_TRUE(model->filteredNotes.get().empty());
    EXPECT_TRUE(model->showsEmptyState());
    EXPECT_EQ(model->emptyTitle(), "No notes yet");
    EXPECT_EQ(model->countText(), "0 notes");
    EXPECT_EQ(model->notice.get(), std::nullopt);
    // A new engine reads the store itself, which shows that the note left the file and not just
    // the list.
    EXPECT_TRUE(makeEngine()->fetchAllNotes().notes.empty());
}

TEST_F(NotesBrowserTest, DeletingANoteDeletedElsewhereReportsItAndRefreshes) {
    seed({"first", "second"});
    auto model = makeModel();
    auto other = makeModel();
    for (auto* m : {model.get(), other.get()}) m->fetchNotes();
    settle();
    // A copy, taken before the other model deletes the note. Row 1 is "first", because the newer
    // "second" is row 0.
    const Note stale = model->filteredNotes.get()[1];

    other->deleteNote(other->filteredNotes.get()[1]);
    settle();
    model->deleteNote(stale);
    settle();

    EXPECT_TRUE(f.log.hasWarning("Failed to delete note: The note no longer exists."));
    ASSERT_TRUE(model->notice.get());
    // The list is loaded again although the deletion failed, so the row that no longer exists
    // disappears.
    EXPECT_THAT(texts(model->filteredNotes.get()), ElementsAre("second"));

    // Later deletions of this window still work.
    model->deleteNote(model->filteredNotes.get()[0]);
    settle();
    EXPECT_TRUE(model->filteredNotes.get().empty());
    // The successful deletion also clears the notice left by the failed one.
    EXPECT_EQ(model->notice.get(), std::nullopt);
}

TEST_F(NotesBrowserTest, CopyPutsThePlainTextOnTheClearedPasteboard) {
    auto model = makeModel();
    Note note;
    note.text = "Call mom at 5 pm";
    model->copyNote(note);
    EXPECT_EQ(clipboard.clears, 1);
    EXPECT_EQ(clipboard.contents, "Call mom at 5 pm");
    // An empty note still replaces what was copied before.
    model->copyNote(Note{});
    EXPECT_EQ(clipboard.contents, "");
}

TEST_F(NotesBrowserTest, RelativeDatesInShortUnits) {
    auto model = makeModel();
    struct Case {
        Duration ago;
        const char* text;
    } cases[] = {
        {std::chrono::hours(2), "2 hr. ago"},
        {std::chrono::minutes(5), "5 min. ago"},
        {std::chrono::hours(24 * 3), "3 days ago"},
        {Duration(0), "in 0 sec."},
    };
    // An age of zero is worded as the future, "in 0 sec.", and not as "ago".
    for (const auto& c : cases) {
        Note note;
        note.dateCreated = f.time.now() - c.ago;
        EXPECT_EQ(model->relativeDate(note), c.text);
    }
    EXPECT_EQ(model->relativeDate(Note{}), "");
}

TEST_F(NotesBrowserTest, AClosedWindowReceivesNothing) {
    seed({"a"});
    auto model = makeModel();
    model->fetchNotes();
    model->setSearchText("a");
    // The model goes away with a fetch and a search outstanding. settle() then runs what they left
    // behind, which must not touch the destroyed model; getting to the end is the whole check.
    model.reset();
    settle();
    SUCCEED();
}

TEST_F(NotesBrowserTest, AFetchThatCannotReadTheStoreIsLoggedAndKeepsTheList) {
    seed({"kept"});
    auto model = makeModel();
    model->fetchNotes();
    settle();
    // The worker opens its own connection lazily; make the file unreadable for it.
    const auto path = NotesEngine::storePath(f.files);
    auto fresh = makeModel();
    const auto broken = path.parent_path() / "broken";
    {
        std::ofstream out(broken);
        out << "this is not a database, not at all, really not";
    }
    // Renaming over the store swaps the file in one step. The SQLite side files go too, so that
    // nothing in them is applied to the new content; remove() simply returns false where one is
    // absent.
    std::filesystem::rename(broken, path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
    fresh->fetchNotes();
    settle();
    bool logged = false;
    for (const auto& e : f.log.entries())
        logged = logged || (e.level == LogLevel::error && e.text.starts_with("Failed to fetch notes: "));
    EXPECT_TRUE(logged);
    EXPECT_FALSE(fresh->isLoading.get());
    // Null means never loaded, which differs from a loaded list with no notes. The other model
    // keeps the rows it already had.
    EXPECT_EQ(fresh->notes.get(), nullptr);
    EXPECT_THAT(texts(model->filteredNotes.get()), ElementsAre("kept"));
}

} // namespace
} // namespace jotwing::test
