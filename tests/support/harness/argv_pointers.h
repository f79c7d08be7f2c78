#pragma once

#include <string>
#include <vector>

namespace jotwing::test {

// The null-terminated array of C strings that exec and posix_spawn take, over `strings` (which
// must outlive it).
inline std::vector<char*> argvPointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace jotwing::test
