#!/usr/bin/env python3
"""Makes examples/sample.qrav: a few seconds of H.264 (704x576, 25 fps, Main
profile) with G.711 A-law audio (8000 Hz, mono), wrapped into QRAV frames.

Key frames carry the picture size (record 0x80) and the encoding and frame
rate (record 0x81); audio frames carry their format (record 0x83); every frame
has a valid header checksum and a CRC-32 payload check (record 0x88).
Needs ffmpeg with libx264; uses only the Python standard library.
--video and --audio wrap given media instead (Annex B H.264 of that size and
rate, starting with an access unit delimiter; raw 8000 Hz A-law).
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT, RATE = 704, 576, 25
SAMPLE_RATE = 8000
AUDIO_FRAME_BYTES = 320  # 40 ms of A-law
VIDEO_H264, AUDIO_ALAW = 8, 14
KIND_INTRA, KIND_PREDICTED, KIND_AUDIO = 0xFD, 0xFC, 0xF0
START = (2024, 3, 1, 8, 0, 0)


def ffmpeg(args, out):
    cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args + [out]
    subprocess.run(cmd, check=True)
    with open(out, "rb") as f:
        return f.read()


def make_media(seconds, workdir):
    video = ffmpeg(["-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=%d" % (WIDTH, HEIGHT, RATE),
                    "-t", str(seconds), "-c:v", "libx264", "-profile:v", "main", "-pix_fmt", "yuv420p",
                    "-threads", "1", "-b:v", "300k", "-maxrate", "400k", "-bufsize", "800k",
                    "-x264-params", "aud=1:keyint=%d:min-keyint=%d:scenecut=0:bframes=0" % (RATE, RATE),
                    "-f", "h264"], os.path.join(workdir, "video.h264"))
    audio = ffmpeg(["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=%d:duration=%s" % (SAMPLE_RATE, seconds),
                    "-ac", "1", "-f", "alaw"], os.path.join(workdir, "audio.alaw"))
    return video, audio


def nal_starts(data):
    """Offsets of the bytes after each 00 00 01 start code."""
    i = data.find(b"\x00\x00\x01")
    while i >= 0:
        yield i + 3
        i = data.find(b"\x00\x00\x01", i + 3)


def access_units(annexb):
    """Access units, each from its access unit delimiter (NAL type 9) on."""
    starts = []
    for p in nal_starts(annexb):
        if p < len(annexb) and annexb[p] & 0x1F == 9:
            s = p - 3
            starts.append(s - 1 if s > 0 and annexb[s - 1] == 0 else s)
    return [annexb[s:e] for s, e in zip(starts, starts[1:] + [len(annexb)])]


def is_key(unit):
    return any(p < len(unit) and unit[p] & 0x1F == 5 for p in nal_starts(unit))


def packed_time(milliseconds):
    year, month, day, hour, minute, second = START
    t = hour * 3600 + minute * 60 + second + milliseconds // 1000
    day += t // 86400
    t %= 86400
    return ((year - 2000) << 26 | month << 22 | day << 17 | (t // 3600) << 12 | (t // 60 % 60) << 6 | t % 60)


def frame(kind, sequence, milliseconds, records, payload):
    records += bytes([0x88]) + struct.pack("<I", zlib.crc32(payload)) + bytes([0, 0, 2])
    length = 24 + len(records) + len(payload) + 8
    head = b"QRAV" + bytes([kind, 0, 0, 0]) + struct.pack(
        "<IIIHB", sequence, length, packed_time(milliseconds), milliseconds & 0xFFFF, len(records))
    head += bytes([sum(head) & 0xFF])
    return head + records + payload + b"qrav" + struct.pack("<I", length)


def build(units, audio):
    video_records = bytes([0x80, 0, WIDTH // 8, HEIGHT // 8]) + bytes([0x81, 0, VIDEO_H264, RATE])
    audio_records = bytes([0x83, 1, AUDIO_ALAW, 0])  # rate index 0: 8000 Hz
    chunks = [audio[i:i + AUDIO_FRAME_BYTES] for i in range(0, len(audio), AUDIO_FRAME_BYTES)]
    out = bytearray()
    v = a = 0
    while v < len(units) or a < len(chunks):
        # Start times v / RATE and a * AUDIO_FRAME_BYTES / SAMPLE_RATE, compared exactly.
        take_video = v < len(units) and (a >= len(chunks) or
                                         v * SAMPLE_RATE <= a * AUDIO_FRAME_BYTES * RATE)
        if take_video:
            key = is_key(units[v])
            out += frame(KIND_INTRA if key else KIND_PREDICTED, v, v * 1000 // RATE,
                         video_records if key else b"", units[v])
            v += 1
        else:
            out += frame(KIND_AUDIO, a, a * AUDIO_FRAME_BYTES * 1000 // SAMPLE_RATE, audio_records, chunks[a])
            a += 1
    return bytes(out), v, a


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default=os.path.join(root, "examples", "sample.qrav"))
    parser.add_argument("--seconds", type=int, default=4)
    parser.add_argument("--video", help="Annex B H.264 file to wrap instead of making one")
    parser.add_argument("--audio", help="raw A-law file (8000 Hz mono) to wrap instead of making one")
    args = parser.parse_args()
    if bool(args.video) != bool(args.audio):
        sys.exit("make-sample: --video and --audio go together")
    if args.video:
        with open(args.video, "rb") as f:
            video = f.read()
        with open(args.audio, "rb") as f:
            audio = f.read()
    else:
        with tempfile.TemporaryDirectory() as workdir:
            video, audio = make_media(args.seconds, workdir)
    units = access_units(video)
    if not units or not is_key(units[0]):
        sys.exit("make-sample: ffmpeg gave no H.264 access units starting with a key frame")
    stream, nv, na = build(units, audio)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "wb") as f:
        f.write(stream)
    print("%s: %d video frames, %d audio frames, %d bytes" % (args.output, nv, na, len(stream)))


if __name__ == "__main__":
    main()
