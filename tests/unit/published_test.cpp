/*
 * Checks the notification helpers and the simulated clock that stands behind the timed tests.
 * Published hands assigned values to its subscribers and AppEvents calls observers by event name;
 * both return a Subscription, and delivery ends when that handle is cancelled or destroyed.
 * Debouncer and the timers take their delays from VirtualTime, so no test sleeps: it moves the
 * clock with advance() and then compares what the callbacks recorded in local variables.
 */
#include "base/app_events.h"
#include "base/debouncer.h"
#include "base/published.h"
#include "support/fakes/virtual_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::VirtualTime;

TEST(Published, SubscribeDeliversTheCurrentValueThenEveryAssignment) {
    Published<int> value(1);
    std::vector<int> seen;
    auto sub = value.subscribe([&](const int& v) { seen.push_back(v); });
    value = 2;
    value = 2; // every assignment, equal or not
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2}));

    std::vector<int> changes;
    // Subscribing this way skips the value already held, so 2 is not delivered and 3 is the first
    // entry. The earlier subscription is still alive and receives 3 as well.
    auto onlyChanges = value.subscribeChanges([&](const int& v) { changes.push_back(v); });
    value = 3;
    EXPECT_EQ(changes, (std::vector<int>{3}));
}

TEST(Published, ObserversHearBeforeTheValueIsStored) {
    Published<std::string> value("old");
    std::string storedWhenNotified;
    // The handler reads the object instead of its argument: during the call get() still returns
    // the previous value, so code that needs the new one must take it from the argument.
    auto sub = value.subscribeChanges([&](const std::string&) { storedWhenNotified = value.get(); });
    value = "new";
    EXPECT_EQ(storedWhenNotified, "old");
    EXPECT_EQ(value.get(), "new");
}

TEST(Published, SubscriptionsEndWithTheirHandleAndMayOutliveTheValue) {
    std::vector<int> seen;
    Subscription outliving;
    {
        Published<int> value(0);
        {
            auto sub = value.subscribeChanges([&](const int& v) { seen.push_back(v); });
            value = 1;
        }
        value = 2; // handle gone: not delivered
        // The factor 10 tells the two handlers apart: 1 came through the first, 3 arrives as 30,
        // and 2 fell between them.
        outliving = value.subscribeChanges([&](const int& v) { seen.push_back(v * 10); });
        value = 3;
    }
    outliving.cancel(); // the value is gone; cancelling does nothing
    EXPECT_EQ(seen, (std::vector<int>{1, 30}));
}

TEST(Published, AHandlerMayCancelOthersWhileBeingCalled) {
    Published<int> value(0);
    Subscription second;
    int secondCalls = 0;
    // Relies on calls in subscription order: this handler runs first and cancels the second within
    // the same round, so the second must be skipped although it was registered when the assignment
    // began.
    auto first = value.subscribeChanges([&](const int&) { second.cancel(); });
    second = value.subscribeChanges([&](const int&) { ++secondCalls; });
    value = 1;
    EXPECT_EQ(secondCalls, 0);
}

TEST(Debouncer, PassesAValueOnlyAfterTheIntervalOfQuiet) {
    VirtualTime time;
    std::vector<std::string> passed;
    Debouncer<std::string> debounce(time, 0.3, [&](const std::string& v) { passed.push_back(v); });

    debounce.push("r");
    time.advance(0.2);
    debounce.push("re"); // within 300 ms: restarts the wait
    // "re" came at 0.2 s, so its wait ends at 0.5 s. This step stops at 0.499 s and the next one
    // lands exactly on the limit, which counts as elapsed. "r" was replaced, not queued.
    time.advance(0.299);
    EXPECT_TRUE(passed.empty());
    time.advance(0.001);
    EXPECT_EQ(passed, (std::vector<std::string>{"re"}));

    debounce.push("rem");
    time.advance(1.0);
    EXPECT_EQ(passed, (std::vector<std::string>{"re", "rem"}));
}

