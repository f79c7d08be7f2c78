#pragma once

#include <cstddef>

namespace jotwing {

// How a list view gets from the rows it shows to new ones, so that it keeps its place (scroll
// position, selection) where it can: one run of rows inserted or removed, the same rows
// (perhaps with new content), or anything else, which is shown afresh.
struct RowChange {
    enum class Kind { same, insert, remove, reset };
    Kind kind = Kind::same;
    std::size_t first = 0; // insert: the first new row; remove: the first old row gone
    std::size_t count = 0; // rows inserted or removed
    bool operator==(const RowChange&) const = default;
};

// `same(i, j)`: whether old row i and new row j show the same record.
template <typename Same>
RowChange rowChange(std::size_t oldCount, std::size_t newCount, Same same) {
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && same(prefix, prefix)) ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           same(oldCount - 1 - suffix, newCount - 1 - suffix))
        ++suffix;
    if (prefix == oldCount && prefix == newCount) return {RowChange::Kind::same, 0, 0};
    if (prefix + suffix == oldCount) return {RowChange::Kind::insert, prefix, newCount - oldCount};
    if (prefix + suffix == newCount) return {RowChange::Kind::remove, prefix, oldCount - newCount};
    return {RowChange::Kind::reset, 0, 0};
}

} // namespace jotwing
