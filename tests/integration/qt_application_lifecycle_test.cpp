/*
 * Drives QtApplicationLifecycle through a real Qt event loop: runLoop posts a trigger as the
 * loop's first job, and a raised signal, terminate() or restart() then has to make exec() return.
 * A quit hook stands between the request and the exit and is handed a done callback, which the
 * cases call later, at once, never, or after the lifecycle is destroyed. The QCoreApplication is
 * shared, while the log and lifecycle are fresh for each run of the loop, so log lines can be
 * compared exactly.
 */
#include "support/fakes/captured_log.h"
#include "ui/qt_application_lifecycle.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace jotwing {
namespace {

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so these are static
// too. Repeated SetUp calls get the same instance.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "qt_application_lifecycle_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop with `start` as its first job; the loop's exit code.
int runLoop(const std::function<void()>& start) {
    // The zero timer fires only once exec() is running, so a quit asked for by `start` meets a
    // live loop.
    QTimer::singleShot(0, start);
    return QCoreApplication::exec();
}

class QtApplicationLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(QtApplicationLifecycleTest, EachQuitSignalRunsTheQuitHookFirst) {
    struct Case {
        int number;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        test::CapturedLog log;
        QtApplicationLifecycle lifecycle(log);
        // This has to succeed before std::raise: with the default handling, each of these signals
        // would end the test process.
        ASSERT_TRUE(lifecycle.installSignalHandlers());
        int hookRuns = 0;
        // The hook finishes its work later, on the event loop, as a save in progress would.
        lifecycle.setQuitHook([&](std::function<void()> done) {
            ++hookRuns;
            // `done` is copied because this lambda runs after the hook has returned.
            QTimer::singleShot(0, [&log, done] {
                log.info("saved");
                done();
            });
        });
        EXPECT_EQ(runLoop([&] { std::raise(c.number); }), 0) << c.name;
        EXPECT_EQ(hookRuns, 1) << c.name;
        // The order matters: the signal is logged before the hook's work, and "saved" shows the
        // loop waited for that work.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{std::string("🛑 Received ") + c.name +
                                                             " - finishing work in progress before quitting",
                                                         "saved"}));
        EXPECT_FALSE(lifecycle.restartRequested());
    }
}

TEST_F(QtApplicationLifecycleTest, AHookThatNeverFinishesIsCutShort) {
    test::CapturedLog log;
    QtApplicationLifecycle lifecycle(log, 0.05);
    ASSERT_TRUE(lifecycle.installSignalHandlers());
    // The callback is dropped, so only the 0.05 second limit can end the loop.
    lifecycle.setQuitHook([](std::function<void()>) {});
    EXPECT_EQ(runLoop([] { std::raise(SIGTERM); }), 0);
    EXPECT_EQ(log.lines().back(), "⚠️ Work in progress did not finish within 0.05 seconds - quitting anyway");
    EXPECT_EQ(log.entries().back().level, LogLevel::warning);
}

TEST_F(QtApplicationLifecycleTest, ASecondSignalQuitsAtOnce) {
    test::CapturedLog log;
    // With a limit of 600 seconds, a prompt exit can only come from the second signal.
    QtApplicationLifecycle lifecycle(log, 600);
    ASSERT_TRUE(lifecycle.installSignalHandlers());
    lifecycle.setQuitHook([](std::function<void()>) {});
    EXPECT_EQ(runLoop([] {
                  std::raise(SIGINT);
                  QTimer::singleShot(0, [] { std::raise(SIGINT); });
              }),
              0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"🛑 Received SIGINT - finishing work in progress before quitting",
                                                     "🛑 Received SIGINT again - quitting now"}));
}

TEST_F(QtApplicationLifecycleTest, TerminateAndRestart) {
    {
        test::CapturedLog log;
        QtApplicationLifecycle lifecycle(log);
        // Without a hook the loop ends at once.
        EXPECT_EQ(runLoop([&] { lifecycle.terminate(); }), 0);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"🛑 Quitting - finishing work in progress first"}));
        EXPECT_FALSE(lifecycle.restartRequested());
    }
    {
        test::CapturedLog log;
        QtApplicationLifecycle lifecycle(log);
        bool hookRan = false;
        lifecycle.setQuitHook([&](std::function<void()> done) {
            hookRan = true;
            done();
        });
        EXPECT_EQ(runLoop([&] {
                      lifecycle.restart();
                      lifecycle.terminate(); // already on its way: nothing more
                  }),
                  0);
        EXPECT_TRUE(hookRan);
        EXPECT_TRUE(lifecycle.restartRequested());
        // A single line shows that the later terminate() logged nothing, and the restart request
        // above survived it.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"🔄 Restarting - finishing work in progress first"}));
    }
}

TEST_F(QtApplicationLifecycleTest, DoneAfterTheLifecycleIsGoneDoesNothing) {
    std::function<void()> kept;
    {
        test::CapturedLog log;
        // The short limit ends the loop while `kept` still holds the uncalled callback.
        QtApplicationLifecycle lifecycle(log, 0.01);
        lifecycle.setQuitHook([&](std::function<void()> done) { kept = std::move(done); });
        runLoop([&] { lifecycle.terminate(); });
    }
    ASSERT_TRUE(kept);
    kept();
    // Runs whatever the late call may have posted, so that a delayed use of the destroyed
    // lifecycle would happen inside this test.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace jotwing
