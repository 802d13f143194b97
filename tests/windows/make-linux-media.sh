#!/usr/bin/env bash
# The Linux side's part of the Windows tests, run before them: the
# recordings for the conversions under Wine (and a stream with damaged
# parameter sets for the host's log callback), and the media of the h264 and
# parse unit tests, which their Linux builds make into the Linux build's media
# cache when they run (the Windows builds of the same tests read it there).
#   make-linux-media.sh LINUX_BUILD RECORDINGS_DIR
set -euo pipefail
linux_build=$1 recordings=$2
for program in write_recordings unit_h264 unit_parse; do
  if [ ! -x "$linux_build/tests/$program" ]; then
    echo "FAILED: $linux_build/tests/$program is missing; build the Linux side first (make build)"
    exit 1
  fi
done
"$linux_build/tests/write_recordings" "$recordings"
bash "$(dirname "$0")/../support/make-damaged-sps.sh" "$recordings/damaged_sps.ts"
for unit in unit_h264 unit_parse; do
  log="$recordings/$unit.log"
  if ! TZ=UTC "$linux_build/tests/$unit" --gtest_brief=1 >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: $unit on Linux"
    exit 1
  fi
  echo "$unit: $(grep -c '' "$log") lines of output, media made"
done
echo "linux media ok"
