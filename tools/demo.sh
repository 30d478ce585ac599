#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make demo: dorvane in this terminal against the simulated radio. The radio starts with VFO A on
# 14.195.000 and VFO B 3 kHz below; tools/demo-knob, from a second terminal, turns its VFO A knob,
# switches it off and on and makes it silent. The first VFO B command the radio gets (the first
# space bar, once tracking retunes VFO B) starts its knob turning by itself. Alt-X in dorvane ends
# both.
#
#   tools/demo.sh [BUILD]     (default: build)
#
# The radio's run directory, where tools/demo-knob finds it, is DORVANE_DEMO_RUN (default:
# BUILD/demo): control, the FIFO of its control input; answers, what it answers there; radio.log,
# its log; pid.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
radio_bin="$build/dorvane-radio"
dorvane_bin="$build/dorvane"
run=${DORVANE_DEMO_RUN:-$build/demo}
radio_pid=""
watcher_pid=""

cleanup() {
  for pid in $watcher_pid $radio_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

rm -rf "$run"
mkdir -p "$run"
mkfifo "$run/control"

# The FIFO opened for reading and writing: the radio holds a writer itself, so its control input
# never ends, and each tools/demo-knob writes one line into it.
"$radio_bin" --vfoa 14195000 --vfob 14192000 --keep --log "$run/radio.log" \
  <>"$run/control" >"$run/answers" 2>"$run/radio.err" &
radio_pid=$!
echo "$radio_pid" >"$run/pid"

device=""
for _ in $(seq 1 100); do
  device=$(head -n 1 "$run/answers" 2>/dev/null || true)
  [ -n "$device" ] && break
  sleep 0.05
done
if [ -z "$device" ] || [ ! -e "$device" ]; then
  echo "dorvane-radio did not start:" >&2
  cat "$run/radio.err" >&2
  exit 1
fi

# The first VFO B set command in the radio's log ("rx FB" and digits) starts the sweep.
# (tail follows the log until the radio ends.)
(
  grep -q -m 1 ' rx FB[0-9]' < <(tail -n +1 -F --pid="$radio_pid" "$run/radio.log" 2>/dev/null) &&
    echo "sweep on" >"$run/control"
) &
watcher_pid=$!

knob=tools/demo-knob
[ "$build" = build ] && [ -z "${DORVANE_DEMO_RUN:-}" ] || knob="DORVANE_DEMO_RUN=$run $knob"
cat <<TEXT
dorvane against dorvane-radio, a simulated Kenwood radio:
VFO A on 14.195.000, VFO B 3 kHz below. From a second terminal in $(pwd):
  $knob +1000    turn the VFO A knob up 1 kHz (-500: down 500 Hz)
  $knob off      switch the radio off (on: on again)
  $knob silent   make the radio silent (talk: it answers again)
In dorvane the space bar switches tracking on (VFO B follows VFO A), and from
then on the radio's knob also turns by itself. Alt-X ends dorvane and the radio.
TEXT
if [ -t 0 ]; then
  read -r -p "Press Enter to start dorvane. " _
fi

status=0
DORVANE_COM1="$device" "$dorvane_bin" || status=$?
exit "$status"
