/*
 * Runs a Python helper process and talks to it in lines of text: one command line goes out, answer
 * lines come back. The constructor builds the helper's arguments from the options and waits for
 * its "ready" line; a failure up to there is kept in error_, which started() reads. After that the
 * menu, click, activate and colour scheme calls all go through command(), which sends a line and
 * collects what is printed up to the answer. Check started() before the other calls, since they
 * use the helper without testing it.
 */
#include "support/harness/session_services.h"

#include <cstdlib>
#include <sstream>

namespace jotwing::test {

namespace {

std::string scriptPath() {
    const char* source = std::getenv("JOTWING_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/support/harness/session_services.py";
}

// std::getline yields no field after a final tab, so the empty last one is added by hand. An entry
// line with seven tabs and nothing after the last thus still gives the eight fields that openMenu
// requires.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

} // namespace

bool SessionServices::available() {
    return std::system("/usr/bin/python3 -c 'import dbus, dbus.mainloop.glib, gi' >/dev/null 2>&1") == 0;
}

SessionServices::SessionServices(Options options) {
    ChildProcess::Options run;
    // Debian's interpreter, which has python3-dbus and python3-gi (not whatever python3 comes first on PATH).
    run.argv = {"/usr/bin/python3", "-u", scriptPath()};
    if (options.tray) run.argv.emplace_back("--tray");
    if (options.colorScheme) {
        run.argv.emplace_back("--color-scheme");
        run.argv.push_back(*options.colorScheme);
    }
    process_ = std::make_unique<ChildProcess>(std::move(run));
    if (!process_->started()) {
        error_ = process_->error();
        return;
    }
    if (!process_->waitForLine([](const std::string& l) { return l == "ready"; }, std::chrono::seconds(20)))
        error_ = "session services did not come up: " + process_->transcript();
}

SessionServices::~SessionServices() = default;

std::optional<std::string> SessionServices::waitForItem(std::chrono::milliseconds timeout) {
    auto line = process_->waitForLine([](const std::string& l) { return l.starts_with("registered "); }, timeout);
    if (!line) return std::nullopt;
    std::istringstream in(line->second);
    std::string word, service;
    in >> word >> service;
    return service;
}

std::optional<std::vector<std::string>> SessionServices::command(const std::string& line, const std::string& last) {
    const std::size_t mark = process_->lines().size();
    if (!process_->writeLine(line)) return std::nullopt;
    auto answer = process_->waitForLine(
        [&](const std::string& l) { return l.starts_with(last) || l.starts_with("error "); }, std::chrono::seconds(20),
        mark);
    if (!answer || answer->second.starts_with("error ")) return std::nullopt;
    const auto& all = process_->lines();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark),
                                    all.begin() + static_cast<std::ptrdiff_t>(answer->first) + 1);
}

std::optional<std::vector<SessionServices::MenuEntry>> SessionServices::openMenu() {
    auto lines = command("open", "end");
    if (!lines) return std::nullopt;
    std::vector<MenuEntry> entries;
    for (const auto& line : *lines) {
        if (!line.starts_with("entry\t")) continue;
        const auto f = splitTabs(line);
        if (f.size() < 8) continue;
        MenuEntry e;
        e.depth = std::atoi(f[1].c_str());
        e.id = std::atoi(f[2].c_str());
        e.type = f[3];
        e.enabled = f[4] == "true";
        e.label = f[5];
        e.shortcut = f[6];
        e.childrenDisplay = f[7];
        entries.push_back(std::move(e));
    }
    return entries;
}

bool SessionServices::click(int id) { return command("click " + std::to_string(id), "clicked").has_value(); }

bool SessionServices::activate() { return command("activate", "activated").has_value(); }

bool SessionServices::setColorScheme(const std::string& scheme) {
    return command("scheme " + scheme, "scheme ").has_value();
}

} // namespace jotwing::test
