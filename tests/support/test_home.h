#pragma once

#include <cstdlib>
#include <string>

namespace jotwing::test {

// Points this process at its own home and XDG folders under `dir`, at no audio server (a window
// then says so and takes typing), and Qt at X11 with its default scene graph.
inline void useTestHome(const std::string& dir) {
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + dir + "/no-audio-server").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("QT_QUICK_BACKEND");
}

} // namespace jotwing::test
