#pragma once

#include <string>
#include <vector>

namespace jotwing {

// `jotwing capture …`: `arguments` are those after "capture". Gives the exit status.
int runCaptureCommand(const std::vector<std::string>& arguments, int argc, char** argv);

} // namespace jotwing
