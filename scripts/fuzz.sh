#!/usr/bin/env bash
# Builds the fuzzers with clang (ASan + UBSan) and runs each for a bounded time on a
# scratch copy of its seed corpus: the XML parser for the given seconds (default 60),
# the registry text reader for half as long. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target XmlParseFuzzer RegTextFuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # name, binary, corpus, seconds
  mkdir -p "$work/$1"
  cp -r "$3"/. "$work/$1/"
  echo "=== fuzz: $1 for ${4}s"
  (cd "$work" && "$root/$2" -max_total_time="$4" -max_len=65536 -rss_limit_mb=4096 -print_final_stats=1 "$work/$1")
}
run xml build/fuzz/Implementation/Common/Xml/XmlParseFuzzer Implementation/Common/Xml/FuzzCorpus "$seconds"
run registry build/fuzz/Implementation/Platform/Registry/RegTextFuzzer Implementation/Platform/Registry/FuzzCorpus $((seconds / 2))
