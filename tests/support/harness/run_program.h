#pragma once

#include <string>
#include <vector>

namespace jotwing::test {

// Runs a program (found on PATH) with the test's environment, its output discarded, and waits
// for it; at most `timeoutSeconds` of real time, after which it is killed. Its exit status, or
// -1 when it could not run, was killed or ended by a signal.
int runProgram(const std::vector<std::string>& argv, int timeoutSeconds = 30);

} // namespace jotwing::test
