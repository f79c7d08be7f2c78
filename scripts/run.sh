#!/usr/bin/env bash
# Installs what is missing, builds Jotwing and starts it in the current desktop session.
# Arguments go to the program (for example: scripts/run.sh --autostart on).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
[ -f build/CMakeCache.txt ] || cmake --preset default
cmake --build build --target jotwing jotwing-app
exec build/jotwing "$@"
