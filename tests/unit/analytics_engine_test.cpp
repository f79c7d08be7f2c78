/*
 * Runs the analytics engine against in-memory preferences, a settable clock and an HTTP client
 * that records requests, and compares the JSON bodies byte for byte. The preferences carry the
 * state that matters between engines: the installation id and the flag that marks the first launch
 * as done. The id is settled while the engine is constructed, so a test that needs a known id
 * stores it before building one. The fixed clock, bundle and system description make the remaining
 * standard entries predictable.
 */
#include "app/analytics_engine.h"
#include "stores/reminder_engine.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"
#include "support/fakes/recording_http_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace jotwing::test {
namespace {

// Goes into both the configuration and the expected bodies, so the two cannot drift apart.
const std::string kToken = "0123456789abcdef0123456789abcdef";
// Has the shape of an id the engine would make itself: upper case, version digit 4, variant digit
// 8.
const std::string kId = "5D1F2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A5B";

class AnalyticsEngineTest : public ::testing::Test {
protected:
    FakeFoundation f;
    RecordingHttpClient http;
    AnalyticsConfig config{kToken, "api.example.com"};
    SystemInfo system{"Linux", "Debian GNU/Linux 12 (bookworm), kernel 6.1.0"};

    // 999 ms past a whole second. Truncation gives 1763485200, the value body() expects, while
    // rounding to the nearest second would give 1763485201 and fail.
    AnalyticsEngineTest() { f.time.setNow(Instant(std::chrono::milliseconds(1'763'485'200'999))); }

    // Engines made here share the fixture's preferences and HTTP client, so a second one behaves
    // like a later launch of the same installation and its requests are appended to the same
    // record.
    std::unique_ptr<AnalyticsEngine> makeEngine() {
        return std::make_unique<AnalyticsEngine>(config, f.preferences, http, f.clock(), f.bundle, system);
    }

    // The whole body, with its keys in the writer's (sorted) order.
    std::string body(const std::string& event, const std::string& id, const std::string& extra = "") const {
        // `extra` must bring its own trailing comma and hold keys that sort between "distinct_id"
        // and "time", such as "has_screenshot":true, because it is pasted in at that place. A key
        // sorting elsewhere needs a body written out in full.
        return "[{\"event\":\"" + event +
               "\",\"properties\":{\"$os\":\"Linux\",\"$os_version\":\"Debian GNU/Linux 12 (bookworm), kernel "
               "6.1.0\",\"app_build\":\"42\",\"app_version\":\"1.0\",\"distinct_id\":\"" +
               id + "\"," + extra + "\"time\":1763485200,\"token\":\"" + kToken + "\"}}]";
    }

    // Keeps the order in which the requests were started, which is the order of the tracked
    // events.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& r : http.requests()) out.push_back(r.body);
        return out;
    }
};

TEST_F(AnalyticsEngineTest, FirstLaunchThenLaterLaunches) {
    auto first = makeEngine();
    // Read before anything is tracked, which shows that construction alone stores the id.
    const auto id = f.preferences.getString(PreferenceKey::anonymousId);
    ASSERT_TRUE(id);
    // The fixed 4 and the class [89AB] are the version and variant digits of a random UUID; the
    // letters must be upper case.
    EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << *id;
    EXPECT_EQ(first->distinctID(), *id);
    EXPECT_TRUE(http.requests().empty()) << "construction sends nothing";

    first->trackAppLaunch();
    // This stored flag is what keeps the second engine below from reporting a first launch again.
    EXPECT_EQ(f.preferences.getBool(PreferenceKey::hasLaunched), true);
    // A first launch sends two events, the special one first, and both carry the same id.
    EXPECT_EQ(bodies(), (std::vector<std::string>{body("First Launch", *id), body("App Launched", *id)}));

    // Nothing but the preferences may carry over from one launch to the next, so the first engine
    // is gone before the second is made.
    first.reset();
    auto second = makeEngine();
    second->trackAppLaunch();
    // Two requests from the first launch and one from the second.
    ASSERT_EQ(http.requests().size(), 3u);
    EXPECT_EQ(http.requests()[2].body, body("App Launched", *id));
    EXPECT_EQ(f.preferences.getString(PreferenceKey::anonymousId), id);

    // Another installation gets another id.
    MemoryPreferences otherPrefs;
    // Everything but the preferences is the same as before, so an id computed from the
    // configuration, the clock or the system would come out equal here.
    AnalyticsEngine other(config, otherPrefs, http, f.clock(), f.bundle, system);
    EXPECT_NE(other.distinctID(), *id);
}

