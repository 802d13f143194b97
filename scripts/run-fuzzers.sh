#!/usr/bin/env bash
# Runs every fuzz harness for the given number of seconds each.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
shopt -s nullglob
for harness in "$build"/fuzz/fuzz_*; do
  [ -x "$harness" ] || continue
  name=$(basename "$harness")
  corpus="fuzz/corpus/${name#fuzz_}"
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  echo "== $name for ${seconds}s"
  "$harness" -max_total_time="$seconds" -print_final_stats=1 "$work" "${seeds[@]}"
done
