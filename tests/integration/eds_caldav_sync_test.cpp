/*
 * Takes one reminder on a round trip: saved through ReminderEngine, read back from a CalDAV server
 * by a Python script, completed there by the same script, and then seen as completed through the
 * store. The fixture's steps depend on each other: the port goes into the server's config, the
 * running server gets the collection, and the source file written for Evolution Data Server names
 * both before the stores are made. EdsOtherClient plays another program of the desktop, the one
 * that signs the list in, while caldav.py plays another device of the account. Uploads and
 * refreshes happen in other processes, so the test polls for their results up to a deadline.
 */
#include "backends/desktop/linux_reminder_stores.h"
#include "capture/preference_keys.h"
#include "stores/reminder_engine.h"
#include "stores/reminder_place.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/run_until.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"
#include "support/harness/command_run.h"
#include "support/harness/eds_other_client.h"
#include "support/harness/private_eds_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace jotwing::test {
namespace {

using namespace std::chrono_literals;

// SetUp probes this absolute path and then starts the same file, so a Radicale installed elsewhere
// leads to a skip.
constexpr const char* kRadicale = "/usr/bin/radicale";
// Also the first path segment of the collection, /alice/jotwing-inbox/: the server's owner_only
// rights let a user reach what lies under the user's own name.
constexpr const char* kUser = "alice";
// Stored unhashed in the server's users file, which is why its config says htpasswd_encryption =
// plain; the two have to change together.
constexpr const char* kPassword = "correct horse battery";

// A free TCP port on the loopback interface.
int freePort() {
    // Binding to port 0, which the zeroed address below holds, makes the kernel choose an unused
    // port, and getsockname reads back its choice. The socket is closed before the return so that
    // the server can bind the port itself.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(s);
    // The address holds the port in network byte order: the bytes 0x1F 0x90 are port 8080.
    return ntohs(a.sin_port);
}

// Needs JOTWING_SOURCE_DIR in the environment, naming the root of the source tree.
std::string caldavScript() { return std::string(std::getenv("JOTWING_SOURCE_DIR")) + "/tests/support/harness/caldav.py"; }

// The first argument is the script's command, such as "report", followed by the collection and the
// sign-in. A failing script shows in the returned exit code, which callers check themselves.
CommandRun caldav(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"python3", caldavScript()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv);
}

// Unfolded iCalendar text: a line break and a blank continue a line.
std::string unfolded(std::string text) {
    // Each pass takes out one fold and searches again from the start, so "SUMMARY:call m\n om"
    // becomes "SUMMARY:call mom". Without this a long property could be split in the middle of the
    // text a test looks for.
    for (std::size_t at; (at = text.find("\n ")) != std::string::npos;) text.erase(at, 2);
    return text;
}

