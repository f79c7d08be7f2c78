#!/usr/bin/env bash
# Takes the screenshots of the open status menu, light and dark, under docs/screenshots/:
# the real jotwing program in the tray of a real panel (tint2) under a real window manager
# (openbox) on a private Xvfb display, with the settings portal of
# tests/support/harness/session_services.py telling the colour scheme.
# Usage: scripts/status-menu-screenshots.sh   (BUILD_DIR defaults to build/)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target jotwing >/dev/null
JOTWING="$PWD/$BUILD_DIR/jotwing"
OUT="$PWD/docs/screenshots"
mkdir -p "$OUT"

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Waits up to 20 s for a line matching $2 in file $1.
wait_for_line() {
  for _ in $(seq 200); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}

# A panel across the top: the task list, the tray and a clock, in the scheme's colours.
write_tint2rc() {
  local file="$1" panel="$2" text="$3" active="$4"
  cat >"$file" <<EOF
rounded = 0
border_width = 0
background_color = $panel 100
border_color = #000000 0

rounded = 4
border_width = 0
background_color = #000000 0
border_color = #000000 0

rounded = 4
border_width = 0
background_color = $active
border_color = #000000 0

panel_items = TSC
panel_size = 100% 30
panel_margin = 0 0
panel_padding = 6 0 6
panel_background_id = 1
panel_position = top center horizontal
panel_layer = top
wm_menu = 0
panel_dock = 0
autohide = 0
strut_policy = follow_size
taskbar_mode = single_desktop
taskbar_padding = 0 0 4
taskbar_background_id = 0
task_icon = 1
task_text = 1
task_centered = 0
task_maximum_size = 200 30
task_padding = 8 3 6
task_font = sans 9
task_font_color = $text 100
task_background_id = 2
task_active_background_id = 3
systray_padding = 6 2 8
systray_background_id = 0
systray_icon_size = 22
time1_format = %H:%M
time1_font = sans bold 10
clock_font_color = $text 100
clock_padding = 8 0
clock_background_id = 0
EOF
}

shoot() {
  local scheme="$1" panel="$2" text="$3" active="$4" theme="$5" top="$6" bottom="$7"
  local run="$WORK/$scheme"
  mkdir -p "$run/home" "$run/xdg-runtime"
  chmod 700 "$run/xdg-runtime"

  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$run/display" >/dev/null 2>&1 &
  PIDS+=($!)
  wait_for_line "$run/display" '[0-9]'
  export DISPLAY=":$(head -1 "$run/display")"
  local bus
  bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
  export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
  PIDS+=("$(sed -n 2p <<<"$bus")")
  export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share" \
         XDG_RUNTIME_DIR="$run/xdg-runtime" QT_QPA_PLATFORM=xcb GSETTINGS_BACKEND=memory \
         PULSE_SERVER="unix:$run/no-audio-server"
  unset XDG_CURRENT_DESKTOP

  # The accessibility bus, switched on as on a desktop: no permission alert at the start.
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  PIDS+=($!)
  gdbus wait --session --timeout 20 org.a11y.Bus
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null


  mkfifo "$run/services.in"
  /usr/bin/python3 -u tests/support/harness/session_services.py --color-scheme "$scheme" <"$run/services.in" >"$run/services.log" 2>&1 &
  PIDS+=($!)
  exec 4>"$run/services.in"
  wait_for_line "$run/services.log" '^ready'

  # The window manager with a light or a dark theme, then the panel.
  sed "s|<name>Clearlooks</name>|<name>$theme</name>|" /etc/xdg/openbox/rc.xml >"$run/openbox.xml"
  openbox --sm-disable --config-file "$run/openbox.xml" >/dev/null 2>&1 &
  PIDS+=($!)
  for _ in $(seq 200); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
  write_tint2rc "$run/tint2rc" "$panel" "$text" "$active"
  tint2 -c "$run/tint2rc" >/dev/null 2>&1 &
  PIDS+=($!)
  # Jotwing looks for a tray once, at its start: the panel's tray must be there first.
  for _ in $(seq 200); do
    [ -n "$(xdotool search --name '^tint2$' 2>/dev/null)" ] && break
    sleep 0.1
  done
  sleep 0.5
  # A wallpaper, so that the menus' edges show as on a desktop (once the window manager runs).
  convert -size 1280x800 "gradient:$top-$bottom" "$run/wallpaper.png"
  # display sets the background, then reports failure as it finds no window to stay in.
  display -window root "$run/wallpaper.png" || true
  # A user who has seen the tutorial.
  mkdir -p "$XDG_CONFIG_HOME/Jotwing"
  printf '[General]\nhasCompletedOnboarding=true\n' >"$XDG_CONFIG_HOME/Jotwing/Jotwing.conf"
  "$JOTWING" >"$run/jotwing.log" 2>&1 &
  local app=$!
  PIDS+=($app)
  wait_for_line "$run/jotwing.log" 'Jotwing is running'
  local icon
  icon="$(xdotool search --sync --onlyvisible --class jotwing | head -1)"
  # Let the icon take its colour from the panel first.
  sleep 0.5

  xdotool mousemove --window "$icon" 11 13 click 3
  wait_for_line "$run/jotwing.log" 'Menu about to open'
  sleep 0.3
  # Down to "Permissions", open its submenu.
  xdotool key Down Down Down Right
  sleep 0.6
  import -window root "$run/screen.png"
  convert "$run/screen.png" -crop 720x260+560+0 +repage "$OUT/status-menu-$scheme.png"
  xdotool key Escape Escape
  kill -TERM "$app"
  wait "$app" || true
  exec 4>&-
  echo "$OUT/status-menu-$scheme.png"
}

( shoot light '#e9e9ec' '#222222' '#000000 14' Clearlooks '#dfe7f0' '#aab7c6' )
( shoot dark '#1e1f22' '#dddddd' '#ffffff 14' Onyx '#2c3644' '#12161c' )
