#!/usr/bin/env bash
# The benchmark of `make bench`: the micro benchmarks of the bench build, then
# the conversion jobs timed side by side with ffmpeg and the copy floor on a
# 10-minute recording made once under the build folder (bench/README.md says
# how to read the table).
#   BENCH_RUNS=N     counted runs of each job (default 5)
#   BENCH_MICRO=0    skip the micro benchmarks
#   BENCH_THREADS=N  conversions at once in the throughput job (default: cores)
#   BENCH_COMPARE=DIR  another build whose vintrel runs the same jobs alongside
set -euo pipefail
build=${1:-build-bench}
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/make-bench-media.sh" "$build/bench-media"
export VT_BENCH_MEDIA="$build/bench-media"
if [ "${BENCH_MICRO:-1}" != 0 ]; then
  shopt -s nullglob
  for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b"
  done
fi
echo "== conversions side by side"
python3 "$root/scripts/bench-table.py" --build "$build" --media "$build/bench-media" \
  --runs "${BENCH_RUNS:-5}" --threads "${BENCH_THREADS:-$(nproc)}" ${BENCH_COMPARE:+--compare "$BENCH_COMPARE"}
