#!/usr/bin/env python3
"""Converts the bundled sample and the test recordings with the Windows CLI
under Wine and with a Linux build of the same sources that has no AAC encoder
either; the outputs must be the same bytes once their creation times are
masked, and the Linux ffprobe must read the Windows output as expected."""

import argparse
import concurrent.futures
import json
import os
import struct
import subprocess
import sys

# The bundled sample, as scripts/make-sample.py makes it.
SAMPLE = {"video": "main", "width": 704, "height": 576, "frames": 100, "audio": "alaw",
          "sampleRate": 8000, "channels": 1}

ASF_FILE_PROPERTIES = bytes.fromhex("a1dcab8c47a9cf118ee400c00c205365")


def mask_mp4(data):
    """Zeroes the creation and modification times of mvhd, tkhd and mdhd."""
    out = bytearray(data)

    def walk(start, end):
        pos = start
        while pos + 8 <= end:
            size, kind = struct.unpack(">I4s", out[pos:pos + 8])
            header = 8
            if size == 1:
                size = struct.unpack(">Q", out[pos + 8:pos + 16])[0]
                header = 16
            elif size == 0:
                size = end - pos
            if size < header or pos + size > end:
                return
            if kind in (b"moov", b"trak", b"mdia"):
                walk(pos + header, pos + size)
            elif kind in (b"mvhd", b"tkhd", b"mdhd"):
                field = 8 if out[pos + header] == 1 else 4
                first = pos + header + 4
                out[first:first + 2 * field] = bytes(2 * field)
            pos += size

    walk(0, len(out))
    return bytes(out)


def mask_asf(data):
    """Zeroes the creation date of every File Properties Object."""
    out = bytearray(data)
    pos = out.find(ASF_FILE_PROPERTIES)
    while pos >= 0:
        # GUID, object size, file ID, file size, then the creation date.
        date = pos + 16 + 8 + 16 + 8
        out[date:date + 8] = bytes(8)
        pos = out.find(ASF_FILE_PROPERTIES, pos + 1)
    return bytes(out)


def masked(container, data):
    if container == "mp4":
        return mask_mp4(data)
    if container == "asf":
        return mask_asf(data)
    return data


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def expected_audio(container, info):
    """(codec, rate, channels) ffprobe should report, or None for no audio."""
    if container == "flv":
        # AAC goes into FLV as it is, also without a decoder.
        if info["audio"] == "aac":
            return ("aac", info["sampleRate"], info["channels"])
        return ("pcm_s16le", 11025 if info["sampleRate"] == 8000 else 22050, 1)
    if container == "asf":
        # Without a decoder AAC is left out; the stream is declared all the same.
        return ("pcm_s16le", 16000, 1)
    # MP4 without an AAC encoder: only AAC input keeps its audio.
    if info["audio"] == "aac":
        return ("aac", info["sampleRate"], info["channels"])
    return None


def probe_problems(container, path, info):
    result = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-show_streams", "-of", "json", path],
                            capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip():
        return ["ffprobe: " + (result.stderr.strip() or "exit %d" % result.returncode)]
    streams = json.loads(result.stdout).get("streams", [])
    problems = []
    video = [s for s in streams if s.get("codec_type") == "video"]
    audio = [s for s in streams if s.get("codec_type") == "audio"]
    codec = "mpeg4" if info["video"] == "mpeg4" else "h264"
    if len(video) != 1:
        problems.append("%d video streams" % len(video))
    else:
        v = video[0]
        got = (v.get("codec_name"), v.get("width"), v.get("height"), int(v.get("nb_read_packets", -1)))
        want = (codec, info["width"], info["height"], info["frames"])
        if got != want:
            problems.append("video %s, expected %s" % (got, want))
    want = expected_audio(container, info)
    got = [(a.get("codec_name"), int(a.get("sample_rate", 0)), a.get("channels")) for a in audio]
    if got != ([want] if want else []):
        problems.append("audio %s, expected %s" % (got, want))
    return problems


def convert(name, source, info, args):
    """Problems found for one input, an empty list when all is well."""
    ext = args.container
    win_out = os.path.join(args.out, "windows", name + "." + ext)
    linux_out = os.path.join(args.out, "linux", name + "." + ext)
    options = ["--stream"] if args.stream else []
    for path in (win_out, linux_out):
        if os.path.exists(path):
            os.remove(path)
    win = subprocess.run([args.wine_run, args.prefix, args.exe, "convert", "-q"] + options +
                         [wine_path(source), "-o", wine_path(win_out)], capture_output=True, text=True)
    linux = subprocess.run([args.reference, "convert", "-q"] + options + [source, "-o", linux_out],
                           capture_output=True, text=True)
    if linux.returncode != 0 or not os.path.exists(linux_out):
        return ["the Linux reference failed (%d): %s" % (linux.returncode, linux.stderr.strip())]
    # Without its 32-bit half Wine exits 0 having run nothing: the file tells.
    if win.returncode != 0 or not os.path.exists(win_out):
        return ["vintrel.exe under Wine failed (%d), no %s: %s" % (win.returncode, win_out, win.stderr.strip())]
    with open(win_out, "rb") as f:
        win_bytes = f.read()
    with open(linux_out, "rb") as f:
        linux_bytes = f.read()
    problems = []
    if not win_bytes:
        problems.append("empty output")
    a, b = masked(ext, win_bytes), masked(ext, linux_bytes)
    if a != b:
        first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        problems.append("differs from the Linux output at byte %d (%d bytes against %d)" % (first, len(a), len(b)))
    return problems + probe_problems(ext, win_out, info)


def read_manifest(recordings):
    inputs = []
    with open(os.path.join(recordings, "manifest.txt")) as f:
        for line in f:
            name, video, width, height, frames, audio, rate, channels = line.split()
            inputs.append((name, os.path.join(recordings, name + ".qrav"),
                           {"video": video, "width": int(width), "height": int(height), "frames": int(frames),
                            "audio": audio, "sampleRate": int(rate), "channels": int(channels)}))
    return inputs


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--container", choices=["flv", "asf", "mp4"], required=True)
    parser.add_argument("--stream", action="store_true", help="the FLV or ASF stream form, into the file")
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--exe", required=True, help="vintrel.exe")
    parser.add_argument("--reference", required=True, help="the Linux CLI built without an AAC encoder")
    parser.add_argument("--recordings", required=True, help="folder with manifest.txt and the recordings")
    parser.add_argument("--sample", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    for sub in ("windows", "linux"):
        os.makedirs(os.path.join(args.out, sub), exist_ok=True)

    inputs = [("sample", args.sample, SAMPLE)] + read_manifest(args.recordings)
    # FLV carries H.264 only.
    if args.container == "flv":
        inputs = [i for i in inputs if i[2]["video"] != "mpeg4"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda i: (i[0], convert(i[0], i[1], i[2], args)), inputs))
    failed = 0
    for name, problems in results:
        print("%-32s %s" % (name, "ok" if not problems else "FAILED"))
        for p in problems:
            print("    " + p)
        failed += bool(problems)
    form = args.container + (" stream form" if args.stream else "")
    print("%s: %d passed, %d failed" % (form, len(results) - failed, failed))
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
