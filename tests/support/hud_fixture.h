#pragma once

#include "hud/hud_window_controller.h"
#include "support/capture_fixture.h"
#include "support/fake_panel.h"

#include <memory>
#include <optional>

namespace jotwing::test {

// The capture window controller on fakes: a main screen whose visible frame is 1440 × 875 at the
// origin (unless the test gives another, or none), fake panels, a working microphone, and a
// speech model unless `speechModel` is false.
struct HudFixture {
    static ScreenFrames defaultScreen() { return {Rect{0, 0, 1440, 900}, Rect{0, 0, 1440, 875}}; }

    explicit HudFixture(std::optional<ScreenFrames> screen = defaultScreen(), bool speechModel = true)
        : fx({}, false), panels(fx.f.time) {
        if (!speechModel) fx.recognizers.offerNone();
        screens.main = screen;
        controller = std::make_unique<HUDWindowController>(HUDWindowServices{fx.services(), screens, panels, microphone});
        fx.f.time.runUntilIdle();
    }

    CaptureEngine& engine() { return controller->captureEngine(); }
    HUDView& view() { return *controller->view(); }
    FakePanel& panel() { return *panels.last; }
    FakeSpeechRecognizer& recognizer() { return *fx.recognizers.recognizer; }
    VirtualTime& time() { return fx.f.time; }
    // Captured notes, not counting the daily-log records.
    std::size_t notesSaved() {
        std::size_t count = 0;
        for (const auto& note : engine().notesEngine().fetchAllNotes().notes)
            if (!note.tags) ++count;
        return count;
    }
    std::size_t remindersSaved() const { return fx.reminders->reminders.size(); }

    // Shows the window and lets the appear steps run: focus in the field, recording on.
    void showAndSettle() {
        controller->show();
        time().advance(0.2);
    }
    // What the user types lands in the transcript, as the text field's binding writes it.
    void type(const std::string& text) { engine().transcript = text; }

    CaptureFixture fx;
    FakeMicrophonePermission microphone;
    FakeScreens screens;
    FakePanelFactory<HUDView> panels;
    std::unique_ptr<HUDWindowController> controller;
};

} // namespace jotwing::test
