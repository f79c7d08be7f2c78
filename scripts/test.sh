#!/usr/bin/env bash
# Installs what is missing, builds Jotwing and runs the whole test suite (unit, integration and
# desktop tests), builds and checks the Debian package, then fuzzes the parser for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset default
cmake --build --preset default
ctest --preset default --no-tests=error -j2 2>&1 | tee build/ctest.log
summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build/ctest.log | tail -1)"

# The Debian package, built from this build and checked (lintian, its contents, and its
# dependencies on a fresh Debian 12).
bash scripts/package.sh build

# The parser's fuzz target, bounded in time (FUZZ_SECONDS, default 60).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target parse_fuzzer
mkdir -p build-fuzz/corpus
if ! ./build-fuzz/fuzz/parse_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 \
    -print_final_stats=1 build-fuzz/corpus fuzz/seeds >build-fuzz/fuzz.log 2>&1; then
  tail -60 build-fuzz/fuzz.log
  echo "parse fuzzer found a failure (build-fuzz/fuzz.log)"
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units)' build-fuzz/fuzz.log || true

# Restate the suite's result last, so it is the closing line.
total=$(sed -E 's/.* out of ([0-9]+)/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
echo "ctest: $((total - failed)) passed, ${failed} failed"
