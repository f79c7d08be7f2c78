/*
 * Types through the XTest extension into a private Xvfb server and compares what a separate X
 * client receives. A typical test sets the layout or modifier state, opens a ReceivingWindow,
 * focuses it, and runs KeyboardSimulator over XTestKeyboardEvents on a worker thread. The window's
 * reader thread decodes the key events into text, which the test polls for. Focus has to be
 * settled before typing starts, because the server sends key events to whichever window holds it.
 * The last tests cover the shifted key table and the two ways typing can be unavailable.
 */
#include <gtest/gtest.h>

#include "backends/x11/synthetic_typing.h"
#include "backends/x11/x11_key_table.h"
#include "backends/x11/xtest_keyboard_events.h"
#include "flow/keyboard_simulator.h"
#include "support/fakes/captured_log.h"
#include "support/harness/process_group.h"
#include "support/harness/xvfb_session.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <thread>

// Xlib's macros (None, Bool, Status) clash with gtest's names: its headers come last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>


namespace jotwing {
namespace {

using namespace std::chrono_literals;
using test::CapturedLog;
using test::ProcessGroup;
using test::XvfbSession;

// A window of its own connection that keeps the text its key presses type, as a toolkit does:
// it reads the keymap again when told it changed, decodes each press with the keymap it has when
// it gets there, and answers _NET_WM_PING.
class ReceivingWindow {
public:
    // Without a display it returns early: ok() is then false, no reader runs, and the destructor
    // skips what was never made.
    ReceivingWindow() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor);
        // The first mask names the event kinds to change, the second their new setting, so passing
        // the same bits in both switches them on.
        XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
        keymap_ = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
        // Listing the ping atom in WM_PROTOCOLS tells other clients that this window answers
        // pings.
        ping_ = XInternAtom(display_, "_NET_WM_PING", False);
        Atom protocols[] = {ping_};
        XSetWMProtocols(display_, window_, protocols, 1);
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        // Waits until the server has handled the map request, since a window that is not viewable
        // can't be given the focus.
        XSync(display_, False);
        // Started last: from here until the destructor joins it, the reader thread alone uses
        // display_ and keymap_, so neither needs the mutex.
        reader_ = std::thread([this] { read(); });
    }
    ~ReceivingWindow() {
        stop_ = true;
        // The join must come before the keymap is freed and the display closed, because the reader
        // may still be using both.
        if (reader_.joinable()) reader_.join();
        if (keymap_) XkbFreeKeyboard(keymap_, 0, True);
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    Window window() const { return window_; }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Every key event as "press <keysym name> <state>" or "release <keysym name>".
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int pings() const {
        std::lock_guard lock(mutex_);
        return pings_;
    }
    // Waits for the text to be `expected`, at most 10 s.
    bool waitForText(const std::string& expected) const {
        // The match is exact, so a surplus or wrong character makes this run into the time limit
        // and return false. It returns at the first match and does not see what arrives later.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (text() == expected) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

private:
    void read() {
        const int fd = ConnectionNumber(display_);
        while (!stop_) {
            // Events that Xlib has already read into its queue no longer make the socket readable,
            // so the queue is drained before polling. The 10 ms limit on the poll lets the loop
            // notice stop_ when no events come.
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
    }
    void handle(XEvent& event) {
        if (event.type == MappingNotify || event.type == xkbEvent_) {
            XkbFreeKeyboard(keymap_, 0, True);
            // This fetches the keymap as the server has it now, not as it was when the event was
            // sent. Key presses still queued are then decoded with the new map, even if they were
            // typed under the old one.
            keymap_ = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
            return;
        }
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == ping_) {
            // A ping is answered by sending the same message back to the root window with its
            // window field set to the root.
            event.xclient.window = DefaultRootWindow(display_);
            XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &event);
            XFlush(display_);
            std::lock_guard lock(mutex_);
            ++pings_;
            return;
        }
        if (event.type != KeyPress && event.type != KeyRelease) return;
        KeySym keysym = NoSymbol;
        unsigned consumed = 0;
        // Picks the keysym from the keycode plus the modifiers and group in the event's state, so
        // the same keycode gives "a" or "A" depending on Shift.
        XkbTranslateKeyCode(keymap_, static_cast<KeyCode>(event.xkey.keycode), event.xkey.state, &consumed, &keysym);
        const char* name = XKeysymToString(keysym);
        std::lock_guard lock(mutex_);
        // Releases are recorded but type nothing; text comes from presses alone.
        if (event.type == KeyRelease) {
            events_.push_back(std::string("release ") + (name ? name : "?"));
            return;
        }
        events_.push_back(std::string("press ") + (name ? name : "?") + " " + std::to_string(event.xkey.state));
        apply(keysym);
    }
    // Runs with mutex_ already held by handle(), so it must not lock it again.
    void apply(KeySym keysym) {
        if (keysym == XK_BackSpace) {
            while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
            // The loop above has dropped the UTF-8 continuation bytes, and this drops the lead
            // byte. For "½", stored as C2 BD, BD goes in the loop and C2 here.
            if (!text_.empty()) text_.pop_back();
            return;
        }
        // Handled apart because xkb_keysym_to_utf8 turns Return into a carriage return, while the
        // typed text holds a newline.
        if (keysym == XK_Return) {
            text_ += "\n";
            return;
        }
        if (keysym == XK_Tab) {
            text_ += "\t";
            return;
        }
        char utf8[8] = {};
        // The returned length includes the closing zero byte, so more than 1 means real text. Keys
        // such as Shift give 0 and add nothing.
        if (xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof utf8) > 1) text_ += utf8;
    }