TEST_F(AnalyticsEngineTest, TheRequestIsAJsonPostToTheTrackEndpoint) {
    f.preferences.setString(PreferenceKey::anonymousId, kId);
    auto engine = makeEngine();
    // The flag must arrive as the JSON literal true, not as quoted text.
    engine->track("Note Created", {{"has_screenshot", true}});
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://api.example.com/track");
    // Compared as a list of pairs, so the order of the headers counts as well as their values.
    EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                                           {"Accept", "text/plain"}}));
    EXPECT_EQ(r.timeoutSeconds, 60);
    // "time" is whole seconds, truncated, as an integer; everything else standard is text.
    EXPECT_EQ(r.body, body("Note Created", kId, "\"has_screenshot\":true,"));
    // The answer, whatever it is, changes nothing.
    http.answerAll(HttpResponse{500, "0", std::string("timed out")});
    EXPECT_TRUE(f.log.lines().empty());
}

TEST_F(AnalyticsEngineTest, CallerKeysReplaceStandardOnes) {
    f.preferences.setString(PreferenceKey::anonymousId, kId);
    auto engine = makeEngine();
    // The values are spelled as std::string because a bare literal is a pointer, and pointers
    // convert to bool. Two keys collide with standard entries and one is new, so replacing and
    // adding are tested together.
    engine->track("X", {{"time", std::string("late")}, {"token", false}, {"ratio", 0.5}});
    ASSERT_EQ(http.requests().size(), 1u);
    // Written out because body() puts in the standard time and token itself. The replaced keys
    // keep their sorted places, and "ratio" falls between "distinct_id" and "time".
    EXPECT_EQ(http.requests()[0].body,
              "[{\"event\":\"X\",\"properties\":{\"$os\":\"Linux\",\"$os_version\":\"Debian GNU/Linux 12 (bookworm), "
              "kernel 6.1.0\",\"app_build\":\"42\",\"app_version\":\"1.0\",\"distinct_id\":\"" +
                  kId + "\",\"ratio\":0.5,\"time\":\"late\",\"token\":false}}]");
}

TEST_F(AnalyticsEngineTest, StoredIdentifierRules) {
    struct Case {
        const char* name;
        // Prepares the preferences; it has to run before the engine is constructed, which is when
        // the stored id is read.
        std::function<void(MemoryPreferences&)> stored;
        bool keepsStored;
        std::string expectedId; // when kept
    };
    const std::vector<Case> cases = {
        {"emptyTextStaysInUse", [](auto& p) { p.setString(PreferenceKey::anonymousId, ""); }, true, ""},
        {"anyTextStaysInUse", [](auto& p) { p.setString(PreferenceKey::anonymousId, "not-a-uuid"); }, true, "not-a-uuid"},
        {"absentMakesOne", [](auto&) {}, false, ""},
        {"wrongTypeReadsAsAbsent", [](auto& p) { p.setInt(PreferenceKey::anonymousId, 7); }, false, ""},
    };
    // Each case has its own preferences and client, so an id made for one cannot be found by the
    // next.
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        c.stored(prefs);
        RecordingHttpClient client;
        AnalyticsEngine engine(config, prefs, client, f.clock(), f.bundle, system);
        engine.track("App Launched");
        ASSERT_EQ(client.requests().size(), 1u) << c.name;
        const auto stored = prefs.getString(PreferenceKey::anonymousId);
        ASSERT_TRUE(stored) << c.name;
        // The id must agree in three places: the engine, the preferences and, further down, the
        // request.
        EXPECT_EQ(engine.distinctID(), *stored) << c.name;
        // A kept id is compared exactly. A new one is random, so its length is checked: 32
        // hexadecimal digits and 4 hyphens make 36.
        if (c.keepsStored) EXPECT_EQ(*stored, c.expectedId) << c.name;
        else EXPECT_EQ(stored->size(), 36u) << c.name;
        // The closing quote is part of the search, so an empty id has to appear as an empty string
        // and not as the start of a longer one.
        EXPECT_NE(client.requests()[0].body.find("\"distinct_id\":\"" + *stored + "\""), std::string::npos) << c.name;
    }
}

TEST_F(AnalyticsEngineTest, MissingBundleVersionsAreSentAsUnknown) {
    // One version is empty and the other absent; both kinds of missing value must become
    // "unknown".
    f.bundle.shortVersion.clear();
    f.bundle.buildVersion.reset();
    auto engine = makeEngine();
    engine->track("App Launched");
    ASSERT_EQ(http.requests().size(), 1u);
    // The keys are sorted, so these two entries are neighbours and one search covers both.
    EXPECT_NE(http.requests()[0].body.find("\"app_build\":\"unknown\",\"app_version\":\"unknown\""), std::string::npos);
}

