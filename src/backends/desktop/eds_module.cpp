/*
 * Finds the task lists module on disk, loads it and hands out its function table. A table is
 * accepted only if its version, size and build text match this program's, since both sides share
 * C++ types across the boundary. Each path is tried once per process, and the outcome, good or
 * bad, is remembered.
 */
#include "backends/desktop/eds_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

struct Loaded {
    const EdsModuleTable* table = nullptr;
    std::string error;
};

Loaded open(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {nullptr, "no such file"};
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return {nullptr, why ? why : "dlopen failed"};
    }
    ::dlerror();
    void* symbol = ::dlsym(handle, EdsModule::entryPoint);
    if (const char* why = ::dlerror(); why || !symbol) {
        ::dlclose(handle);
        return {nullptr, std::string(why ? why : "no entry point ") + " (not a Jotwing task lists module)"};
    }
    const auto* table = reinterpret_cast<decltype(&jotwing_eds_module_v1)>(symbol)();
    if (!table || table->version != EdsModule::version || table->size != sizeof(EdsModuleTable) ||
        !table->build || std::string_view(table->build) != EdsModule::build || !table->makeTaskLists) {
        // Copied before the module is closed, because the table and its text live in the module's
        // memory.
        const std::string found = table && table->build ? table->build : "unknown";
        ::dlclose(handle);
        return {nullptr, "it is of another version (" + found + ", this program is " + EdsModule::build + ")"};
    }
    // Never closed: the task lists it makes run its code until the process ends.
    return {table, {}};
}

} // namespace

fs::path EdsModule::defaultLocation() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) program = "/proc/self/exe";
    const fs::path folder = program.parent_path();
    if (const fs::path beside = folder / fileName; fs::is_regular_file(beside, ec)) return beside;
    return (folder / JOTWING_EDS_MODULE_FROM_COMMAND).lexically_normal();
}

// The lock is held while opening, so concurrent callers cannot load one path twice. A failure is
// cached too: a module installed later is not seen until restart. On success `error` is emptied.
const EdsModuleTable* EdsModule::load(const fs::path& path, std::string& error) {
    static std::mutex mutex;
    static std::map<fs::path, Loaded> loaded;
    std::lock_guard lock(mutex);
    auto it = loaded.find(path);
    if (it == loaded.end()) it = loaded.emplace(path, open(path)).first;
    error = it->second.error;
    return it->second.table;
}

} // namespace jotwing
