/*
 * Copies text through QtClipboard on a private Xvfb display and has xclip, a separate X client,
 * paste it back. The second copy shows that new text replaces the old.
 */
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/xvfb_session.h"
#include "ui/qt_clipboard.h"

#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace jotwing {
namespace {

// Another X client reads the clipboard while this process serves it from its event loop.
std::string readClipboardWithXclip() {
    QProcess xclip;
    xclip.start("/usr/bin/xclip", {"-o", "-selection", "clipboard"});
    bool finished = false;
    QObject::connect(&xclip, &QProcess::finished, [&] { finished = true; });
    // The wait has to process events: xclip gets its text from this process, so a blocking wait
    // would leave its request unanswered.
    if (!test::processEventsUntil([&] { return finished; })) return "(xclip did not answer)";
    return xclip.readAllStandardOutput().toStdString();
}

TEST(QtClipboard, OtherApplicationsPasteTheCopiedText) {
    if (!test::XvfbSession::available() || ::access("/usr/bin/xclip", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xclip is not installed";
    test::XvfbSession x;
    ASSERT_TRUE(x.started()) << x.error();
    int argc = 1;
    char name[] = "qt_pasteboard_test";
    char* argv[] = {name, nullptr};
    // Must be set before QGuiApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    auto app = std::make_unique<QGuiApplication>(argc, argv);

    QtClipboard clipboard;
    clipboard.clearContents();
    ASSERT_TRUE(clipboard.setString("Call mom at 5 pm – Grüße ✓\nsecond line"));
    // The dash, umlauts, tick and line break must survive the trip as UTF-8.
    EXPECT_EQ(readClipboardWithXclip(), "Call mom at 5 pm – Grüße ✓\nsecond line");

    ASSERT_TRUE(clipboard.setString("replaced"));
    EXPECT_EQ(readClipboardWithXclip(), "replaced");
    app.reset();
}

} // namespace
} // namespace jotwing
