#!/usr/bin/env bash
# make demo: dorvane in this terminal against the simulated radio, whose VFO A knob is being
# turned. Alt-X in dorvane ends both.
set -euo pipefail

build=${1:-build}
radio_bin="$build/dorvane-radio"
dorvane_bin="$build/dorvane"
work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-demo.XXXXXX")
radio_pid=""

cleanup() {
  if [ -n "$radio_pid" ]; then
    kill "$radio_pid" 2>/dev/null || true
    wait "$radio_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# VFO B starts 3 kHz above VFO A; --sweep turns the VFO A knob as an operator would.
"$radio_bin" --vfoa 14195000 --vfob 14198000 --sweep --keep </dev/null >"$work/radio.out" 2>&1 &
radio_pid=$!

device=""
for _ in $(seq 1 100); do
  device=$(head -n 1 "$work/radio.out" 2>/dev/null || true)
  [ -n "$device" ] && break
  sleep 0.05
done
if [ -z "$device" ] || [ ! -e "$device" ]; then
  echo "dorvane-radio did not start:" >&2
  cat "$work/radio.out" >&2
  exit 1
fi

status=0
DORVANE_COM1="$device" "$dorvane_bin" || status=$?
exit "$status"