    Display* display_ = nullptr;
    XkbDescPtr keymap_ = nullptr;
    int xkbEvent_ = -1;
    Atom ping_ = None;
    Window window_ = 0;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    // Guards text_, events_ and pings_, which the reader writes while tests read them.
    mutable std::mutex mutex_;
    std::string text_;
    std::vector<std::string> events_;
    int pings_ = 0;
};

// Focuses `window` and waits until the server reports it focused.
bool focus(Window window) {
    // Uses a connection of its own, as the window's connection belongs to its reader thread.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // Asked again on every round, so a request that did not take effect is repeated until the
        // deadline.
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
        XSync(d, False);
        Window focused = None;
        int revert = 0;
        XGetInputFocus(d, &focused, &revert);
        done = focused == window;
        if (!done) std::this_thread::sleep_for(5ms);
    }
    XCloseDisplay(d);
    return done;
}

bool setLayout(const std::string& layout) { return ProcessGroup::run({"setxkbmap", "-layout", layout}) == 0; }

// Types on a thread of its own, as the typing worker does.
template <typename F>
auto onWorker(F job) {
    // The job must return a value that can be default-constructed, which is why jobs with nothing
    // to report return 0. Joining before the return makes the result safe to read and keeps the
    // caller's captured locals alive for the whole job.
    decltype(job()) result{};
    std::thread worker([&] { result = job(); });
    worker.join();
    return result;
}

class XTestKeyboardEventsTest : public ::testing::Test {
protected:
    // Every test starts its own server, so a layout, a locked modifier or a remapped keycode can't
    // leak into the next one.
    void SetUp() override {
        if (!XvfbSession::available()) GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = std::make_unique<XvfbSession>();
        ASSERT_TRUE(xvfb_->started()) << xvfb_->error();
    }
    std::unique_ptr<XvfbSession> xvfb_;
    CapturedLog log;
};

TEST_F(XTestKeyboardEventsTest, TypesEveryKindOfCharacterIntactOnUsAndGermanLayouts) {
    // Mixes plain and shifted keys, characters a layout may lack, an emoji beyond 16 bits, a
    // newline, a tab, and an "e" followed by a separate combining accent.
    const std::string text = "Hi Zoë — €5 ✓ 😀! @{[]}\\|~`^<>yz YZ\n\tÄÖÜß é e\u0301 ½";
    for (const std::string layout : {"us", "de"}) {
        ASSERT_TRUE(setLayout(layout));
        // Created after the layout is set, so its first keymap is already the right one.
        ReceivingWindow receiver;
        ASSERT_TRUE(receiver.ok());
        ASSERT_TRUE(focus(receiver.window()));
        XTestKeyboardEvents events(log);
        ASSERT_TRUE(events.available());
        KeyboardSimulator simulator(events);
        const TypingOutcome outcome = onWorker([&] {
            simulator.lockTarget();
            auto o = simulator.typeText(text);
            simulator.unlockTarget();
            return o;
        });
        EXPECT_EQ(outcome.status, KeyEventStatus::posted) << layout;
        EXPECT_EQ(outcome.dropped, 0u) << layout;
        EXPECT_TRUE(receiver.waitForText(text)) << layout << ": " << receiver.text();
        // Backspaces erase whole characters as a text field would.
        onWorker([&] { return simulator.deleteCharacters(2); });
        // The two deleted characters, a space and "½", take three bytes, so the expected text is
        // cut by the byte length of " ½" and not by 2.
        EXPECT_TRUE(receiver.waitForText(text.substr(0, text.size() - std::string(" ½").size())))
            << layout << ": " << receiver.text();
    }
}

