#!/usr/bin/env bash
# Fails when a source includes against the direction of the layers:
#   base, platform   include only base and platform
#   logic            (app capture stores input flow capture_window windows) adds logic
#   ui               adds ui
#   backends/X       adds logic and its own backend folder, never another backend, ui or main
#   main             includes everything; it is the only folder that includes backends
# Usage: check-includes.sh [source folder]   (default: src beside this script)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
logic="app capture stores input flow capture_window windows"

allowed() { # folder of the including file -> allowed top folders of included files
  case "$1" in
    base|platform) echo "base platform" ;;
    app|capture|stores|input|flow|capture_window|windows) echo "base platform $logic" ;;
    ui) echo "base platform $logic ui" ;;
    backends/*) echo "base platform $logic $1" ;;
    main) echo "*" ;;
    *) echo "" ;;
  esac
}

status=0
# One grep over every source; each line is "file:line:#include ...".
while IFS= read -r hit; do
  file=${hit%%:*}; rest=${hit#*:}; lineno=${rest%%:*}
  rel=${file#"$src"/}
  folder=${rel%%/*}
  if [[ $folder == backends ]]; then tail=${rel#backends/}; folder=backends/${tail%%/*}; fi
  ok=$(allowed "$folder")
  [[ $ok == "*" ]] && continue
  inc=${rest#*\"}; inc=${inc%%\"*}
  top=${inc%%/*}
  [[ $top == "$inc" ]] && continue # a file beside it, or a generated header
  if [[ $top == backends ]]; then tail=${inc#backends/}; top=backends/${tail%%/*}; fi
  [[ -e "$src/$inc" ]] || continue # not one of ours (a generated header)
  if [[ " $ok " != *" $top "* ]]; then
    echo "$rel:$lineno: includes \"$inc\" ($folder may include only: $ok)"
    status=1
  fi
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$src" || true)

if ((status)); then echo "include direction: FAILED"; else echo "include direction: ok"; fi
exit $status
