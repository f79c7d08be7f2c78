#include "windows/row_change.h"

#include <gtest/gtest.h>

#include <string>

namespace jotwing {
namespace {

RowChange between(const std::string& before, const std::string& after) {
    return rowChange(before.size(), after.size(), [&](std::size_t i, std::size_t j) { return before[i] == after[j]; });
}

TEST(RowChange, OneRunOfRowsInsertedOrRemovedKeepsTheRest) {
    using K = RowChange::Kind;
    struct Case {
        const char* before;
        const char* after;
        RowChange change;
    } cases[] = {
        {"", "", {K::same, 0, 0}},
        {"abc", "abc", {K::same, 0, 0}},
        {"", "abc", {K::insert, 0, 3}},
        {"abc", "", {K::remove, 0, 3}},
        {"abc", "abcdef", {K::insert, 3, 3}},  // the rest of a store after its newest notes
        {"abcd", "acd", {K::remove, 1, 1}},    // one deleted
        {"abcd", "abc", {K::remove, 3, 1}},    // the oldest deleted
        {"bcd", "abcd", {K::insert, 0, 1}},    // a new one on top
        {"aaaa", "aaa", {K::remove, 3, 1}},    // equal neighbours: still one row less
        {"abcd", "bd", {K::reset, 0, 0}},      // two runs
        {"abcd", "abxd", {K::reset, 0, 0}},    // replaced
        {"abcdef", "ace", {K::reset, 0, 0}},   // a search that narrows
    };
    for (const auto& c : cases) EXPECT_EQ(between(c.before, c.after), c.change) << c.before << " -> " << c.after;
}

} // namespace
} // namespace jotwing
