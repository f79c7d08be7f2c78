// The `jotwing` command's requests that need no window run without the GUI: none of them loads Qt's
// GUI, Quick, QML or Widgets libraries (the dynamic loader's own account, LD_DEBUG=libs, which
// also sees libraries opened later with dlopen), and each still does its work.

#include "main/program_locations.h"
#include "stores/notes_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/file_bytes.h"
#include "support/harness/command_run.h"
#include "support/harness/private_dbus_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>

namespace jotwing {
namespace {

using namespace test;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string binaryDir() { return std::getenv("JOTWING_BINARY_DIR"); }
std::string program() { return binaryDir() + "/jotwing"; }

// The shared libraries a run of the program loaded, by file name, from the loader's account of
// that process (and of the processes it became).
std::set<std::string> loadedLibraries(const fs::path& logPrefix) {
    std::set<std::string> out;
    const std::regex loaded(R"(calling init: (\S+))");
    for (const auto& entry : fs::directory_iterator(logPrefix.parent_path())) {
        if (!entry.path().filename().string().starts_with(logPrefix.filename().string())) continue;
        const std::string text = fileText(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), loaded), end; it != end; ++it)
            out.insert(fs::path((*it)[1].str()).filename().string());
    }
    return out;
}

struct Home {
    FakeFoundation f; // its temp file system holds data/, config/ and home/

    fs::path autostartEntry() const {
        return f.files.configDirectory() / "autostart" / "app.jotwing.Jotwing.desktop";
    }
    CommandOptions options(const fs::path& logPrefix, const std::string& busAddress) const {
        CommandOptions o;
        o.environment = {{"HOME", f.files.homeDirectory().string()},
                         {"XDG_DATA_HOME", f.files.applicationSupportDirectory().string()},
                         {"XDG_CONFIG_HOME", f.files.configDirectory().string()},
                         {"XDG_CONFIG_DIRS", (f.files.root() / "etc-xdg").string()},
                         {"TZ", "America/New_York"},
                         {"LC_ALL", "C.UTF-8"},
                         {"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"QT_QPA_PLATFORM", std::nullopt},
                         {"LD_DEBUG", "libs"},
                         {"LD_DEBUG_OUTPUT", logPrefix.string()}};
        if (!busAddress.empty()) o.environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", busAddress);
        return o;
    }
};

TEST(JotwingCommand, RequestsWithoutAWindowLoadNoGuiLibrary) {
    PrivateDbusBus bus; // a session bus where no Jotwing runs
    ASSERT_EQ(bus.failure(), "");
    Home home;
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exitCode;
        std::string out; // a part of standard output
        std::string err; // a part of standard error
        std::function<void(Home&)> check = {};
    } cases[] = {
        {"a note", {"capture", "buy milk on the way home"}, 0, "Note \u2014 buy milk on the way home", "",
         [](Home& h) {
             std::string error;
             auto context = NoteContext::open(NotesEngine::storePath(h.f.files), error);
             ASSERT_TRUE(context) << error;
             std::multiset<std::string> texts;
             for (const auto& n : context->fetchAll().notes)
                 if (!n.tags) texts.insert(n.text.value_or(""));
             EXPECT_EQ(texts, std::multiset<std::string>{"buy milk on the way home"});
         }},
        {"a dry run", {"capture", "--dry-run", "remind me to call mom tomorrow at 5 pm"}, 0, "\"title\":\"call mom at 5 pm\"", ""},
        {"help", {"--help"}, 0, "capture TEXT...", ""},
        {"version", {"--version"}, 0, "Jotwing ", ""},
        {"autostart on", {"--autostart", "on"}, 0, "", "",
         [](Home& h) {
             // The entry starts the command, which starts the application, not the application itself.
             EXPECT_THAT(fileText(h.autostartEntry()), HasSubstr("\nExec=" + fs::canonical(program()).string() + "\n"));
         }},
        {"autostart off", {"--autostart", "off"}, 0, "", "",
         [](Home& h) { EXPECT_FALSE(fs::exists(h.autostartEntry())); }},
        {"toggle", {"--toggle"}, 1, "", "Jotwing is not running - start it first (run 'jotwing')"},
        {"the application without a graphical session", {}, 1, "", "no graphical session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir logs;
        const fs::path logPrefix = logs.path() / "ld";
        std::vector<std::string> argv{program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandRun run = runCommand(argv, home.options(logPrefix, bus.address()));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.describe();
        EXPECT_THAT(run.out, HasSubstr(c.out));
        EXPECT_THAT(run.err, HasSubstr(c.err));
        if (c.check) c.check(home);

        const auto libraries = loadedLibraries(logPrefix);
        ASSERT_TRUE(std::any_of(libraries.begin(), libraries.end(), [](const auto& l) { return l.starts_with("libc.so"); }))
            << "the loader's account was read";
        for (const auto& library : libraries)
            for (const char* gui : {"libQt6Gui", "libQt6Quick", "libQt6Qml", "libQt6Widgets"})
                EXPECT_FALSE(library.starts_with(gui)) << library;
    }
}

// The command finds the application, and the application the command (for the autostart entry),
// in the build tree (side by side) and installed (the application in its private folder).
TEST(JotwingCommand, EachProgramFindsTheOther) {
    TempDir dir;
    auto touch = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "";
    };
    const fs::path built = dir.path() / "build", installed = dir.path() / "usr";
    touch(built / "jotwing");
    touch(built / "jotwing-app");
    const fs::path installedApplication = (installed / "bin" / JOTWING_APP_FROM_COMMAND).lexically_normal();
    touch(installed / "bin" / "jotwing");
    touch(installedApplication);
    struct Case {
        fs::path command, application;
    } cases[] = {{built / "jotwing", built / "jotwing-app"},
                 {installed / "bin" / "jotwing", installedApplication}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(applicationProgram(c.command), c.application);
        EXPECT_EQ(commandProgram(c.application), c.command);
        EXPECT_EQ(commandProgram(c.command), c.command);
    }
    // Another program (a test) is its own command.
    EXPECT_EQ(commandProgram(dir.path() / "other"), dir.path() / "other");
}

} // namespace
} // namespace jotwing
