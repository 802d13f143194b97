#!/usr/bin/env bash
# Writes an H.264 transport stream (ffmpeg, libx264 Main profile, a key frame
# with its SPS every 5 pictures) whose first DAMAGED sequence parameter sets
# claim profile 35, which the H.264 analysis refuses ("Invalid profile: 35");
# the pictures after them still convert.
#   make-damaged-sps.sh OUT [DAMAGED]
set -euo pipefail
out=$1 damaged=${2:-6}
# Written under names of its own and moved into place, so that test processes
# that make it at the same time do not meet halfway.
tmp="$out.$$.ts"
mkdir -p "$(dirname "$out")"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25 -t 4 -c:v libx264 -profile:v main \
  -g 5 -keyint_min 5 -sc_threshold 0 -pix_fmt yuv420p -f mpegts "$tmp"
python3 - "$tmp" "$out.$$" "$damaged" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
left, at = int(sys.argv[3]), 0
while left > 0:
    at = data.find(b'\x00\x00\x00\x01\x67', at)
    if at < 0:
        sys.exit('fewer SPS than asked to damage')
    data[at + 5] = 35  # profile_idc, the first byte after the NAL header
    left -= 1
    at += 5
open(sys.argv[2], 'wb').write(data)
PY
rm -f "$tmp"
mv -f "$out.$$" "$out"
