/*
 * Wires fakes into the real notes, screenshot and analytics objects, then hands them all to a
 * capture engine through one bundle of services. With `makeEngine` false, `engine` stays empty and
 * the test builds one from `services()`.
 */
#include "support/capture_fixture.h"

#include <fstream>

namespace jotwing::test {

CaptureFixture::CaptureFixture(const RunnerMaker& notesRunner, bool makeEngine)
    : appleNotes(notesRunner ? notesRunner(f.files) : scripts, alerts, f.time, f.calendar, f.time, f.log),
      screenshots(f.files, processes, f.time, f.log),
      analytics(AnalyticsConfig{"test-token", "analytics.invalid", "https"}, f.preferences, http, f.time, f.bundle,
                SystemInfo{"Linux", "test"}) {
    // `services()` can be called here because the members it passes on have been constructed by
    // now.
    if (makeEngine) engine = CaptureEngine::create(services());
    screenshotToolWorks(true);
}

CaptureServices CaptureFixture::services() {
    return CaptureServices{
        f.time, f.time, f.log, f.calendar, f.files, f.preferences, alerts, workspace, audioEngines, recognizers,
        speechAuthorization, [this] { return std::make_unique<FakeReminderStore>(reminders); }, appleNotes,
        screenshots, analytics};
}

void CaptureFixture::screenshotToolWorks(bool works) {
    // Drops an outcome left by an earlier call, so that a test can switch between working and
    // failing.
    processes.results.clear();
    if (!works) {
        processes.results.push_back(ProcessResult{false, "No such file or directory", 0});
        return;
    }
    processes.onRun = [](const std::string&, const std::vector<std::string>& arguments) {
        // The last argument is taken as the output path. Only the eight signature bytes of a PNG
        // are written, with no image data.
        std::ofstream(arguments.back(), std::ios::binary) << "\x89PNG\r\n\x1a\n";
    };
}

std::vector<std::string> CaptureFixture::analyticsBodies() const {
    std::vector<std::string> bodies;
    for (const auto& r : http.requests()) bodies.push_back(r.body);
    return bodies;
}

} // namespace jotwing::test
