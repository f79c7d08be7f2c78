/*
 * Checks that parsing a reminder drops the lead-in and the day from its title, keeping the time.
 */
#include "capture/parser_engine.h"
#include "support/fake_foundation.h"

#include <gtest/gtest.h>

TEST(Smoke, Parses) {
    jotwing::test::FakeFoundation f;
    jotwing::ParserEngine parser(f.clock(), f.calendar);
    EXPECT_EQ(parser.parse("remind me to call mom tomorrow at 5 pm").title, "call mom at 5 pm");
}