TEST(Debouncer, FlushPassesTheWaitingValueOnceAndAtOnce) {
    VirtualTime time;
    std::vector<std::string> passed;
    Debouncer<std::string> debounce(time, 0.3, [&](const std::string& v) { passed.push_back(v); });

    debounce.flush();
    EXPECT_TRUE(passed.empty()) << "nothing waits";
    debounce.push("buy milk");
    // 0.4 s outlasts the interval, so the first text passes by itself; the second is flushed 0.1 s
    // into its wait.
    time.advance(0.4);
    debounce.push("buy milk and tea");
    time.advance(0.1);
    debounce.flush();
    EXPECT_EQ(passed, (std::vector<std::string>{"buy milk", "buy milk and tea"}));
    debounce.flush();
    time.advance(1.0);
    EXPECT_EQ(passed.size(), 2u) << "the flushed value is not passed again when its interval ends";
}

TEST(Debouncer, DroppedWithItsOwner) {
    VirtualTime time;
    int calls = 0;
    {
        Debouncer<int> debounce(time, 0.3, [&](const int&) { ++calls; });
        debounce.push(1);
    }
    time.advance(1.0);
    EXPECT_EQ(calls, 0);
}

TEST(AppEvents, BroadcastsByNameToEveryObserver) {
    AppEvents center;
    std::vector<std::string> calls;
    auto a = center.addObserver("hotkeyChanged", [&] { calls.push_back("a"); });
    auto b = center.addObserver("hotkeyChanged", [&] { calls.push_back("b"); });
    auto c = center.addObserver("flowHotkeyChanged", [&] { calls.push_back("c"); });
    center.post("hotkeyChanged");
    center.post("nobodyListens");
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));

    b.cancel();
    center.post("hotkeyChanged");
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(AppEvents, ObserversMayRemoveThemselvesWhilePosting) {
    AppEvents center;
    int calls = 0;
    Subscription self;
    // The handle is declared first because the lambda captures it by reference and cancels the
    // very subscription that is running it.
    self = center.addObserver("x", [&] {
        ++calls;
        self.cancel();
    });
    center.post("x");
    center.post("x");
    EXPECT_EQ(calls, 1);
}

TEST(VirtualTime, RunsJobsInDueOrderAndShowsTheirTime) {
    VirtualTime time;
    const Instant start = time.now();
    std::vector<std::pair<int, Duration>> ran;
    // The id is captured by value since the parameter is gone by the time the job runs.
    auto record = [&](int id) { return [&, id] { ran.emplace_back(id, time.now() - start); }; };
    time.postAfter(0.5, record(1));
    time.post(record(2));
    time.postAfter(0.1, record(3));
    time.post(record(4));
    time.runUntilIdle();
    EXPECT_EQ(ran.size(), 2u) << "only what is due now";
    // One large step still runs each job at its own due time: job 3 sees 100 ms and job 1 sees 500
    // ms, not the final 1000.
    time.advance(1.0);
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[0].first, 2);
    EXPECT_EQ(ran[1].first, 4);
    EXPECT_EQ(ran[2], std::make_pair(3, Duration(100)));
    EXPECT_EQ(ran[3], std::make_pair(1, Duration(500)));
    EXPECT_EQ(time.now() - start, Duration(1000));
}

TEST(VirtualTime, RepeatingTimerTicksUntilItsHandleGoes) {
    VirtualTime time;
    int ticks = 0;
    {
        TimerHandle timer = time.scheduleRepeating(0.5, [&] { ++ticks; });
        // Ticks fall at 0.5, 1.0, 1.5 and 2.0 s; the one due exactly at the end of the step is
        // included.
        time.advance(2.0);
        EXPECT_EQ(ticks, 4);
    }
    time.advance(2.0);
    EXPECT_EQ(ticks, 4);

    TimerHandle selfCancelling;
    // The count enters at 4, so the second tick, at 0.2 s, makes it 6 and cancels the timer from
    // inside its own callback.
    selfCancelling = time.scheduleRepeating(0.1, [&] {
        if (++ticks == 6) selfCancelling.cancel();
    });
    time.advance(1.0);
    EXPECT_EQ(ticks, 6);
}

} // namespace
} // namespace jotwing