TEST_F(XTestKeyboardEventsTest, PlansKeysThroughTheirLevelAndRemapsTheRest) {
    XTestKeyboardEvents events(log);
    ASSERT_TRUE(events.available()) << (log.lines().empty() ? "" : log.lines().front()) << " " << getenv("DISPLAY");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    // Looks up the expected keycode on the running server instead of fixing numbers.
    // XKeysymToKeycode gives 0 when no key has the keysym, hence the check on altGr below.
    const auto kc = [&](KeySym s) { return static_cast<std::uint8_t>(XKeysymToKeycode(d, s)); };

    ASSERT_TRUE(setLayout("us"));
    XSync(d, False);
    const auto shift = kc(XK_Shift_L);
    EXPECT_EQ(onWorker([&] { return events.planForKeysym(XK_a); }), (XTestKeyboardEvents::Plan{kc(XK_a), {}, false}));
    EXPECT_EQ(onWorker([&] { return events.planForKeysym(XK_A); }), (XTestKeyboardEvents::Plan{kc(XK_a), {shift}, false}));
    EXPECT_EQ(onWorker([&] { return events.planForKeysym(XK_at); }), (XTestKeyboardEvents::Plan{kc(XK_2), {shift}, false}));
    // The keysym is 0x1000000 plus the code point U+20AC, the euro sign. The us layout has no key
    // for it, so the plan must borrow a keycode.
    const auto euroOnUs = onWorker([&] { return events.planForKeysym(0x10020ac); });
    ASSERT_TRUE(euroOnUs);
    EXPECT_TRUE(euroOnUs->remapped);

    ASSERT_TRUE(setLayout("de"));
    XSync(d, False);
    // This connection may still hold the keymap loaded for the us lookups, and kc() would then
    // give us keycodes for the German checks.
    XCloseDisplay(d);
    d = XOpenDisplay(nullptr); // a fresh keymap
    const auto altGr = kc(XK_ISO_Level3_Shift);
    ASSERT_NE(altGr, 0);
    // "@" is AltGr+q, "€" AltGr+e; "z" and "y" swap places; none of them needs a remap.
    EXPECT_EQ(onWorker([&] { return events.planForKeysym(XK_at); }), (XTestKeyboardEvents::Plan{kc(XK_q), {altGr}, false}));
    EXPECT_EQ(onWorker([&] { return events.planForKeysym(0x10020ac); }),
              (XTestKeyboardEvents::Plan{kc(XK_e), {altGr}, false}));
    EXPECT_EQ(onWorker([&] { return events.planForKeysym(XK_z); }), (XTestKeyboardEvents::Plan{kc(XK_z), {}, false}));
    EXPECT_NE(kc(XK_z), kc(XK_y));
    EXPECT_EQ(onWorker([&] { return events.planForKeysym(XK_adiaeresis); }),
              (XTestKeyboardEvents::Plan{kc(XK_adiaeresis), {}, false}));
    XCloseDisplay(d);
}

TEST_F(XTestKeyboardEventsTest, CapsLockDoesNotChangeWhatIsTyped) {
    ReceivingWindow receiver;
    ASSERT_TRUE(receiver.ok());
    ASSERT_TRUE(focus(receiver.window()));
    Display* d = XOpenDisplay(nullptr);
    // With Caps Lock on and nothing done about it, "aB1!" would arrive as "Ab1!".
    ASSERT_TRUE(XkbLockModifiers(d, XkbUseCoreKbd, LockMask, LockMask));
    XSync(d, False);
    XTestKeyboardEvents events(log);
    KeyboardSimulator simulator(events);
    onWorker([&] { return simulator.typeText("aB1!"); });
    EXPECT_TRUE(receiver.waitForText("aB1!")) << receiver.text();
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
    XCloseDisplay(d);
}

