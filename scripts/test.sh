#!/usr/bin/env bash
# Builds and runs the test suites. With no arguments: the normal build and the
# AddressSanitizer + UndefinedBehaviorSanitizer build. Arguments name presets
# (default, asan, tsan) and, with "fuzz", a bounded libFuzzer run of the XML parser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default asan)
jobs=$(nproc)

for preset in "${presets[@]}"; do
  if [ "$preset" = fuzz ]; then
    scripts/fuzz.sh "${ORVANE_FUZZ_SECONDS:-60}"
    continue
  fi
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done