// A real CalDAV server (Radicale) on 127.0.0.1 with a test user, a task-list collection "Jotwing
// Inbox" on it, and the test's own Evolution Data Server with a CalDAV task list of that
// collection configured, as a desktop's online account would have it.
class CaldavSyncTest : public ::testing::Test {
protected:
    // When a skip or a failed ASSERT ends this early, GoogleTest does not run the test body, so
    // the body may rely on the server and the stores being there.
    void SetUp() override {
        if (::access(kRadicale, X_OK) != 0 || !PrivateEdsSession::available())
            GTEST_SKIP() << "Radicale or Evolution Data Server is not installed";
        ASSERT_TRUE(eds.started()) << eds.error();
        port = freePort();
        const auto dir = server.path();
        // Both streams are temporaries that close at the end of their statements, so the files are
        // complete on disk before the server reads them.
        std::ofstream(dir / "users") << kUser << ":" << kPassword << "\n";
        std::ofstream(dir / "config") << "[server]\nhosts = 127.0.0.1:" << port << "\n"
                                      << "[auth]\ntype = htpasswd\nhtpasswd_filename = " << (dir / "users").string()
                                      << "\nhtpasswd_encryption = plain\n"
                                      << "[rights]\ntype = owner_only\n"
                                      << "[storage]\nfilesystem_folder = " << (dir / "collections").string() << "\n"
                                      << "[logging]\nlevel = info\n";
        radicale = std::make_unique<ChildProcess>(
            ChildProcess::Options{{kRadicale, "--config", (dir / "config").string()}, {}, true});
        ASSERT_TRUE(radicale->started()) << radicale->error();
        // Requests sent before the server listens would be refused, so mkcalendar waits for this
        // line of its output.
        ASSERT_TRUE(radicale->waitForLineContaining("Listening", 30s)) << radicale->transcript();
        // The port and path here must agree with Port and ResourcePath in the source below, or the
        // script and the desktop would look at different collections.
        collection = "http://127.0.0.1:" + std::to_string(port) + "/" + kUser + "/jotwing-inbox/";
        const auto made = caldav({"mkcalendar", collection, kUser, kPassword, "Jotwing Inbox"});
        ASSERT_EQ(made.exitCode, 0) << made.describe() << radicale->transcript();

        // This name is the list's UID, which signIn looks up and which reappears in reminder
        // identifiers. RememberPassword=false leaves the source without a stored password, hence
        // the explicit sign-in; Security none goes with the server's plain HTTP.
        eds.writeSource("jotwing-caldav-inbox",
                        "[Data Source]\nDisplayName=Jotwing Inbox\nEnabled=true\nParent=caldav-stub\n\n"
                        "[Task List]\nBackendName=caldav\nSelected=true\n\n"
                        "[Authentication]\nHost=127.0.0.1\nMethod=plain/password\nRememberPassword=false\nPort=" +
                            std::to_string(port) + "\nUser=" + kUser +
                            "\n\n"
                            "[Security]\nMethod=none\n\n"
                            "[Offline]\nStaySynchronized=true\n\n"
                            "[WebDAV Backend]\nResourcePath=/" +
                            kUser + "/jotwing-inbox/\nDisplayName=Jotwing Inbox\n");
        f.preferences.setString(PreferenceKey::saveRemindersTo, std::string(ReminderPlace::desktopTaskLists));
        stores = std::make_unique<LinuxReminderStores>(f.files, f.preferences, f.time, f.time, f.calendar, f.log,
                                                       [](const std::string&) {});
    }

