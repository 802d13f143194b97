#!/usr/bin/env bash
# Runs the fuzz harnesses of a fuzz build, `jobs` of them at a time, each for
# the given number of seconds, on a work corpus kept in the build folder and
# its seeds from fuzz/corpus/<name>. Every input may be up to 1 MiB and must
# finish within a second and 512 MB. FUZZ_TARGETS (names without fuzz_,
# space-separated) limits the run to some harnesses. Each harness's log is
# <build>/fuzz-logs/<name>.log; a crashing input goes to
# <build>/fuzz-artifacts/<name>/. Prints one line per harness: executions and
# the coverage of libFuzzer's last report; fails when any harness found
# something.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-1}
shopt -s nullglob
mkdir -p "$build/fuzz-logs"

run_one() {
  local harness=$1 seconds=$2 build=$3
  local name target work artifacts log
  name=$(basename "$harness")
  target=${name#fuzz_}
  work="$build/fuzz-work/$target"
  artifacts="$build/fuzz-artifacts/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$work" "$artifacts"
  local seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds+=("fuzz/corpus/$target")
  [ -d "tests/regress/$target" ] && seeds+=("tests/regress/$target")
  local status=0
  "$harness" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=1 -max_len=1048576 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -E '^#[0-9]+' "$log" | tail -n1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  if [ "$status" -eq 0 ]; then
    echo "$target: clean for ${seconds}s, ${runs:-?} executions, ${cov:-no coverage line}"
  else
    echo "$target: FOUND something (exit $status) after ${runs:-?} executions, see $log"
  fi
  return "$status"
}
export -f run_one

targets=()
for harness in "$build"/fuzz/fuzz_*; do
  [ -x "$harness" ] || continue
  name=$(basename "$harness")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" ${name#fuzz_} "* ]]; then
    continue
  fi
  targets+=("$harness")
done
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz harnesses in $build/fuzz" >&2; exit 1; }
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
