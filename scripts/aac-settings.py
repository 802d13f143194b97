#!/usr/bin/env python3
"""Compares libavcodec AAC encoder settings at the rate and bit rate the MP4
writer uses for 8000 Hz mono (16 kb/s; full band is a cutoff at half the
rate, where libavcodec's default stops at 3200 Hz): encoding time of each and the
signal-to-noise ratio of the decoded audio against the source, on the
benchmark's audio and on a speech-like signal (voiced pulses at a gliding
pitch through three formant bands, a syllable envelope, noise bursts).

Usage: aac-settings.py BENCH_MEDIA_DIR
"""
import array
import math
import os
import subprocess
import sys
import tempfile
import time

SETTINGS = [
    ("twoloop (today's default)", []),
    ("twoloop, full band", ["-cutoff", "4000"]),
    ("fast", ["-aac_coder", "fast"]),
    ("fast, no TNS", ["-aac_coder", "fast", "-aac_tns", "0"]),
    ("fast, full band", ["-aac_coder", "fast", "-cutoff", "4000"]),
    ("fast, full band, no TNS", ["-aac_coder", "fast", "-cutoff", "4000", "-aac_tns", "0"]),
    ("fast, full band, no PNS", ["-aac_coder", "fast", "-cutoff", "4000", "-aac_pns", "0"]),
]
FF = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]


def pcm(path):
    a = array.array("h")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    return a


def snr(source, decoded):
    n = min(len(source), len(decoded))
    signal = sum(x * x for x in source[:n])
    noise = sum((x - y) * (x - y) for x, y in zip(source[:n], decoded[:n]))
    return 10 * math.log10(signal / noise) if noise else float("inf")


def main():
    media = sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench-media"
    with tempfile.TemporaryDirectory() as work:
        sources = {}
        bench = os.path.join(work, "bench.wav")
        subprocess.run(FF + ["-f", "alaw", "-ar", "8000", "-ac", "1", "-i", os.path.join(media, "audio.alaw"),
                             "-t", "120", bench], check=True)
        sources["benchmark audio (120 s)"] = bench
        speech = os.path.join(work, "speech.wav")
        voiced = ("aevalsrc='0.9*lt(mod(t*(110+40*sin(2*PI*0.37*t)),1),0.08)*(0.55+0.45*sin(2*PI*4*t))"
                  "*gt(sin(2*PI*0.5*t),-0.7)+0.08*(random(0)-0.5)*gt(sin(2*PI*4*t+1),0.8)':s=8000:d=120")
        graph = (voiced + ",asplit=3[a][b][c];[a]bandpass=f=600:width_type=q:w=4[x];"
                 "[b]bandpass=f=1400:width_type=q:w=5[y];[c]bandpass=f=2600:width_type=q:w=6[z];"
                 "[x][y][z]amix=inputs=3:normalize=0,volume=3")
        subprocess.run(FF + ["-f", "lavfi", "-i", graph, "-ac", "1", "-c:a", "pcm_s16le", speech], check=True)
        sources["speech-like (120 s)"] = speech
        print("| setting | " + " | ".join("%s: encode s, SNR dB" % k for k in sources) + " |")
        print("|---|" + "---|" * len(sources))
        for name, options in SETTINGS:
            cells = []
            for label, wav in sources.items():
                m4a = os.path.join(work, "out.m4a")
                best = None
                for _ in range(3):
                    start = time.monotonic()
                    subprocess.run(FF + ["-i", wav, "-c:a", "aac", "-b:a", "16k", "-threads", "1"] + options + [m4a],
                                   check=True)
                    took = time.monotonic() - start
                    best = took if best is None else min(best, took)
                raw_src = os.path.join(work, "src.raw")
                raw_dec = os.path.join(work, "dec.raw")
                subprocess.run(FF + ["-i", wav, "-f", "s16le", raw_src], check=True)
                subprocess.run(FF + ["-i", m4a, "-f", "s16le", "-ar", "8000", raw_dec], check=True)
                cells.append("%.2f, %.2f" % (best, snr(pcm(raw_src), pcm(raw_dec))))
            print("| %s | %s |" % (name, " | ".join(cells)))


if __name__ == "__main__":
    main()
