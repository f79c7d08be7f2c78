#pragma once

// One headless sway and the real application in it for all the tests of a file (a gtest fixture):
// made once, checked before every test, printed when a test fails, the capture window closed
// after each test. A file's fixture derives from this and calls `startSession` from its
// SetUpTestSuite.

#include "support/harness/sway_jotwing.h"
#include "support/harness/sway_session.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace jotwing::test {

class SwayJotwingSuite : public ::testing::Test {
protected:
    static void startSession(const SwaySession::Options& options, const SwaySession::Environment& environment) {
        if (!SwaySession::available()) return;
        sway = new SwaySession(options);
        if (sway->started()) app = new SwayJotwing(*sway, environment);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        delete sway;
        sway = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(SwaySession::available()) << "missing: " << SwaySession::missingTools();
        ASSERT_TRUE(sway->started()) << sway->error();
        ASSERT_TRUE(app->ready()) << app->problem();
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "windows:\n" << sway->describeWindows() << "application output:\n" << output();
        // Leave the capture window closed for the next test.
        if (sway->focusedWindowAppId() == SwayJotwing::appId) {
            app->press("Escape");
            sway->waitForNoWindow(SwayJotwing::appId);
        }
    }
    // What a failure prints of the application's output.
    virtual std::string output() { return app->process().transcript(); }

    static inline SwaySession* sway = nullptr;
    static inline SwayJotwing* app = nullptr;
};

} // namespace jotwing::test
