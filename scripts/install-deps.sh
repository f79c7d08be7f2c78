#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Jotwing needs.
# Safe to run again: it only asks apt for what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev git
  # libraries
  libicu-dev libsqlite3-dev sqlite3
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev
  qt6-declarative-dev qt6-declarative-dev-tools qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  # qmllint resolves the QML types the windows use (Connections, models)
  qml6-module-qtqml qml6-module-qtqml-models
  libpulse-dev pulseaudio pulseaudio-utils
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us pocketsphinx-testdata
  libx11-dev libxtst-dev libxcb1-dev libx11-xcb-dev libxext-dev
  libatspi2.0-dev libglib2.0-dev libxkbcommon-dev
  libcurl4-openssl-dev
  # Wayland sessions: the client library and protocol descriptions, Qt's Wayland platform
  libwayland-dev wayland-protocols qt6-wayland
  # reminders in the desktop's task lists (Evolution Data Server)
  libecal2.0-dev libedataserver1.2-dev evolution-data-server
  libxcb-record0-dev x11-xkb-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils scrot dbus dbus-x11 python3 imagemagick
  xclip
  # desktop tests of the tray, the single instance and the autostart entry; screenshots
  trayer python3-dbus python3-gi gir1.2-glib-2.0 desktop-file-utils
  # a real window manager and panel (task list and tray) for desktop tests and screenshots
  openbox tint2 wmctrl
  # the Debian package: dpkg-shlibdeps for its dependencies, lintian to check it
  dpkg-dev lintian
  # the status menu's symbols (emoji) in colour, as on a desktop
  fonts-noto-color-emoji
  # Flow Mode: the accessibility bus and toolkits that speak on it, a GTK entry to type into
  at-spi2-core libatk-adaptor libglib2.0-bin zenity
  # Wayland desktop tests: headless compositors (sway, KWin, Mutter), their portals, screenshot
  # and typing tools to compare with
  sway grim wtype kwin-wayland mutter xdg-desktop-portal xdg-desktop-portal-wlr
  xdg-desktop-portal-gtk pipewire wireplumber wl-clipboard
  # GNOME's custom keybindings schema, for the test of Jotwing's keybindings in GSettings
  gnome-settings-daemon-common
  # reminders synced through a CalDAV account: a local CalDAV server for the end-to-end test
  radicale
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # apt lists may be missing on a fresh machine, or stale
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