TEST_F(XTestKeyboardEventsTest, ARunWaitsForTheUserToReleaseModifiers) {
    ReceivingWindow receiver;
    ASSERT_TRUE(receiver.ok());
    ASSERT_TRUE(focus(receiver.window()));
    Display* user = XOpenDisplay(nullptr);
    const auto alt = static_cast<KeyCode>(XKeysymToKeycode(user, XK_Alt_L));
    XTestFakeKeyEvent(user, alt, True, CurrentTime); // still held from the hotkey
    XSync(user, False);

    XTestKeyboardEvents::Options quick;
    // A short limit makes the refusal come quickly, as Alt stays down for this whole run.
    quick.modifierWait = 100ms;
    XTestKeyboardEvents impatient(log, quick);
    KeyboardSimulator first(impatient);
    // Nothing is typed and the one character is counted as dropped, rather than arriving as Alt+f.
    EXPECT_EQ(onWorker([&] { return first.typeText("f"); }), (TypingOutcome{KeyEventStatus::modifiersHeld, 0, 1}));

    // The user lets go while the run waits: "f" comes after the release, without Alt.
    XTestKeyboardEvents events(log);
    KeyboardSimulator simulator(events);
    std::thread worker([&] { simulator.typeText("f"); });
    // The release may come before or after the worker starts typing; the expected order of events
    // is the same either way.
    XTestFakeKeyEvent(user, alt, False, CurrentTime);
    XSync(user, False);
    worker.join();
    EXPECT_TRUE(receiver.waitForText("f")) << receiver.text();
    // The full list also proves that the first run sent nothing. Alt_L shows state 0 because X
    // reports the modifiers as they were just before the event.
    EXPECT_EQ(receiver.events(), (std::vector<std::string>{"press Alt_L 0", "release Alt_L", "press f 0", "release f"}));
    XCloseDisplay(user);
}

TEST_F(XTestKeyboardEventsTest, KeyStrokesStopWhenAnotherWindowIsFocused) {
    ReceivingWindow dictated, other;
    ASSERT_TRUE(dictated.ok() && other.ok());
    ASSERT_TRUE(focus(dictated.window()));
    XTestKeyboardEvents events(log);
    KeyboardSimulator simulator(events);
    EXPECT_EQ(onWorker([&] { return simulator.lockTarget(); }), KeyEventStatus::posted);
    EXPECT_EQ(onWorker([&] { return simulator.typeText("ab"); }).status, KeyEventStatus::posted);
    // Waits for both letters to arrive before the focus moves, so the later check that this window
    // still holds "ab" means something.
    ASSERT_TRUE(dictated.waitForText("ab"));
    ASSERT_TRUE(focus(other.window()));
    EXPECT_EQ(onWorker([&] { return simulator.typeText("cd"); }), (TypingOutcome{KeyEventStatus::focusChanged, 0, 2}));
    // Deleting is refused like typing, since backspaces would otherwise erase text in the wrong
    // window.
    EXPECT_EQ(onWorker([&] { return simulator.deleteCharacters(1); }).status, KeyEventStatus::focusChanged);
    // Once unlocked, key strokes go wherever the focus is.
    onWorker([&] {
        simulator.unlockTarget();
        return simulator.typeText("e");
    });
    EXPECT_TRUE(other.waitForText("e")) << other.text();
    EXPECT_EQ(dictated.text(), "ab");
}

