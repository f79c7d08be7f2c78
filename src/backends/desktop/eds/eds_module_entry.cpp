// The entry point of the module jotwing-eds.so, which `EdsModule` loads: the only symbol the module
// exports (cmake/Backends.cmake gives it a version script).
#include "backends/desktop/eds/eds_client_task_lists.h"
#include "backends/desktop/eds_module.h"

namespace {

std::unique_ptr<jotwing::EdsTaskLists> makeTaskLists(jotwing::MainQueue& mainQueue, jotwing::Log& log,
                                                     std::function<std::string()> zoneId,
                                                     const jotwing::EdsTaskLists::Options& options) {
    return std::make_unique<jotwing::EdsClientTaskLists>(mainQueue, log, std::move(zoneId), options);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const jotwing::EdsModuleTable* jotwing_eds_module_v1() {
    static const jotwing::EdsModuleTable table{jotwing::EdsModule::version, sizeof(jotwing::EdsModuleTable),
                                               jotwing::EdsModule::build, &makeTaskLists};
    return &table;
}
