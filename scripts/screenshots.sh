#!/usr/bin/env bash
# Renders the capture window's, the Flow Mode indicator's and the application windows' screenshots
# under a private X server into docs/screenshots: the capture window and the indicator (frameless)
# over a desktop background, the application windows framed by a real window manager (openbox,
# with a light or a dark theme) as the screen shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target capture_window_screenshots flow_indicator_screenshots app_windows_screenshots
# The windows only, as the tests see them: no session bus autolaunched on the private display (and
# with it the machine's services), GLib's settings in memory.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/jotwing-screenshots-session-bus GSETTINGS_BACKEND=memory
build/tests/capture_window_screenshots docs/screenshots
build/tests/flow_indicator_screenshots docs/screenshots
build/tests/app_windows_screenshots docs/screenshots
