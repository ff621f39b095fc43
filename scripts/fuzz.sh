#!/usr/bin/env bash
# Builds the XML parse fuzzer with clang (ASan + UBSan) and runs it for a bounded time
# on a scratch copy of the seed corpus. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target XmlParseFuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r Implementation/Common/Xml/FuzzCorpus "$work/corpus"
echo "=== fuzz: XmlParseFuzzer for ${seconds}s"
build/fuzz/Implementation/Common/Xml/XmlParseFuzzer -max_total_time="$seconds" -max_len=65536 \
  -rss_limit_mb=4096 -print_final_stats=1 "$work/corpus"
