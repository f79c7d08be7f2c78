/*
 * Exercises the setting that decides which folder notes go to. A change resolves the requested
 * path, makes the folder, tries a write in it and only then stores it in the preferences, from
 * which the current folder is read. A refused change returns a message and leaves the folder in
 * use as it was. The tests run on a temporary file system with its own home folder, which "~"
 * resolves to.
 */
#include "stores/notes_folder_location.h"
#include "support/fakes/memory_preferences.h"
#include "support/fakes/temp_file_system.h"

#include <gtest/gtest.h>

#include <fstream>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;

struct NotesFolderLocationTest : ::testing::Test {
    MemoryPreferences preferences;
    TempFileSystem files;
    // Built from the two members above, so it must stay below them.
    NotesFolderLocation location{preferences, files};
    fs::path home() const { return files.homeDirectory(); }
};

TEST_F(NotesFolderLocationTest, DefaultsToNotesJotwingInTheHomeFolder) {
    EXPECT_EQ(location.current(), home() / "Notes" / "Jotwing");
    // Set after the location was built, so the stored value has to be looked up on each call.
    preferences.setString("notesFolderPath", "relative/path"); // from outside: not usable
    EXPECT_EQ(location.current(), home() / "Notes" / "Jotwing");
    // A value of the wrong type falls back to the default, just as a relative path does.
    preferences.setInt("notesFolderPath", 3);
    EXPECT_EQ(location.current(), home() / "Notes" / "Jotwing");
}

TEST_F(NotesFolderLocationTest, AcceptedFoldersAreMadeAndStored) {
    struct Case {
        std::string requested;
        fs::path folder;
    } cases[] = {
        {"~/Vault", home() / "Vault"},
        {"  ~/Notes/Elsewhere/  ", home() / "Notes" / "Elsewhere"},
        {files.root().string() + "/a/../b", files.root() / "b"},
        {"~", home()},
    };
    for (const auto& c : cases) {
        const auto change = location.change(c.requested);
        EXPECT_TRUE(change.ok) << c.requested << ": " << change.message;
        // Path equality counts a trailing slash as an extra empty element, so this also proves
        // that "  ~/Notes/Elsewhere/  " lost its slash along with its spaces.
        EXPECT_EQ(change.folder, c.folder);
        EXPECT_EQ(location.current(), c.folder);
        EXPECT_EQ(preferences.getString("notesFolderPath"), c.folder.string());
        EXPECT_TRUE(fs::is_directory(c.folder));
        // The trial file must not stay behind in the user's folder.
        EXPECT_FALSE(fs::exists(c.folder / NotesFolderLocation::probeName));
    }
}

TEST_F(NotesFolderLocationTest, RefusedFoldersKeepTheOneInUse) {
    // A folder other than the default, so the checks below can tell keeping the current one from
    // falling back.
    ASSERT_TRUE(location.change("~/Kept").ok);
    std::ofstream(home() / "a-file") << "x";
    struct Case {
        std::string requested;
        std::string message;
    } cases[] = {
        {"", "Choose a folder for your notes."},
        {"   ", "Choose a folder for your notes."},
        {"Notes/Jotwing", "\"Notes/Jotwing\" is not a full path. Choose a folder such as ~/Notes/Jotwing."},
        {"~/a-file", (home() / "a-file").string() + " is a file, not a folder."},
    };
    for (const auto& c : cases) {
        const auto change = location.change(c.requested);
        EXPECT_FALSE(change.ok) << c.requested;
        EXPECT_EQ(change.message, c.message);
        EXPECT_EQ(change.folder, home() / "Kept");
        EXPECT_EQ(location.current(), home() / "Kept");
    }
    // Comes last because the change to Kept above needs working writes.
    files.failWrites("Read-only file system");
    const auto change = location.change("~/Readonly");
    EXPECT_FALSE(change.ok);
    EXPECT_EQ(change.message, "Jotwing cannot create " + (home() / "Readonly").string() + ": Read-only file system");
    EXPECT_EQ(location.current(), home() / "Kept");
}

TEST_F(NotesFolderLocationTest, AnExistingFolderThatTakesNoFilesIsRefused) {
    // Made before writes start failing, so the change gets past creation and fails on the trial
    // write, with "cannot write into" instead of "cannot create".
    fs::create_directories(home() / "Locked");
    files.failWrites("Permission denied");
    const auto change = location.change("~/Locked");
    EXPECT_FALSE(change.ok);
    EXPECT_EQ(change.message, "Jotwing cannot write into " + (home() / "Locked").string() + ": Permission denied");
    EXPECT_EQ(location.current(), home() / "Notes" / "Jotwing");
    // Shows that the default above comes from an absent preference, not a stored one.
    EXPECT_FALSE(preferences.has("notesFolderPath"));
}

} // namespace
} // namespace jotwing::test
