#!/usr/bin/env bash
# Builds the Debian package (CMake's CPack) from the default build and checks it:
#   - lintian reports no error and no warning;
#   - the package holds the command, the application it starts and the task lists module they
#     load (its libraries among the package's dependencies), its desktop entry, icon,
#     autostart template, manual page, copyright and changelog, and no maintainer scripts;
#   - dpkg installs it into a throw-away root, the command runs and finds the application, and a
#     purge removes it and leaves a user's settings, stores and notes folder in place;
#   - on a fresh Debian 12 (apt's solver run against an empty package database), its
#     dependencies resolve, and the packages they bring provide every shared library the program
#     loads, the Qt plugins, QML modules, tools and data it needs at run time.
# Prints the path of the package last. Usage: bash scripts/package.sh [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if [ ! -f "$build/CMakeCache.txt" ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" --target jotwing jotwing-app jotwing-eds jotwing_package_docs
rm -f "$build"/package/jotwing_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/package/jotwing_*.deb)"
echo "== $deb"

echo "== lintian"
status=0
report="$(lintian --fail-on error,warning "$deb" 2>&1)" || status=$?
# CI builds as root; lintian only advises against it.
grep -v 'running with root privileges is not recommended' <<<"$report" || true
[ "$status" -eq 0 ] || { echo "lintian found errors or warnings"; exit 1; }
echo "lintian: no errors, no warnings"

echo "== contents"
contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
for path in ./usr/bin/jotwing ./usr/libexec/jotwing/jotwing-app ./usr/libexec/jotwing/jotwing-eds.so \
    ./usr/share/applications/app.jotwing.Jotwing.desktop \
    ./usr/share/icons/hicolor/scalable/apps/jotwing.svg \
    ./usr/share/jotwing/autostart/app.jotwing.Jotwing.desktop ./usr/share/man/man1/jotwing.1.gz \
    ./usr/share/doc/jotwing/copyright ./usr/share/doc/jotwing/changelog.gz; do
  grep -qx -- "$path" <<<"$contents" || { echo "missing from the package: $path"; exit 1; }
done
control="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')"
[ "$control" = "control md5sums " ] || { echo "unexpected control files: $control"; exit 1; }
echo "all files present; control files: $control"
# The task lists module is loaded with dlopen: its libraries are the package's dependencies too.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libecal-2.0 libedataserver-1.2; do
  grep -q "$lib" <<<"$depends" || { echo "the package does not depend on $lib (the task lists module's): $depends"; exit 1; }
done
echo "the task lists module's libraries are among the dependencies"

echo "== install into a throw-away root, then remove"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers}
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The root holds no other package: its dependencies are checked against a fresh system below.
dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >/dev/null 2>&1 ||
  { echo "dpkg could not install the package"; exit 1; }
desktop-file-validate "$root/usr/share/applications/app.jotwing.Jotwing.desktop"
# KWin lends its screenshot interface to the process whose program is the entry's Exec.
entry="$root/usr/share/applications/app.jotwing.Jotwing.desktop"
grep -qx 'Exec=/usr/libexec/jotwing/jotwing-app' "$entry" && [ -x "$root/usr/libexec/jotwing/jotwing-app" ] ||
  { echo "the desktop entry does not start the installed application by its path"; exit 1; }
grep -qx 'X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2' "$entry" ||
  { echo "the desktop entry does not ask KWin for its screenshot interface"; exit 1; }
"$root/usr/bin/jotwing" --version
# The command becomes the application, which finds no display here and says so.
started="$(ulimit -c 0; DISPLAY=:9999 "$root/usr/bin/jotwing" 2>&1 || true)"
grep -q "could not connect to display" <<<"$started" ||
  { echo "the installed command did not start the installed application: $started"; exit 1; }
# A reminder for the desktop's task lists has the installed command load the installed module
# (the session here has no task lists, so the reminder is kept in Jotwing's own store).
capturer="$root/capturer"
mkdir -p "$capturer/config/Jotwing" "$capturer/data" "$capturer/home"
printf '[General]\nsaveRemindersTo=desktop\n' >"$capturer/config/Jotwing/Jotwing.conf"
loaded="$(HOME="$capturer/home" XDG_CONFIG_HOME="$capturer/config" XDG_DATA_HOME="$capturer/data" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent LD_DEBUG=files \
  "$root/usr/bin/jotwing" capture --verbose "remind me to pack the package" 2>&1)" ||
  { echo "the installed command could not capture a reminder: $loaded"; exit 1; }
grep -q "file=$root/usr/libexec/jotwing/jotwing-eds.so " <<<"$loaded" && ! grep -q "could not be loaded" <<<"$loaded" ||
  { echo "the installed command did not load the installed task lists module: $(grep -v '^ *[0-9]*:' <<<"$loaded")"; exit 1; }
echo "the installed command loads the installed task lists module for a reminder"
# A user's data, as the program leaves it; removing the package must not touch it.
user="$root/home/someone"
mkdir -p "$user/.local/share/Jotwing" "$user/.config/Jotwing" "$user/.config/autostart" "$user/Notes/Jotwing"
for f in .local/share/QuillpadModel.sqlite .local/share/Jotwing/Reminders.sqlite .config/Jotwing/Jotwing.conf \
    .config/autostart/app.jotwing.Jotwing.desktop "Notes/Jotwing/Daily Log - 2026-01-01.md"; do
  echo "kept $f" >"$user/$f"
