// Modules that are not the task lists module this build makes, for the loader to refuse: one of
// another version (JOTWING_FOREIGN_VERSION), and one without the entry point.
#include "backends/desktop/eds_module.h"

#ifdef JOTWING_FOREIGN_VERSION
extern "C" __attribute__((visibility("default"))) const jotwing::EdsModuleTable* jotwing_eds_module_v1() {
    static const jotwing::EdsModuleTable table{JOTWING_FOREIGN_VERSION, sizeof(jotwing::EdsModuleTable), "0.0.0+0",
                                               nullptr};
    return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int jotwing_some_other_module() { return 1; }
#endif
