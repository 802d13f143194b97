#!/usr/bin/env bash
# Runs every benchmark binary of the bench build.
set -euo pipefail
build=${1:-build-bench}
shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built yet"