    // What the desktop's credentials prompt does once the user typed the password: hands it to the
    // account's source, which the calendar factory's CalDAV backend then signs in with.
    bool signIn(EdsOtherClient& other, const std::string& listUid) {
        // Gives a reference of our own, released at the end, or null when the registry knows no
        // source of that UID.
        ESource* source = e_source_registry_ref_source(other.registry(), listUid.c_str());
        if (!source) return false;
        ENamedParameters* credentials = e_named_parameters_new();
        e_named_parameters_set(credentials, E_SOURCE_CREDENTIAL_USERNAME, kUser);
        e_named_parameters_set(credentials, E_SOURCE_CREDENTIAL_PASSWORD, kPassword);
        GError* error = nullptr;
        // Success here means that the credentials were handed over, not that the server accepted
        // them; that shows in the connection status.
        const bool ok = e_source_invoke_authenticate_sync(source, credentials, nullptr, &error);
        g_clear_error(&error);
        e_named_parameters_free(credentials);
        // Connected once the backend says so; the registry's answer comes through the main context.
        // A tick wakes the blocking iteration, so that the deadline holds when no answer comes.
        const guint tick = g_timeout_add(100, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        // Real time, not the fixture's fake clock, since the answer comes from another process. If
        // the handover failed, the loop below is not entered at all.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (ok && e_source_get_connection_status(source) != E_SOURCE_CONNECTION_STATUS_CONNECTED &&
               std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        // The callback asks to be kept on, so the timer would go on firing in the main context if
        // it were not removed.
        g_source_remove(tick);
        const bool connected = e_source_get_connection_status(source) == E_SOURCE_CONNECTION_STATUS_CONNECTED;
        g_object_unref(source);
        return connected;
    }

    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed run is recorded and its output returned all the same.
    std::string report() {
        const auto run = caldav({"report", collection, kUser, kPassword});
        EXPECT_EQ(run.exitCode, 0) << run.describe();
        return unfolded(run.out);
    }

    // Members are destroyed from the last to the first: the stores before the fakes they were
    // built with, the server process before its folder, and the desktop session at the end.
    PrivateEdsSession eds;
    TempDir server;
    int port = 0;
    std::unique_ptr<ChildProcess> radicale;
    std::string collection;
    FakeFoundation f;
    FakeAlerts alerts;
    FakeDesktop desktop;
    std::unique_ptr<LinuxReminderStores> stores;
};

TEST_F(CaldavSyncTest, ACapturedReminderReachesTheServerAndACompletionThereReachesJotwing) {
    auto store = stores->makeStore();
    ReminderEngine engine(*store, f.calendar, f.time, f.log, alerts, desktop);
    ASSERT_TRUE(engine.quillpadCalendar()) << "the account's list is found by its title";
    EXPECT_EQ(engine.quillpadCalendar()->source->title, "CalDAV");
    // The configured list has to be found, not a second one made under the same title; making one
    // would leave this line in the log.
    EXPECT_FALSE(f.log.contains("Created Jotwing Inbox calendar"));

    // The list opens (offline until signed in); then the user's password signs it in.
    std::optional<std::vector<Reminder>> open;
    // The next line reads the result at once, so the callback has to have run by the time this
    // call returns.
    store->fetchIncompleteReminders(*engine.quillpadCalendar(), [&](auto r) { open = std::move(r); });
    ASSERT_TRUE(open);
    EdsOtherClient other;
    ASSERT_TRUE(signIn(other, "jotwing-caldav-inbox")) << radicale->transcript();

    const Instant due = localTime(f.calendar, 2026, 3, 10, 17, 0);
    ASSERT_TRUE(engine.createReminder("call mom at 5 pm", "ask about the trip", due).stored);

    // On the server, as any other device of the account reads it.
    std::string onServer;
    // The upload follows the local save in its own time. Each turn runs the script once, and the
    // last answer is kept for the failure messages.
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline && onServer.find("SUMMARY:call mom") == std::string::npos;)
        onServer = report();
    ASSERT_NE(onServer.find("SUMMARY:call mom at 5 pm"), std::string::npos) << onServer;
    EXPECT_NE(onServer.find("DESCRIPTION:ask about the trip"), std::string::npos) << onServer;
    // The search begins inside the zone's identifier, so a prefix that the desktop puts before
    // America/New_York does not matter.
    EXPECT_NE(onServer.find("America/New_York:20260310T170000"), std::string::npos) << "DUE in the user's zone\n" << onServer;
    EXPECT_NE(onServer.find("BEGIN:VTIMEZONE"), std::string::npos) << "the zone goes with it\n" << onServer;
    EXPECT_NE(onServer.find("STATUS:NEEDS-ACTION"), std::string::npos) << onServer;
    // The leading line break ties the match to the start of a line, so a longer property name that
    // ends in UID is not taken.
    const auto uidAt = onServer.find("\nUID:");
    ASSERT_NE(uidAt, std::string::npos);
    // "\nUID:" is 5 characters long. With it at position 40 and the next line break at 48, the
    // value starts at 45 and is 48 - 40 - 5 = 3 characters long.
    const std::string uid = onServer.substr(uidAt + 5, onServer.find('\n', uidAt + 5) - uidAt - 5);

    // Completed on the phone: after the desktop's refresh, Jotwing shows it completed.
    const auto completed = caldav({"complete", collection, kUser, kPassword, uid});
    ASSERT_EQ(completed.exitCode, 0) << completed.describe();
    std::optional<Reminder> seen;
    // Both halves must hold: the reminder has left the open list, and it is still found by its
    // identifier, completed. An empty list alone could also mean that the task was lost.
    ASSERT_TRUE(runMainQueueUntil(f.time, [&] {
        store->fetchIncompleteReminders(*engine.quillpadCalendar(), [&](auto r) { open = std::move(r); });
        seen = store->reminderWithIdentifier("desktop:jotwing-caldav-inbox/" + uid);
        return open && open->empty() && seen && seen->isCompleted;
    }, 60s, 200ms)) << "still open in Jotwing";
    EXPECT_EQ(seen->title, "call mom at 5 pm");
}

} // namespace
} // namespace jotwing::test
