#!/usr/bin/env bash
# Installs what is missing, builds Jotwing and runs the whole test suite (unit, integration,
# desktop), then fuzzes the parser for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset default
cmake --build --preset default
ctest --preset default --no-tests=error -j2

# The parser's fuzz target, bounded in time (FUZZ_SECONDS, default 60).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target parse_fuzzer
mkdir -p build-fuzz/corpus
./build-fuzz/fuzz/parse_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 \
  -print_final_stats=1 build-fuzz/corpus fuzz/seeds
