#pragma once

#include "flow/flow_mode_controller.h"
#include "flow/flow_mode_indicator_controller.h"
#include "support/fake_accessibility_api.h"
#include "support/fake_alerts.h"
#include "support/fake_audio_engine.h"
#include "support/fake_foundation.h"
#include "support/fake_keyboard_events.h"
#include "support/fake_panel.h"
#include "support/fake_speech_recognizer.h"

#include <memory>
#include <optional>
#include <string>

namespace jotwing::test {

// A Flow Mode controller on fakes with its indicator on a fake panel: the main screen is 1440 ×
// 900 with a 1440 × 875 visible frame at the origin (unless the test gives another, or none), and
// a text field holds the focus with its caret point at (300, 400).
struct FlowIndicatorFixture {
    static ScreenFrames defaultScreen() { return {Rect{0, 0, 1440, 900}, Rect{0, 0, 1440, 875}}; }

    explicit FlowIndicatorFixture(std::optional<ScreenFrames> screen = defaultScreen()) : panels(f.time) {
        screens.main = screen;
        api.trusted = true;
        api.setProbe(AXError::success);
        field->set(AXAttribute::role, std::string("AXTextField"));
        caretAt(300, 400);
        api.focus(field);
        controller = FlowModeController::create(FlowModeServices{f.time, f.log, audio, recognizers, authorization, api,
                                                                 keys, f.worker, workspace, f.bundle.identifier});
        indicator = FlowModeIndicatorController::create(controller, FlowModeIndicatorServices{f.time, f.log, screens, panels});
        f.log.clear();
    }

    // The caret box's top centre lands at (x, y + 10); the caret point is then (x, y).
    void caretAt(double x, double y) {
        field->set(AXAttribute::selectedTextRange, AXRange{0, 0});
        field->boundsForRange[{0, 0}] = AXCopyResult{AXError::success, AXRect{x - 1, y + 10, 2, 16}};
    }
    void focusButton() {
        auto button = api.element("button");
        button->set(AXAttribute::role, std::string("AXButton"));
        api.focus(button);
    }
    // A result from the recogniser, carried through the main queue.
    void hear(const std::string& text) {
        recognizers.recognizer->partial(text);
        f.time.runUntilIdle();
    }

    FakePanel& panel() { return *panels.last; }
    FlowModeIndicatorView& view() { return *indicator->view(); }

    FakeFoundation f;
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    FakeSpeechAuthorization authorization;
    FakeAccessibilityAPI api;
    FakeKeyboardEvents keys;
    FakeWorkspace workspace;
    FakeScreens screens;
    FakePanelFactory<FlowModeIndicatorView> panels;
    std::shared_ptr<FakeElement> field = api.element("field");
    std::shared_ptr<FlowModeController> controller;
    std::shared_ptr<FlowModeIndicatorController> indicator;
};

} // namespace jotwing::test
