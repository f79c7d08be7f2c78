#pragma once

#include "backends/desktop/eds_task_lists.h"
#include "base/log.h"
#include "platform/main_queue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace jotwing {

// What the module `jotwing-eds.so` gives the program: the table its one entry point returns.
// Module and program are built together from the same sources (the table passes C++ objects), so
// a table of another version or of another build is refused.
struct EdsModuleTable {
    std::uint32_t version;
    std::uint32_t size; // sizeof(EdsModuleTable) where the module was built
    const char* build;
    // The process's task lists; `zoneId` gives the user's time zone (an IANA name) at each
    // conversion.
    std::unique_ptr<EdsTaskLists> (*makeTaskLists)(MainQueue& mainQueue, Log& log,
                                                   std::function<std::string()> zoneId,
                                                   const EdsTaskLists::Options& options);
};

// Loads the module that talks to Evolution Data Server (libecal, libedataserver and what they
// pull in: camel, soup, NSS…), with dlopen, the first time a process needs the desktop's task
// lists. A module is loaded once per process and stays loaded: the objects it makes run its code.
class EdsModule {
public:
    static constexpr char entryPoint[] = "jotwing_eds_module_v1";
    static constexpr std::uint32_t version = 1;
    static constexpr char build[] = JOTWING_VERSION "+" JOTWING_BUILD_NUMBER;
    static constexpr char fileName[] = "jotwing-eds.so";

    // Where this program's module is: beside the program (the application's folder, the build
    // tree), else the application's folder as seen from the command (JOTWING_EDS_MODULE_FROM_COMMAND).
    static std::filesystem::path defaultLocation();
    // The module at `path`: its table, or none and why not in `error`. Any thread.
    static const EdsModuleTable* load(const std::filesystem::path& path, std::string& error);
};

} // namespace jotwing

// The module's one entry point.
extern "C" const jotwing::EdsModuleTable* jotwing_eds_module_v1();
