#!/usr/bin/env bash
# Makes the benchmark recording once into DIR (default build-bench/bench-media):
# 10 minutes of 704x576 25 fps H.264 at about 1.5 Mb/s (a moving test picture
# with noise, so that the bit rate is real) with 8000 Hz mono audio, as
#   recording.qrav  QRAV frames (H.264 + G.711 A-law)
#   recording.ts    MPEG-TS (H.264 + AAC)
#   recording.mkv   Matroska (H.264 + A-law)
#   recording-h265.ts  MPEG-TS of the same picture in H.265 (libx265's default
#                   B pictures, about 1 Mb/s) + AAC
#   recording.mpg   its first minute as an MPEG-2 program stream (H.264 + MPEG
#                   audio), for the scanning micro benchmark
# Files already there are kept; delete DIR to make them anew.
set -euo pipefail
dir=${1:-build-bench/bench-media}
seconds=${BENCH_SECONDS:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dir"
if [ -s "$dir/recording.qrav" ] && [ -s "$dir/recording.ts" ] && [ -s "$dir/recording.mkv" ] &&
   [ -s "$dir/recording.mpg" ] && [ -s "$dir/recording-h265.ts" ] &&
   [ "$(cat "$dir/seconds" 2>/dev/null)" = "$seconds" ]; then
  exit 0
fi
echo "make-bench-media: making the ${seconds} s benchmark recording in $dir (once)"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# One key frame a second, no B-frames, an access unit delimiter before every
# picture: what a recorder writes.
ff -f lavfi -i "testsrc2=size=704x576:rate=25,noise=alls=12:allf=t" -t "$seconds" \
   -c:v libx264 -preset veryfast -profile:v main -pix_fmt yuv420p \
   -b:v 1500k -maxrate 1600k -bufsize 3000k \
   -x264-params "aud=1:keyint=25:min-keyint=25:scenecut=0:bframes=0" -f h264 "$dir/video.h264"
# A voice-band mixture: two tones, one of them swept, and a little noise.
ff -f lavfi -i "aevalsrc=0.25*sin(2*PI*440*t)+0.2*sin(2*PI*(300+200*sin(2*PI*0.3*t))*t)+0.02*(random(0)-0.5):s=8000:d=$seconds" \
   -ac 1 -f alaw "$dir/audio.alaw"
python3 "$root/scripts/make-sample.py" -o "$dir/recording.qrav" --video "$dir/video.h264" --audio "$dir/audio.alaw" >/dev/null
ff -framerate 25 -f h264 -i "$dir/video.h264" -f alaw -ar 8000 -ac 1 -i "$dir/audio.alaw" \
   -map 0:v -map 1:a -c:v copy -c:a aac -b:a 16k -f mpegts "$dir/recording.ts"
ff -framerate 25 -f h264 -i "$dir/video.h264" -f alaw -ar 8000 -ac 1 -i "$dir/audio.alaw" \
   -map 0:v -map 1:a -c:v copy -c:a copy -f matroska "$dir/recording.mkv"
ff -f lavfi -i "testsrc2=size=704x576:rate=25,noise=alls=12:allf=t" \
   -f alaw -ar 8000 -ac 1 -i "$dir/audio.alaw" -t "$seconds" -map 0:v -map 1:a \
   -c:v libx265 -preset ultrafast -pix_fmt yuv420p -b:v 1000k \
   -x265-params "log-level=error:keyint=25:min-keyint=25:scenecut=0" -c:a aac -b:a 16k \
   -f mpegts "$dir/recording-h265.ts"
ff -i "$dir/recording.mkv" -t 60 -c:v copy -c:a mp2 -ar 16000 -b:a 32k -f vob "$dir/recording.mpg"
rm -f "$dir/video.h264"
echo "$seconds" > "$dir/seconds"
