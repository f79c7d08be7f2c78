/*
 * Keeps two hot keys, capture and flow, working by three routes: registration with the hot key
 * service, a global key monitor and local key monitors. The constructor loads the settings,
 * observes the notifications that call for a new set-up and schedules the first one; each set-up
 * removes what the last one installed and builds it again. Presses from all three routes end in
 * the same handler, which drops a repeat within the deduplication interval, so that one press seen
 * by several routes fires the callback once. Shortcuts that another program holds are tried again
 * on a timer.
 */
#include "input/hotkey_monitor.h"

#include "capture/notification_names.h"
#include "input/hotkey_names.h"

#include <string>
#include <utility>

namespace jotwing {

// What differs between the two hot keys, so that loading, registering and firing are written once
// for both. The log texts are beginnings that the code completes: deduplicatedLog ends with an
// open bracket, which handleHotkey closes after the source.
struct HotkeyMonitor::Texts {
    std::string_view keyCodeKey;
    std::string_view modifierKey;
    std::uint16_t defaultKeyCode;
    std::string_view customLog;
    std::string_view defaultLog;
    std::string_view triggeredLog;
    std::string_view deduplicatedLog;
    std::string_view name; // "Capture", "Flow"
};

namespace {

const char* const kLocalMonitor = "Local monitor";

// True when something is stored under the key but the preferences do not accept it. Trying the
// other types tells such a value from a key that is simply absent, which needs no warning.
bool storedButUnusable(const AppPreferences& prefs, Preferences& store, std::string_view key) {
    if (prefs.stored(key)) return false;
    return store.getInt(key) || store.getString(key) || store.getBool(key);
}

} // namespace

const HotkeyMonitor::Texts HotkeyMonitor::captureTexts_{
    PreferenceKey::hotkeyKeyCode,
    PreferenceKey::hotkeyModifierFlags,
    7, // X
    "✨ Loaded custom hotkey: keyCode=",
    "✨ Using default hotkey: Alt+X",
    "🔥 Capture hotkey triggered via ",
    "⏭️ Capture hotkey (",
    "Capture",
};

const HotkeyMonitor::Texts HotkeyMonitor::flowTexts_{
    PreferenceKey::flowHotkeyKeyCode,
    PreferenceKey::flowHotkeyModifierFlags,
    3, // F
    "✨ Loaded custom flow hotkey: keyCode=",
    "✨ Using default flow hotkey: Alt+F",
    "🌊 Flow hotkey triggered via ",
    "⏭️ Flow hotkey (",
    "Flow",
};

HotkeyMonitor::HotkeyMonitor(const HotkeyMonitorServices& services)
    : hotKeys_(services.hotKeys),
      monitors_(services.keyEventMonitors),
      accessibility_(services.accessibility),
      preferences_(services.preferences),
      notifications_(services.notifications),
      mainQueue_(services.mainQueue),
      clock_(services.clock),
      log_(services.log) {
    // Loaded at once rather than in the delayed set-up, so that the display strings have their key
    // codes as soon as the object exists.
    loadHotkeySettings();
    loadFlowHotkeySettings();

    // Only the changed hot key is reloaded, but the set-up redoes both, because the flow
    // registration is judged against the capture hotkey's combination.
    observers_.push_back(notifications_.addObserver(NotificationName::hotkeyChanged, [this] {
        log_.info("🔄 Hotkey changed, reloading...");
        loadHotkeySettings();
        setupHotkeys();
    }));
    observers_.push_back(notifications_.addObserver(NotificationName::flowHotkeyChanged, [this] {
        log_.info("🔄 Flow hotkey changed, reloading...");
        loadFlowHotkeySettings();
        setupHotkeys();
    }));
    observers_.push_back(notifications_.addObserver(NotificationName::accessibilityPermissionChanged, [this] {
        log_.info("🔄 Permissions changed, re-registering hotkey...");
        setupHotkeys();
    }));

    // Until this runs no route is in place, unless one of the notifications above brings the
    // set-up forward. A second run is no problem, as it starts by removing what the first
    // installed.
    mainQueue_.postAfter(0.5, lifetime_.guard([this] { setupHotkeys(); }));
}

HotkeyMonitor::~HotkeyMonitor() {
    // The lifetime ends first, so that callbacks still queued or held elsewhere find it over while
    // the rest is taken down. The hot key service and the monitors are still called below and must
    // outlive this object.
    lifetime_.end();
    takenRetry_ = {};
    unregisterCaptureHotkey();
    unregisterFlowHotkey();
    removeGlobalMonitor();
    removeLocalMonitors();
    observers_.clear();
}

// ---- settings

void HotkeyMonitor::loadHotkeySettings() { loadSettings(captureTexts_, currentKeyCode_, currentModifierFlags_); }

void HotkeyMonitor::loadFlowHotkeySettings() { loadSettings(flowTexts_, flowKeyCode_, flowModifierFlags_); }

void HotkeyMonitor::loadSettings(const Texts& texts, std::uint16_t& keyCode, HotKeyModifiers& modifierFlags) {
    for (const std::string_view key : {texts.keyCodeKey, texts.modifierKey}) {
        if (storedButUnusable(preferences_, preferences_.store(), key))
            log_.warning("⚠️ Ignoring the unusable stored value of " + std::string(key) + "; reading it as absent");
    }
    const std::int64_t storedKey = preferences_.readInt(texts.keyCodeKey);
    const std::int64_t storedFlags = preferences_.readInt(texts.modifierKey);
    // A key code of 0 counts as not stored, and modifiers stored without a key are then replaced
    // as well: capture gets key code 7 with Alt. The defaults are also written to the store, since
    // matches and the display strings read the modifiers from there; the next load therefore finds
    // them and logs them as custom.
    if (storedKey != 0) {
        keyCode = static_cast<std::uint16_t>(storedKey);
        modifierFlags = hotKeyModifiers(storedFlags);
        log_.info(std::string(texts.customLog) + std::to_string(storedKey) + ", modifiers=" + std::to_string(storedFlags));
        return;
    }
    preferences_.writeInt(texts.keyCodeKey, texts.defaultKeyCode);
    preferences_.writeInt(texts.modifierKey, StoredModifier::alt);
    keyCode = texts.defaultKeyCode;
    modifierFlags = HotKeyModifiers::alt;
    log_.info(std::string(texts.defaultLog));
}

// ---- set-up

void HotkeyMonitor::setupHotkeys() {
    // Everything goes before anything is registered. A combination still held from the last set-up
    // could come back as taken by this very program, and the refs stored below would overwrite the
    // old ones, which could then no longer be released.
    unregisterCaptureHotkey();
    unregisterFlowHotkey();
    removeGlobalMonitor();
    removeLocalMonitors();

    // Must come before the registrations: registerCaptureHotkey reads this status to decide
    // whether a failure is announced.
    lastKnownPermissionStatus_ = checkAccessibility();

    log_.debug("🎹 Setting up hotkeys:");
    log_.debug("   Capture: keyCode=" + std::to_string(currentKeyCode_) + ", modifiers=" + std::to_string(storedModifiers(currentModifierFlags_)));
    log_.debug("   Flow: keyCode=" + std::to_string(flowKeyCode_) + ", modifiers=" + std::to_string(storedModifiers(flowModifierFlags_)));
    log_.debug(std::string("🔐 Accessibility status: ") + (lastKnownPermissionStatus_ ? "✅ Granted" : "❌ Not granted"));

    registerCaptureHotkey();
    registerFlowHotkey();

    installGlobalMonitor();
    const std::string systemWide(monitors_.systemWideMechanism());
    // A global monitor that could be installed counts as proof that system-wide presses arrive,
    // and it overrules a negative accessibility check.
    if (globalMonitor_) {
        log_.info("✅ Global event monitors installed (" + systemWide + " working)");
        if (!lastKnownPermissionStatus_) {
            log_.info("🎉 Hotkeys actually work from any app despite the accessibility bus being off!");
            lastKnownPermissionStatus_ = true;
            // This notification leads back into setupHotkeys through the observer in the
            // constructor. The condition ends the cycle: it is posted from the queue after this
            // run has set previousPermissionStatus_ to true, so the second run does not post it
            // again.
            if (!previousPermissionStatus_) postLater(NotificationName::accessibilityPermissionChanged);
        }
    } else {
        log_.warning("⚠️ Global event monitors returned nil (" + systemWide + " not working)");
    }

    installLocalMonitor();
    installFlowLocalMonitor();
    previousPermissionStatus_ = lastKnownPermissionStatus_;
    watchTakenHotkeys();
}

// The one press handler serves both hot keys but is removed here, so this is meant to go together
// with unregisterFlowHotkey. The next successful registration of either hot key installs it again.
void HotkeyMonitor::unregisterCaptureHotkey() {
    if (hotkeyRef_) {
        hotKeys_.unregisterHotKey(*hotkeyRef_);
        hotkeyRef_.reset();
        log_.debug("🗑️ Unregistered capture hotkey (" + std::string(hotKeys_.mechanism()) + ")");
    }
    if (eventHandlerRef_) {
        hotKeys_.removeHandler(*eventHandlerRef_);
        eventHandlerRef_.reset();
    }
}

void HotkeyMonitor::unregisterFlowHotkey() {
    if (!flowHotkeyRef_) return;
    hotKeys_.unregisterHotKey(*flowHotkeyRef_);
    flowHotkeyRef_.reset();
    log_.debug("🗑️ Unregistered flow hotkey (" + std::string(hotKeys_.mechanism()) + ")");
}

void HotkeyMonitor::removeGlobalMonitor() {
    if (!globalMonitor_) return;
    monitors_.removeMonitor(*globalMonitor_);
    globalMonitor_.reset();
}

void HotkeyMonitor::removeLocalMonitors() {
    if (localMonitor_) {
        monitors_.removeMonitor(*localMonitor_);
        localMonitor_.reset();
    }
    if (flowLocalMonitor_) {
        monitors_.removeMonitor(*flowLocalMonitor_);
        flowLocalMonitor_.reset();
    }
}

// A taken shortcut is announced in every case, other errors only while accessibility is off. The
// global monitor is not installed yet at this point, so the status is still the plain result of
// checkAccessibility.
void HotkeyMonitor::registerCaptureHotkey() {
    const HotKeyError error = registerHotkey(captureTexts_, currentKeyCode_, currentModifierFlags_, captureHotkeyNumber,
                                     hotkeyRef_, captureTaken_, true);
    // A shortcut another program holds is the user's to solve, whatever accessibility says.
    if (error == HotKeyError::taken || (error != HotKeyError::none && !lastKnownPermissionStatus_))
        postLater(NotificationName::hotkeyRegistrationFailed);
}

// The returned error is not used: only a shortcut held by another program is announced, and a
// clash with the capture hotkey leaves flowTaken_ false.
void HotkeyMonitor::registerFlowHotkey() {
    registerHotkey(flowTexts_, flowKeyCode_, flowModifierFlags_, flowHotkeyNumber, flowHotkeyRef_, flowTaken_, true);
    if (flowTaken_) postLater(NotificationName::hotkeyRegistrationFailed);
}

// Shared by the set-up and the quiet retry. `ref` is written only on success, so the caller must
// have released the old one; `taken` is written on each call, which is how a successful retry ends
// the retrying.
HotKeyError HotkeyMonitor::registerHotkey(const Texts& texts, std::uint16_t keyCode, HotKeyModifiers modifiers,
                                  std::uint32_t number, std::optional<HotKeyRef>& ref, bool& taken, bool logFailure) {
    const std::string mechanism(hotKeys_.mechanism());
    const std::string name(texts.name);
    const auto result = hotKeys_.registerHotKey(keyCode, modifiers, {number});
    // The flow hotkey on the capture hotkey's shortcut (stored from outside) is held by Jotwing.
    const bool ours = number == flowHotkeyNumber && keyCode == currentKeyCode_ && modifiers == currentModifierFlags_;
    // With both hot keys on Alt+X the flow registration is refused as taken, but `ours` is true,
    // so `taken` stays false: retrying could not help while capture holds the shortcut.
    taken = result.error == HotKeyError::taken && !ours;
    if (result.error == HotKeyError::none && result.ref) {
        ref = result.ref;
        log_.info("✅ " + name + " hotkey registered successfully (" + mechanism + ")");
        // Called after each success, but the handler is installed only if there is none yet.
        installHotKeyHandler();
        return HotKeyError::none;
    }
    // Retries stop here, so a shortcut that stays taken does not fill the log at every interval.
    if (!logFailure) return result.error;
    const std::string shortcut = shortcutText(keyCode, storedModifiers(modifiers));
    log_.warning("⚠️ " + name + " hotkey registration returned error: " + std::string(hotKeyErrorName(result.error)) + " (" +
              mechanism + ")");
    if (ours)
        log_.warning("   " + shortcut + " is the capture hotkey's shortcut too.");
    else if (result.error == HotKeyError::taken)
        log_.warning("   " + shortcut + " is taken by another program: choose another shortcut in the settings.");
    else if (result.error == HotKeyError::noSuchKey)
        log_.warning("   The keyboard layout has no key for " + shortcut + ".");
    else
        log_.warning("   The display refused " + shortcut + ".");
    return result.error;
}

void HotkeyMonitor::watchTakenHotkeys() {
    if (!captureTaken_ && !flowTaken_) {
        takenRetry_ = {};
        return;
    }
    // A timer that is already running is kept, so that repeated set-ups do not push the next try
    // back.
    if (takenRetry_.active()) return;
    takenRetry_ = mainQueue_.scheduleRepeating(takenRetryInterval, lifetime_.guard([this] { retryTakenHotkeys(); }));
}

// Another program may let a shortcut go at any time: it is taken again quietly as soon as it is free.
void HotkeyMonitor::retryTakenHotkeys() {
    // Success sets the ref and clears the flag through the reference parameters. A retry that
    // fails for another reason than `taken` clears the flag too, and so ends the retries for that
    // hot key.
    if (captureTaken_ && !hotkeyRef_)
        registerHotkey(captureTexts_, currentKeyCode_, currentModifierFlags_, captureHotkeyNumber, hotkeyRef_,
                       captureTaken_, false);
    if (flowTaken_ && !flowHotkeyRef_)
        registerHotkey(flowTexts_, flowKeyCode_, flowModifierFlags_, flowHotkeyNumber, flowHotkeyRef_, flowTaken_,
                       false);
    // The task ends itself once neither shortcut is waiting; the next set-up starts it again if
    // needed.
    if (!captureTaken_ && !flowTaken_) takenRetry_ = {};
}

std::vector<HotkeyMonitor::Taken> HotkeyMonitor::takenHotkeys() const {
    std::vector<Taken> taken;
    if (captureTaken_) taken.push_back({hotkeyDisplayString(), false});
    if (flowTaken_) taken.push_back({flowHotkeyDisplayString(), true});
    return taken;
}

void HotkeyMonitor::installHotKeyHandler() {
    if (eventHandlerRef_) return;
    // The service may call from anywhere its platform does: only the firing is moved to the main queue.
    const auto result = hotKeys_.installHandler([this, alive = lifetime_.watch()](HotKeyID id) {
        // Checked before a member is touched: the posts below already use mainQueue_ and lifetime_
        // of this object.
        if (alive.expired()) return;
        if (id.number == captureHotkeyNumber)
            mainQueue_.post(lifetime_.guard([this] { handleCaptureHotkey(hotKeys_.mechanism()); }));
        else if (id.number == flowHotkeyNumber)
            mainQueue_.post(lifetime_.guard([this] { handleFlowHotkey(hotKeys_.mechanism()); }));
    });
    if (result.error == HotKeyError::none && result.ref) {
        eventHandlerRef_ = result.ref;
        log_.debug("✅ Event handler installed (" + std::string(hotKeys_.mechanism()) + ")");
    } else {
        log_.error("❌ Failed to install event handler: " + std::string(hotKeyErrorName(result.error)));
    }
}

void HotkeyMonitor::installGlobalMonitor() {
    // Capture is tested first, so a combination shared by both hot keys fires capture alone.
    globalMonitor_ = monitors_.addGlobalMonitor(lifetime_.guard([this](const KeyEvent& event) {
        if (matches(event, currentKeyCode_, PreferenceKey::hotkeyModifierFlags))
            handleCaptureHotkey(monitors_.systemWideMechanism());
        else if (matches(event, flowKeyCode_, PreferenceKey::flowHotkeyModifierFlags))
            handleFlowHotkey(monitors_.systemWideMechanism());
    }));
}

void HotkeyMonitor::installLocalMonitor() {
    const Lifetime::Watch alive = lifetime_.watch();
    // The callback owes an answer in every case, so it checks the watch itself: true for an event
    // it leaves alone, also once the lifetime has ended, and false only for a press it handled.
    localMonitor_ = monitors_.addLocalMonitor([this, alive](const KeyEvent& event) {
        if (alive.expired() || !matches(event, currentKeyCode_, PreferenceKey::hotkeyModifierFlags)) return true;
        handleCaptureHotkey(kLocalMonitor);
        return false;
    });
}

void HotkeyMonitor::installFlowLocalMonitor() {
    const Lifetime::Watch alive = lifetime_.watch();
    flowLocalMonitor_ = monitors_.addLocalMonitor([this, alive](const KeyEvent& event) {
        if (alive.expired() || !matches(event, flowKeyCode_, PreferenceKey::flowHotkeyModifierFlags)) return true;
        // The same shortcut on both: the capture hotkey's, whichever monitor is asked first.
        if (matches(event, currentKeyCode_, PreferenceKey::hotkeyModifierFlags)) return true;
        handleFlowHotkey(kLocalMonitor);
        return false;
    });
}

// Exact on both parts; the modifiers are read afresh, caps lock and other bits are masked off.
bool HotkeyMonitor::matches(const KeyEvent& event, std::uint16_t keyCode, std::string_view modifierKey) const {
    if (event.keyCode != keyCode) return false;
    return (event.modifierFlags & StoredModifier::all) == preferences_.readInt(modifierKey);
}

// ---- firing

void HotkeyMonitor::handleCaptureHotkey(std::string_view source) {
    handleHotkey(captureTexts_, lastCaptureTime_, onHotkeyPressed, source);
}

void HotkeyMonitor::handleFlowHotkey(std::string_view source) {
    handleHotkey(flowTexts_, lastFlowTime_, onFlowHotkeyPressed, source);
}

void HotkeyMonitor::handleHotkey(const Texts& texts, std::optional<Instant>& lastTime,
                                 const std::function<void()>& callback, std::string_view source) {
    // The first press has no last time and counts as infinitely late, so it fires. A dropped press
    // does not move the last time: with an interval of d and presses at 0, 0.8d and 1.2d, the
    // first fires, the second is dropped, and the third is measured from 0 and fires.
    const Instant now = clock_.now();
    const auto elapsed = lastTime ? now - *lastTime : Duration::max();
    // A clock set back counts as time gone by: the shortcut must not stay dead until it catches up.
    if (elapsed > seconds(deduplicationInterval) || elapsed < Duration::zero()) {
        // Set before the callback runs, so that the same press arriving by another route meanwhile
        // is seen as a repeat.
        lastTime = now;
        log_.debug(std::string(texts.triggeredLog) + std::string(source) + "!");
        // Calls a copy, because the callback may replace or clear the member while it is running.
        if (auto call = callback) call();
        return;
    }
    log_.debug(std::string(texts.deduplicatedLog) + std::string(source) + ") - deduplicated, skipping");
}

// The name is copied, since the post runs after the caller has returned. Going through the queue
// also keeps an observer that runs setupHotkeys from starting it inside a set-up still in
// progress.
void HotkeyMonitor::postLater(std::string_view notification) {
    mainQueue_.post(lifetime_.guard([this, name = std::string(notification)] { notifications_.post(name); }));
}

// ---- accessibility

bool HotkeyMonitor::checkAccessibility() {
    const bool trusted = accessibility_.isProcessTrusted(false);
    const bool probe = accessibilityProbeWorks(accessibility_);
    if (trusted == probe) return trusted;
    log_.warning(std::string("⚠️ Accessibility state mismatch! accessibility bus on=") + (trusted ? "true" : "false") +
              ", focus probe=" + (probe ? "true" : "false"));
    log_.warning("   Using probe result (actual behavior) as ground truth");
    return trusted || probe;
}

// ---- display

std::string HotkeyMonitor::hotkeyDisplayString() const {
    // The modifiers come from the store, as in matches, so the text shows the combination that the
    // monitors compare with.
    return shortcutText(currentKeyCode_, preferences_.readInt(PreferenceKey::hotkeyModifierFlags));
}

std::string HotkeyMonitor::flowHotkeyDisplayString() const {
    return shortcutText(flowKeyCode_, preferences_.readInt(PreferenceKey::flowHotkeyModifierFlags));
}

} // namespace jotwing
