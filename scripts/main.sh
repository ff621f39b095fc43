#!/usr/bin/env bash
# Builds the system and runs the main job on a throw-away virtual device: a fresh
# device folder that is removed afterwards (keep it with ORVANE_KEEP_DEVICE=1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

device=$(mktemp -d -t orvane-device.XXXXXX)
if [ "${ORVANE_KEEP_DEVICE:-0}" = 1 ]; then
  echo "Device kept at $device"
else
  trap 'rm -rf "$device"' EXIT
fi
touch "$device/.orvane-device"
export ORVANE_DEVICE_ROOT="$device"

# Until the engine runs, the main job shows the configuration library at work.
build/default/Implementation/Common/Xml/XmlConfigDemo
