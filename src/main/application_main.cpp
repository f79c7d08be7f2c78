// `jotwing-app`: the tray application. The `jotwing` command starts it, in its own place, with the
// command's arguments and environment.

#include "main/application_root.h"

#include <csignal>

int main(int argc, char** argv) {
    // A peer that goes away (the X server, a D-Bus or audio server) is seen as a failed write,
    // never as a signal that ends the process.
    ::signal(SIGPIPE, SIG_IGN);
    return jotwing::runApplication(argc, argv);
}