TEST_F(AnalyticsEngineTest, WithoutATokenOrAUsableHostNothingIsSent) {
    struct Case {
        const char* name;
        AnalyticsConfig config;
    };
    const std::vector<Case> cases = {
        {"noToken", {"", "api.example.com"}},
        {"noHost", {kToken, ""}},
        {"hostWithSpace", {kToken, "api example.com"}},
        {"hostWithPath", {kToken, "evil.example/x?y=1#"}},
        {"hostWithCredentials", {kToken, "user@api.example.com"}},
        {"otherScheme", {kToken, "api.example.com", "file"}},
    };
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        RecordingHttpClient client;
        AnalyticsEngine engine(c.config, prefs, client, f.clock(), f.bundle, system);
        // Both ways of reporting are tried, since the launch events have their own entry point.
        engine.trackAppLaunch();
        engine.track("Note Created", {{"has_screenshot", true}});
        EXPECT_FALSE(engine.sends()) << c.name;
        EXPECT_TRUE(client.requests().empty()) << c.name;
        EXPECT_FALSE(prefs.getString(PreferenceKey::anonymousId)) << c.name << ": no installation id is kept";
    }
    // An id made while analytics sent events stays, and is used again once they do.
    MemoryPreferences prefs;
    prefs.setString(PreferenceKey::anonymousId, kId);
    RecordingHttpClient client;
    // Switched off by an empty token and host. It must neither remove nor replace the id already
    // stored.
    AnalyticsEngine off({"", ""}, prefs, client, f.clock(), f.bundle, system);
    EXPECT_EQ(prefs.getString(PreferenceKey::anonymousId), kId);
}

TEST_F(AnalyticsEngineTest, AnEventThatCannotBeSerialisedIsDroppedSilently) {
    auto engine = makeEngine();
    // The three bad inputs differ: a UTF-8 lead byte without its continuation, a number JSON
    // cannot express, and, in the event's name instead of a property, a byte that never occurs in
    // UTF-8.
    engine->track("X", {{"bad", std::string("\xC3")}});
    engine->track("Y", {{"bad", std::nan("")}});
    engine->track("\xFF");
    EXPECT_TRUE(http.requests().empty());
    // A dropped event must leave the engine usable, so the next good one is the single request.
    engine->track("Z");
    EXPECT_EQ(http.requests().size(), 1u);
    EXPECT_TRUE(f.log.lines().empty());
}

// The capture flow as the capture engine drives it: the reminder's and note's texts reach the
// stores, never analytics, whose events hold only the standard entries and the flags.
TEST_F(AnalyticsEngineTest, EventsCarryNoNoteOrReminderText) {
    // Used in both the title and the notes of the reminder, so a leak from either field would show
    // up in the search for "biopsy".
    const std::string secret = "call Dr. Smith about the biopsy results";
    // The chosen destination for notes is a user setting and must stay out of the events too.
    f.preferences.setString(PreferenceKey::saveNotesTo, "apple-notes");
    f.preferences.setString(PreferenceKey::anonymousId, kId);
    auto analytics = makeEngine();
    FakeReminderStore store;
    FakeAlerts alerts;
    FakeDesktop desktop;
    ReminderEngine reminders(store, f.calendar, f.time, f.log, alerts, desktop);

    analytics->trackAppLaunch();
    analytics->track("Capture HUD Shown");
    reminders.createReminder(secret, secret + " (notes)", f.time.now());
    analytics->track("Reminder Created", {{"has_due_date", true}});
    analytics->track("Note Created", {{"has_screenshot", false}});
    analytics->track("Flow Mode Toggled");
    // Drains the queued work, so the reminder has reached the store before it is examined.
    f.time.runUntilIdle();

    // Shows that the text really went through the flow; without this the searches below could pass
    // because nothing had happened.
    ASSERT_EQ(store.data().reminders.size(), 1u);
    EXPECT_EQ(store.data().reminders[0].title, secret);
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            body("First Launch", kId), body("App Launched", kId), body("Capture HUD Shown", kId),
                            body("Reminder Created", kId, "\"has_due_date\":true,"),
                            body("Note Created", kId, "\"has_screenshot\":false,"), body("Flow Mode Toggled", kId)}));
    for (const auto& b : bodies()) {
        EXPECT_EQ(b.find("biopsy"), std::string::npos);
        EXPECT_EQ(b.find("apple-notes"), std::string::npos);
    }
}

} // namespace
} // namespace jotwing::test
