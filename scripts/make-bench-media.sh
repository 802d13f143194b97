#!/usr/bin/env bash
# Makes the benchmark recording once into DIR (default build-bench/bench-media):
# 10 minutes of 704x576 25 fps H.264 at about 1.5 Mb/s (a moving test picture
# with noise, so that the bit rate is real) with 8000 Hz mono audio, as
#   recording.qrav  QRAV frames (H.264 + G.711 A-law)
#   recording.ts    MPEG-TS (H.264 + AAC)
#   recording.mkv   Matroska (H.264 + A-law)
#   recording.mpg   its first minute as an MPEG-2 program stream (H.264 + MPEG
#                   audio), for the scanning micro benchmark
# and, apart from them, 2 minutes of 1920x1080 at about 4 Mb/s with the same
# audio as recording-1080p.qrav (BENCH_1080P_SECONDS; 0 makes none), and the
# 704x576 picture in H.265 (libx265 ultrafast with its B pictures, about
# 1 Mb/s) with AAC as recording-h265.ts, and in MPEG-2 video (about 3 Mb/s,
# a key frame every 12 pictures) with 48 kHz MPEG audio as an MPEG-2 program
# stream (VOB) recording-mpeg2.vob, each as long as the others.
# Files already there are kept; delete DIR to make them anew.
set -euo pipefail
dir=${1:-build-bench/bench-media}
seconds=${BENCH_SECONDS:-600}
seconds1080=${BENCH_1080P_SECONDS:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dir"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# The large picture, made on its own so that adding it keeps the rest.
if [ "$seconds1080" != 0 ] && { [ ! -s "$dir/recording-1080p.qrav" ] ||
   [ "$(cat "$dir/seconds-1080p" 2>/dev/null)" != "$seconds1080" ]; }; then
  echo "make-bench-media: making the ${seconds1080} s 1080p recording in $dir (once)"
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=25,noise=alls=8:allf=t" -t "$seconds1080" \
     -c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p \
     -b:v 4000k -maxrate 4300k -bufsize 8000k \
     -x264-params "aud=1:keyint=25:min-keyint=25:scenecut=0:bframes=0" -f h264 "$dir/video-1080p.h264"
  ff -f lavfi -i "aevalsrc=0.25*sin(2*PI*440*t)+0.02*(random(0)-0.5):s=8000:d=$seconds1080" \
     -ac 1 -f alaw "$dir/audio-1080p.alaw"
  python3 "$root/scripts/make-sample.py" -o "$dir/recording-1080p.qrav" --video "$dir/video-1080p.h264" \
    --audio "$dir/audio-1080p.alaw" >/dev/null
  rm -f "$dir/video-1080p.h264" "$dir/audio-1080p.alaw"
  echo "$seconds1080" > "$dir/seconds-1080p"
fi
# H.265, made on its own as well.
if [ ! -s "$dir/recording-h265.ts" ] || [ "$(cat "$dir/seconds-h265" 2>/dev/null)" != "$seconds" ]; then
  echo "make-bench-media: making the ${seconds} s H.265 recording in $dir (once)"
  ff -f lavfi -i "testsrc2=size=704x576:rate=25,noise=alls=12:allf=t" \
     -f lavfi -i "aevalsrc=0.25*sin(2*PI*440*t)+0.02*(random(0)-0.5):s=8000" -t "$seconds" \
     -map 0:v -map 1:a -c:v libx265 -preset ultrafast -pix_fmt yuv420p -b:v 1000k \
     -x265-params "log-level=error:keyint=25:min-keyint=25:scenecut=0" -c:a aac -b:a 16k \
     -f mpegts "$dir/recording-h265.ts"
  echo "$seconds" > "$dir/seconds-h265"
fi
# MPEG-2 video, made on its own as well.
if [ ! -s "$dir/recording-mpeg2.vob" ] || [ "$(cat "$dir/seconds-mpeg2" 2>/dev/null)" != "$seconds" ]; then
  echo "make-bench-media: making the ${seconds} s MPEG-2 video recording in $dir (once)"
  ff -f lavfi -i "testsrc2=size=704x576:rate=25,noise=alls=12:allf=t" \
     -f lavfi -i "aevalsrc=0.25*sin(2*PI*440*t)+0.02*(random(0)-0.5):s=48000" -t "$seconds" \
     -map 0:v -map 1:a -c:v mpeg2video -b:v 3000k -maxrate 3500k -bufsize 1835k -g 12 -bf 2 \
     -c:a mp2 -b:a 128k -f vob "$dir/recording-mpeg2.vob"
  echo "$seconds" > "$dir/seconds-mpeg2"
fi
if [ -s "$dir/recording.qrav" ] && [ -s "$dir/recording.ts" ] && [ -s "$dir/recording.mkv" ] &&
   [ -s "$dir/recording.mpg" ] &&
   [ "$(cat "$dir/seconds" 2>/dev/null)" = "$seconds" ]; then
  exit 0
fi
echo "make-bench-media: making the ${seconds} s benchmark recording in $dir (once)"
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
ff -i "$dir/recording.mkv" -t 60 -c:v copy -c:a mp2 -ar 16000 -b:a 32k -f vob "$dir/recording.mpg"
rm -f "$dir/video.h264"
echo "$seconds" > "$dir/seconds"