TEST_F(XTestKeyboardEventsTest, RemappedKeycodesAreRestoredAndRunsAreMarkedAsOurs) {
    ReceivingWindow receiver;
    ASSERT_TRUE(receiver.ok());
    ASSERT_TRUE(focus(receiver.window()));
    Display* d = XOpenDisplay(nullptr);
    // Counts the keycodes without any keysym, which are the ones free to borrow. The keymap is
    // fetched anew on each call, so changes made by other connections are seen.
    const auto spareCount = [&] {
        XkbDescPtr xkb = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
        int n = 0;
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) n += XkbKeyNumSyms(xkb, kc) == 0;
        XkbFreeKeyboard(xkb, 0, True);
        return n;
    };
    const int before = spareCount();
    XTestKeyboardEvents events(log);
    KeyboardSimulator simulator(events);
    std::atomic<bool> sawMark{false};
    onWorker([&] {
        simulator.lockTarget();
        simulator.typeText("✓✓ ☃");
        sawMark = SyntheticTyping::active();
        return 0;
    });
    EXPECT_TRUE(receiver.waitForText("✓✓ ☃")) << receiver.text();
    EXPECT_LT(spareCount(), before); // kept while the target is locked
    onWorker([&] {
        simulator.unlockTarget();
        return 0;
    });
    // Unlocking must clear every borrowed keycode, or the spare ones would run out over time.
    EXPECT_EQ(spareCount(), before);
    XCloseDisplay(d);

    // More distinct characters than spare keycodes: keycodes are reused once settled.
    std::string many;
    // Forty different characters, from U+2460 to U+2487.
    for (char32_t c = 0x2460; c < 0x2460 + 40; ++c) {
        char utf8[8] = {};
        xkb_keysym_to_utf8(xkb_utf32_to_keysym(c), utf8, sizeof utf8);
        many += utf8;
    }
    ReceivingWindow second;
    ASSERT_TRUE(focus(second.window()));
    // Giving a keycode a new character while the window still has presses of the old one queued
    // would change what those presses type. Exact text here shows that reuse waited for the
    // window.
    onWorker([&] { return simulator.typeText(many); });
    EXPECT_TRUE(second.waitForText(many)) << second.text();
    EXPECT_GT(second.pings(), 0); // keycodes were given new characters only once it had caught up
}

// Needs no X server. For example key 0 gives "A" and key 18 gives the exclamation mark, while 49,
// 36 and 200 must give no value.
TEST(X11KeyTable, ShiftedKeysymsOfTheUsLayout) {
    struct Row {
        std::uint16_t key;
        std::optional<x11keys::KeySym> shifted;
    };
    const std::vector<Row> rows = {{0, XK_A}, {6, XK_Z}, {18, XK_exclam}, {29, XK_parenright}, {27, XK_underscore},
                                   {50, XK_asciitilde}, {42, XK_bar}, {39, XK_quotedbl}, {49, std::nullopt},
                                   {36, std::nullopt}, {200, std::nullopt}};
    for (const auto& r : rows) EXPECT_EQ(x11keys::shiftedKeysymForVirtualKey(r.key), r.shifted) << r.key;
}

TEST(XTestKeyboardEvents, WithoutXTestItIsUnavailableAndSaysSo) {
    if (!XvfbSession::available()) GTEST_SKIP() << "Xvfb is not installed";
    // Uses its own server instead of the fixture's because XTEST has to be switched off on the
    // command line.
    XvfbSession xvfb("640x480x24", {"-extension", "XTEST"});
    ASSERT_TRUE(xvfb.started()) << xvfb.error();
    CapturedLog log;
    XTestKeyboardEvents events(log);
    EXPECT_FALSE(events.available());
    EXPECT_TRUE(log.hasWarning("Flow Mode typing unavailable: the X server has no XTest extension"));
    KeyboardSimulator simulator(events);
    EXPECT_EQ(simulator.typeText("x").status, KeyEventStatus::unavailable);
}

TEST(XTestKeyboardEvents, WithoutADisplayItIsUnavailableAndSaysSo) {
    const char* old = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the string that getenv returned; afterwards the old
    // pointer is just tested for null.
    const std::string saved = old ? old : "";
    ::setenv("DISPLAY", ":65000", 1);
    CapturedLog log;
    {
        // The inner scope ends before DISPLAY is restored, so these objects live entirely under
        // the unreachable display.
        XTestKeyboardEvents events(log);
        EXPECT_FALSE(events.available());
        KeyboardSimulator simulator(events);
        EXPECT_EQ(simulator.typeText("x"), (TypingOutcome{KeyEventStatus::unavailable, 0, 1}));
        EXPECT_EQ(simulator.lockTarget(), KeyEventStatus::unavailable);
    }
    // Puts the environment back for later tests, removing the variable if it was not set before,
    // as an empty value is not the same as none.
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
    else ::unsetenv("DISPLAY");
    EXPECT_TRUE(log.hasWarning("Flow Mode typing unavailable: cannot open the X display"));
}

} // namespace
} // namespace jotwing
