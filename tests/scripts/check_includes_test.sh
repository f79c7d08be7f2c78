#!/usr/bin/env bash
# The include-direction check passes on the sources and fails on each planted wrong include.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/scripts/check-includes.sh"
failures=0

bash "$check" "$root/src" >/dev/null || { echo "FAIL: the sources break the include direction"; bash "$check" "$root/src"; failures=1; }

# including file | included file | expected (pass/fail)
cases=(
  "platform/seam.h|app/logic.h|fail"
  "base/helper.h|capture/logic.h|fail"
  "base/helper.h|platform/seam.h|pass"
  "app/logic.h|ui/window.h|fail"
  "app/logic.h|backends/desktop/impl.h|fail"
  "app/logic.h|platform/seam.h|pass"
  "ui/window.h|backends/x11/impl.h|fail"
  "ui/window.h|main/root.h|fail"
  "ui/window.h|windows/model.h|pass"
  "backends/desktop/impl.h|backends/x11/impl.h|fail"
  "backends/desktop/impl.h|ui/window.h|fail"
  "backends/desktop/impl.h|stores/logic.h|pass"
  "main/root.h|backends/x11/impl.h|pass"
)
for c in "${cases[@]}"; do
  IFS='|' read -r from to expected <<<"$c"
  tree=$(mktemp -d)
  mkdir -p "$tree/$(dirname "$from")" "$tree/$(dirname "$to")"
  echo "#pragma once" > "$tree/$to"
  printf '#pragma once\n#include "%s"\n' "$to" > "$tree/$from"
  if bash "$check" "$tree" >/dev/null; then got=pass; else got=fail; fi
  rm -rf "$tree"
  if [[ $got != "$expected" ]]; then echo "FAIL: $from including $to: expected $expected, got $got"; failures=1; fi
done
((failures)) && exit 1
echo "include direction check: all cases as expected"
