#!/usr/bin/env bash
# Builds the system and runs the main job on a throw-away virtual device (a fresh
# device folder, removed afterwards; keep it with ORVANE_KEEP_DEVICE=1): the engine
# starts with its default configuration, a text application comes to the front, the
# device console scans a few labels on the built-in scanner, and the job shows what
# the application received and the feedback that played.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

ovdevice=build/default/bin/ovdevice
device=$(mktemp -d -t orvane-device.XXXXXX)
rmdir "$device"
cleanup() {
  "$ovdevice" --device "$device" close NGORVANE >/dev/null 2>&1 || true
  "$ovdevice" --device "$device" close OVTextApp >/dev/null 2>&1 || true
  wait || true
  if [ "${ORVANE_KEEP_DEVICE:-0}" = 1 ]; then echo "Device kept at $device"; else rm -rf "$device"; fi
}
trap cleanup EXIT
"$ovdevice" init "$device" >/dev/null
export ORVANE_DEVICE_ROOT="$device"
say() { printf '\n== %s\n' "$*"; }

say "Starting the engine and a text application"
"$ovdevice" run '\Program Files\Orvane\Orvane.exe' DontRunOVCtlApp >/dev/null &
"$ovdevice" run '\Windows\OVTextApp.exe' >/dev/null &
for _ in $(seq 100); do "$ovdevice" front "Text Application" >/dev/null 2>&1 && break; sleep 0.1; done
"$ovdevice" windows

say "Scanning labels on the built-in scanner SCN1:"
"$ovdevice" scan --wait 30000 --type 11 "0123456789012"
"$ovdevice" scan --type 3 "ORVANE-4711" $'Gr\u00fc\u00dfe'
"$ovdevice" scan --type 15 --segment "-part2" --segment "-part3" "part1"

say "What the text application received"
# A read label is still on its way through the data path: wait until the last one is typed.
for _ in $(seq 100); do
  "$ovdevice" text "Text Application" | grep -q "part1-part2-part3" && break
  sleep 0.1
done
"$ovdevice" text "Text Application"

say "The feedback that played"
"$ovdevice" feedback

say "Stopping the engine"
"$ovdevice" close NGORVANE
wait %1 || true
