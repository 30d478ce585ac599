#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzzer in BUILD/fuzz for SECONDS each, starting from the seed corpus kept in
# fuzz/corpus/<name> (read only) plus a working corpus in BUILD/fuzz-corpus/<name>, and prints
# the executions of each. A property broken or a sanitizer report fails the run; the input that
# did it is left in BUILD/fuzz-crashes.
#   fuzz/run.sh BUILD SECONDS [NAME...]
set -euo pipefail
build=${1:?build directory}
seconds=${2:?seconds per fuzzer}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cpp; do names+=("$(basename "$f" _fuzz.cpp)"); done
fi
mkdir -p "$build/fuzz-crashes"
status=0
for name in "${names[@]}"; do
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work" "$here/corpus/$name"
  log="$build/fuzz-$name.log"
  if "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
      -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-crashes/$name-" \
      "$work" "$here/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $name: ${runs:-?} executions in ${seconds}s, no finding"
  else
    echo "fuzz $name: FINDING, see $log"
    grep -E 'property broken|ERROR:|SUMMARY' "$log" | head -5 || true
    status=1
  fi
done
exit $status