done
dpkg --root="$root" --force-depends --log=/dev/null --purge jotwing >/dev/null 2>&1 ||
  { echo "dpkg could not remove the package"; exit 1; }
for program in usr/bin/jotwing usr/libexec/jotwing/jotwing-app usr/libexec/jotwing/jotwing-eds.so; do
  [ ! -e "$root/$program" ] || { echo "$program is still there after removal"; exit 1; }
done
kept="$(cd "$user" && find . -type f | wc -l)"
[ "$kept" -eq 5 ] && grep -q "kept" "$user/Notes/Jotwing/Daily Log - 2026-01-01.md" ||
  { echo "removing the package touched the user's data"; exit 1; }
echo "installed, ran, purged; the user's 5 files are untouched"
dpkg -x "$deb" "$root/extracted"

echo "== a fresh Debian 12"
if ! ls /var/lib/apt/lists/*_Packages >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then sudo apt-get update >/dev/null; else apt-get update >/dev/null; fi
fi
: >"$root/empty-status"
apt-get -s -o Dir::State::status="$root/empty-status" install "$PWD/$deb" >"$root/simulation" 2>&1 ||
  { cat "$root/simulation"; echo "the package's dependencies do not resolve on a fresh system"; exit 1; }
grep '^Inst ' "$root/simulation" | awk '{print $2}' | sort -u >"$root/installed"
echo "$(wc -l <"$root/installed") packages would be installed"

python3 - "$root" <<'PY'
import os, re, subprocess, sys, glob

root = sys.argv[1]
installed = set(open(os.path.join(root, "installed")).read().split())
qml_dir = "/usr/lib/x86_64-linux-gnu/qt6/qml"
plugin_dir = "/usr/lib/x86_64-linux-gnu/qt6/plugins"

def variants(path):
    out = [path, os.path.realpath(path)]
    for p in list(out):
        for a, b in (("/usr/lib/", "/lib/"), ("/lib/", "/usr/lib/")):
            if p.startswith(a):
                out.append(b + p[len(a):])
    return out

def owners(paths):
    """The package of each path (merged /usr: either spelling), in one run of dpkg."""
    asked = sorted({v for p in paths for v in variants(p)})
    found = {}
    r = subprocess.run(["dpkg", "-S", *asked], capture_output=True, text=True)
    for line in r.stdout.splitlines():
        pkgs, _, path = line.partition(": ")
        found[path] = pkgs.split(",")[0].split(":")[0]
    return {p: next((found[v] for v in variants(p) if v in found), None) for p in paths}

needed = {}  # what -> why
for program in ("usr/bin/jotwing", "usr/libexec/jotwing/jotwing-app", "usr/libexec/jotwing/jotwing-eds.so"):
    ldd = subprocess.run(["ldd", os.path.join(root, "extracted", program)], capture_output=True, text=True, check=True).stdout
    for line in ldd.splitlines():
        m = re.search(r"=> (/\S+)", line)
        if m: needed[m.group(1)] = "shared library"
        elif "not found" in line: sys.exit("ldd: " + line.strip())

# The QML modules the windows import, with those they import in turn.
modules, queue = set(), []
for qml in glob.glob("src/ui/qml/*.qml"):
    for line in open(qml, encoding="utf-8"):
        m = re.match(r"\s*import\s+([A-Za-z][\w.]*)", line)
        if m and not m.group(1).startswith("Jotwing"): queue.append(m.group(1))
while queue:
    uri = queue.pop()
    if uri in modules: continue
    modules.add(uri)
    if uri == "QtQml": continue  # built into the QML engine (libQt6Qml), a shared library above
    qmldir = os.path.join(qml_dir, *uri.split("."), "qmldir")
    if not os.path.exists(qmldir): sys.exit(f"QML module {uri} is not installed here ({qmldir})")
    needed[qmldir] = f"QML module {uri}"
    for line in open(qmldir):
        m = re.match(r"(depends|import)\s+([\w.]+)", line)
        if m: queue.append(m.group(2))

for plugin in ("platforms/libqxcb.so", "iconengines/libqsvgicon.so", "imageformats/libqsvg.so"):
    needed[os.path.join(plugin_dir, plugin)] = "Qt plugin"
needed["/usr/bin/scrot"] = "screenshots"
needed["/usr/bin/grim"] = "screenshots on wlroots compositors"
needed["/usr/share/pocketsphinx/model/en-us/en-us.lm.bin"] = "speech model"
needed["/usr/libexec/at-spi-bus-launcher"] = "accessibility bus"

missing = []
owned = owners(list(needed))
for path, why in sorted(needed.items()):
    pkg = owned[path]
    if pkg is None: missing.append(f"{path} ({why}): no package owns it here")
    elif pkg not in installed: missing.append(f"{path} ({why}) is in {pkg}, which the package does not bring")
if missing:
    print("\n".join(missing)); sys.exit(1)
print(f"{len(needed)} run-time files checked ({len(modules)} QML modules: {', '.join(sorted(modules))}): "
      "each comes with the package's dependencies")
PY

echo "$deb"
