// The whole capture pipeline on the real Linux services, built by the composition root:
// SQLite note store, notes folder, embedded reminder store, scrot, pocketsphinx.
#include "main/composition_root.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fixtures/file_bytes.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/sanitizers.h"
#include "support/harness/xvfb_session.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace jotwing {
namespace {

namespace fs = std::filesystem;
using test::fileText;
using test::processEventsUntil;
// A recording that stands in for the microphone in the speech test, which is skipped when the file
// cannot be read.
const std::string kGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

// Each test gets its own temporary home, so notes and reminders from one test never show up in
// another. SetUp points the environment there before the test body builds its CompositionRoot; a
// root built earlier could pick up the real user's folders. The Qt application is shared, since a
// process can have only one at a time.
class CapturePipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static because QApplication keeps a reference to argc and uses argv for as long as it
        // lives, well past the end of this function.
        static int argc = 1;
        static char name[] = "capture_pipeline_test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }

    void SetUp() override {
        ::setenv("HOME", (home.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        fs::create_directories(home.path() / "home");
        fs::create_directories(home.path() / "data");
    }

    // Follows from the HOME set in SetUp, so it has to change together with the folder the
    // application writes to.
    fs::path notesFolder() const { return home.path() / "home" / "Notes" / "Jotwing"; }

    // Types `text`, waits for the parse that follows 300 ms later, and returns whether it came.
    static bool typeAndSettle(CaptureEngine& engine, const std::string& text) {
        engine.transcript = text;
        // An empty body does not count as a parse. The condition would already hold on an engine
        // with an earlier parsed action, so call this once on a fresh engine; otherwise it can
        // return before the new text is parsed.
        return processEventsUntil([&] { return engine.parsedAction.get() && engine.parsedAction.get()->body.size() > 0; });
    }

    static QApplication* app;
    test::TempDir home;
};

QApplication* CapturePipeline::app = nullptr;

TEST_F(CapturePipeline, TypedNoteLandsInTheStoreTheDailyLogAndTheNotesFolder) {
    CompositionRoot root;
    auto engine = root.makeCaptureEngine();
    ASSERT_TRUE(typeAndSettle(*engine, "Call the plumber about the \"leak\""));
    EXPECT_EQ(engine->parsedAction.get()->type, ActionType::note);
    engine->saveAction();

    const auto notes = engine->notesEngine().fetchAllNotes();
    ASSERT_TRUE(notes.ok) << notes.error;
    ASSERT_EQ(notes.notes.size(), 2u) << "the note and today's daily-log record";
    // Uses the root's own clock and calendar, so the date is formed in the same time zone as the
    // root's calendar uses.
    const std::string today = root.calendar.format(root.clock.now(), "yyyy-MM-dd");
    int dailyRecords = 0;
    for (const auto& n : notes.notes) {
        // The tag tells the two records apart without relying on the order in which they are
        // fetched.
        if (n.tags == "daily-log-" + today) {
            ++dailyRecords;
            EXPECT_NE(n.text->find("Call the plumber about the \"leak\""), std::string::npos);
        }
    }
    EXPECT_EQ(dailyRecords, 1);
    EXPECT_TRUE(fs::exists(NotesEngine::storePath(root.files)));

    const fs::path daily = notesFolder() / ("Daily Log - " + today + ".md");
    ASSERT_TRUE(fs::exists(daily));
    const std::string markdown = fileText(daily);
    // rfind with position 0 can match only at the start, so the heading must open the file.
    EXPECT_EQ(markdown.rfind("**Daily Log - " + today + "**", 0), 0u) << markdown;
    EXPECT_NE(markdown.find("\xE2\x80\xA2 Call the plumber about the \"leak\""), std::string::npos) << markdown;
}

TEST_F(CapturePipeline, ReminderLandsInTheInboxListOfTheEmbeddedStore) {
    CompositionRoot root;
    auto engine = root.makeCaptureEngine();
    ASSERT_TRUE(typeAndSettle(*engine, "remind me to call mom tomorrow at 5 pm"));
    // Copied before saving, so the later comparison does not depend on what saving leaves in the
    // engine.
    const Instant due = *engine->parsedAction.get()->datetime;
    engine->saveAction();

    // Reading through a separate object shows that the reminder reached the stored data and not
    // just the engine's memory.
    SqliteReminderStore store(root.files, root.log); // a second store object, as a browser's
    std::optional<ReminderList> inbox;
    for (const auto& list : store.reminderLists())
        if (list.title == "Jotwing Inbox") inbox = list;
    ASSERT_TRUE(inbox.has_value());
    std::vector<Reminder> found;
    bool fetched = false;
    // A failed fetch delivers no vector but still sets the flag, so the wait ends and the size
    // check below reports the failure instead of a timeout.
    store.fetchIncompleteReminders(*inbox, [&](std::optional<std::vector<Reminder>> reminders) {
        if (reminders) found = std::move(*reminders);
        fetched = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return fetched; }));
    ASSERT_EQ(found.size(), 1u);
    // The title loses the day word but keeps the time, while the notes keep the whole phrase after
    // "remind me to".
    EXPECT_EQ(found[0].title, "call mom at 5 pm");
    EXPECT_EQ(found[0].notes, "call mom tomorrow at 5 pm");
    ASSERT_TRUE(found[0].dueDateComponents.has_value());
    // The expected day is worked out from the parsed instant because "tomorrow" depends on when
    // the test runs; the hour is fixed, 5 pm being 17.
    auto cal = root.calendar.calendarAt(due);
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_EQ(found[0].dueDateComponents->day, cal->get(UCAL_DATE, status));
    EXPECT_EQ(found[0].dueDateComponents->hour, 17);
    EXPECT_EQ(found[0].dueDateComponents->minute, 0);
}

TEST_F(CapturePipeline, ScreenshotCaptureAttachesARealPngInTheNotesFolder) {
    if (!test::XvfbSession::available() || ::access("/usr/bin/scrot", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or scrot is not installed";
    // Declared before the root and the engine, so it is destroyed after them and the display
    // outlasts both.
    test::XvfbSession x;
    ASSERT_TRUE(x.started()) << x.error();

    CompositionRoot root;
    auto engine = root.makeCaptureEngine();
    ASSERT_TRUE(typeAndSettle(*engine, "take a screenshot of this error"));
    bool completed = false;
    engine->saveActionWithScreenshot(0.2, [&] { completed = true; });
    // The folder is read only after the completion callback, since the capture finishes while
    // events are processed.
    ASSERT_TRUE(processEventsUntil([&] { return completed; }));

    std::vector<fs::path> pngs;
    for (const auto& entry : fs::directory_iterator(notesFolder()))
        if (entry.path().extension() == ".png") pngs.push_back(entry.path());
    ASSERT_EQ(pngs.size(), 1u);
    // Compares the eight-byte PNG signature, so a file that merely has the right extension fails.
    EXPECT_EQ(fileText(pngs[0]).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const std::string today = root.calendar.format(root.clock.now(), "yyyy-MM-dd");
    const std::string markdown = fileText(notesFolder() / ("Daily Log - " + today + ".md"));
    EXPECT_NE(markdown.find(pngs[0].filename().string()), std::string::npos) << markdown;
}

TEST_F(CapturePipeline, SpokenCaptureBecomesTheTranscriptAndIsSavedAsANote) {
    if (!PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR) || ::access(kGoForward.c_str(), R_OK) != 0)
        GTEST_SKIP() << "pocketsphinx-en-us or pocketsphinx-testdata is not installed";
    if (test::underThreadSanitizer)
        GTEST_SKIP() << "the audio thread posts to Qt's event queue, whose locking ThreadSanitizer cannot see";
    CompositionRoot root(CompositionOptions{kGoForward, 3.0});
    // Set before the engine is made, so the engine sees the choice from its start.
    root.preferences.setString("saveNotesTo", "local");
    auto engine = root.makeCaptureEngine();

    engine->speechEngine().startRecording();
    // Recording begins asynchronously; waiting for the flag keeps the transcript check from
    // running against an engine that has not started.
    ASSERT_TRUE(processEventsUntil([&] { return engine->isRecording.get(); }));
    // Partial results simply keep the wait going; only the complete phrase ends it.
    ASSERT_TRUE(processEventsUntil([&] { return engine->transcript.get() == "go forward ten meters"; }))
        << "heard: " << engine->transcript.get();
    engine->speechEngine().stopRecording();
    // Stopping and parsing both finish later. Without waiting for the full body, saveAction could
    // store an action parsed from a shorter, partial transcript.
    ASSERT_TRUE(processEventsUntil([&] {
        return !engine->isRecording.get() && engine->parsedAction.get() &&
               engine->parsedAction.get()->body == "go forward ten meters";
    }));
    engine->saveAction();

    const auto notes = engine->notesEngine().fetchAllNotes();
    ASSERT_TRUE(notes.ok);
    bool stored = false;
    // Searches for the note instead of expecting a fixed count, as other records may be stored
    // beside it. Both the text and the source transcript must match in the same record.
    for (const auto& n : notes.notes)
        if (n.text == "go forward ten meters" && n.sourceTranscript == "go forward ten meters") stored = true;
    EXPECT_TRUE(stored);
    engine->reset();
}

} // namespace
} // namespace jotwing
