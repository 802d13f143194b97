#!/usr/bin/env python3
"""Times the conversion jobs of the benchmark side by side: every job once per
round, the rounds one after another (the first not counted), so that a drift
of the machine's speed touches every job alike. Prints each job's median wall
and CPU time (user + system), its ratios to ffmpeg's comparable job and to
the copy floor (cat of the input into a file) and its peak memory (the
largest resident set of the process).

With --compare OTHER_BUILD, that build's vintrel runs every vintrel job too,
in the same rounds, so that the two builds are compared side by side on a
busy machine; the last column then gives this build's wall time over the
other's.

Usage: bench-table.py --build BUILD --media DIR [--runs 5] [--threads N] [--compare OTHER_BUILD]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def run_once(argv, stdout_path):
    """Wall seconds, CPU seconds and peak resident kB of one run of argv."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if stdout_path:
        out.close()
    if proc.returncode != 0:
        raise RuntimeError("exited %d: %s" % (proc.returncode, err.strip().splitlines()[-1] if err.strip() else ""))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder with tools/vintrel/vintrel and bench/parallel_convert")
    parser.add_argument("--media", required=True, help="folder made by scripts/make-bench-media.sh")
    parser.add_argument("--out", help="folder for the outputs (default BUILD/bench-out)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    parser.add_argument("--vintrel", help="the vintrel to time (default BUILD/tools/vintrel/vintrel)")
    parser.add_argument("--parallel", help="the parallel_convert to time (default BUILD/bench/parallel_convert)")
    parser.add_argument("--compare", help="another build folder whose vintrel runs the same jobs alongside")
    args = parser.parse_args()

    vintrel = args.vintrel or os.path.join(args.build, "tools", "vintrel", "vintrel")
    parallel = args.parallel or os.path.join(args.build, "bench", "parallel_convert")
    out = args.out or os.path.join(args.build, "bench-out")
    os.makedirs(out, exist_ok=True)
    qrav, ts, mkv = (os.path.join(args.media, "recording." + e) for e in ("qrav", "ts", "mkv"))
    qrav1080 = os.path.join(args.media, "recording-1080p.qrav")
    hevc = os.path.join(args.media, "recording-h265.ts")
    ffmpeg = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
    n = args.threads

    def o(name):
        return os.path.join(out, name)

    # name, argv, file taking stdout, ffmpeg job compared with[, copy floor
    # when not the first job's]
    jobs = [
        ("cat QRAV (copy floor)", ["cat", qrav], o("copy.qrav"), None),
        ("ffmpeg TS -c copy -> MP4", ffmpeg + ["-i", ts, "-c", "copy", o("ffmpeg-ts.mp4")], None, None),
        ("ffmpeg MKV copy+AAC -> MP4", ffmpeg + ["-i", mkv, "-c:v", "copy", "-c:a", "aac", "-b:a", "16k",
                                                  o("ffmpeg-mkv.mp4")], None, None),
        ("vintrel QRAV -> MP4", [vintrel, "convert", "-q", qrav, "-o", o("qrav.mp4")], None,
         "ffmpeg MKV copy+AAC -> MP4"),
        ("vintrel QRAV -> FLV", [vintrel, "convert", "-q", qrav, "-o", o("qrav.flv")], None, None),
        ("vintrel QRAV -> ASF", [vintrel, "convert", "-q", qrav, "-o", o("qrav.asf")], None, None),
        ("vintrel TS -> MP4", [vintrel, "convert", "-q", ts, "-o", o("ts.mp4")], None,
         "ffmpeg TS -c copy -> MP4"),
        ("vintrel TS -> FLV", [vintrel, "convert", "-q", ts, "-o", o("ts.flv")], None, None),
    ]
    if os.path.exists(qrav1080):
        floor1080 = "cat QRAV 1080p (its copy floor)"
        jobs += [
            (floor1080, ["cat", qrav1080], o("copy-1080p.qrav"), None, floor1080),
            ("vintrel QRAV 1080p -> MP4", [vintrel, "convert", "-q", qrav1080, "-o", o("qrav-1080p.mp4")], None,
             None, floor1080),
            ("vintrel QRAV 1080p -> FLV", [vintrel, "convert", "-q", qrav1080, "-o", o("qrav-1080p.flv")], None,
             None, floor1080),
        ]
    if os.path.exists(hevc):
        jobs += [
            ("ffmpeg H.265 TS -c copy -tag:v hvc1 -> MP4",
             ffmpeg + ["-i", hevc, "-c", "copy", "-tag:v", "hvc1", o("ffmpeg-h265.mp4")], None, None),
            ("vintrel H.265 TS -> MP4", [vintrel, "convert", "-q", hevc, "-o", o("h265.mp4")], None,
             "ffmpeg H.265 TS -c copy -tag:v hvc1 -> MP4"),
        ]
    vob = os.path.join(args.media, "recording-mpeg2.vob")
    if os.path.exists(vob):
        jobs += [
            ("ffmpeg MPEG-2 VOB -c copy -> MP4", ffmpeg + ["-i", vob, "-c", "copy", o("ffmpeg-mpeg2.mp4")], None, None),
            ("vintrel MPEG-2 VOB -> MP4", [vintrel, "convert", "-q", vob, "-o", o("mpeg2.mp4")], None,
             "ffmpeg MPEG-2 VOB -c copy -> MP4"),
        ]
    # HLS of fragmented MP4 segments, 4 s each (vintrel's default), the
    # segments beside the playlist in the output folder.
    jobs += [
        ("ffmpeg TS -f hls fmp4", ffmpeg + ["-i", ts, "-c", "copy", "-bsf:a", "aac_adtstoasc", "-f", "hls",
                                            "-hls_segment_type", "fmp4", "-hls_time", "4",
                                            "-hls_playlist_type", "vod",
                                            "-hls_fmp4_init_filename", "ffmpeg-hls-init.mp4",
                                            "-hls_segment_filename", o("ffmpeg-hls-%d.m4s"),
                                            o("ffmpeg-hls.m3u8")], None, None),
        ("vintrel TS -> HLS", [vintrel, "convert", "-q", ts, "-o", o("ts.m3u8")], None, "ffmpeg TS -f hls fmp4"),
    ]
    if args.compare:
        other = os.path.join(args.compare, "tools", "vintrel", "vintrel")
        if not os.access(other, os.X_OK):
            sys.exit("bench: %s is missing; build it first" % other)
        for job in list(jobs):
            if job[0].startswith("vintrel "):
                argv = [other] + [a.replace(out + os.sep, out + os.sep + "other-") for a in job[1][1:]]
                jobs.append(("other build: " + job[0][len("vintrel "):], argv) + tuple(job[2:]))
    jobs += [
        ("API QRAV -> FLV, 1 thread", [parallel, "1", qrav, o("one-")], None, None),
        ("API QRAV -> FLV, %d threads" % n, [parallel, str(n), qrav, o("many-")], None, None),
    ]
    for tool in (vintrel, parallel):
        if not os.access(tool, os.X_OK):
            sys.exit("bench: %s is missing; build it first" % tool)
    if not shutil.which("ffmpeg"):
        sys.exit("bench: ffmpeg is missing")

    samples = {name: [] for name, *_ in jobs}
    failed = {}
    for round_ in range(args.runs + 1):
        for name, argv, stdout_path, *_ in jobs:
            if name in failed:
                continue
            # Outputs are removed first rather than overwritten, as each
            # conversion would be in real use.
            for f in os.listdir(out):
                os.remove(os.path.join(out, f))
            try:
                figures = run_once(argv, stdout_path)
            except RuntimeError as e:
                # A build that cannot do a job still gets the other rows.
                failed[name] = str(e)
                continue
            if round_ > 0:
                samples[name].append(figures)
        print("bench: round %d of %d done%s" % (round_, args.runs, " (warm-up)" if round_ == 0 else ""),
              file=sys.stderr)

    med = {}
    for name, *_ in jobs:
        if name in failed:
            continue
        walls = [s[0] for s in samples[name]]
        cpus = [s[1] for s in samples[name]]
        med[name] = (statistics.median(walls), statistics.median(cpus), max(s[2] for s in samples[name]),
                     min(walls), max(walls))
    floor = med[jobs[0][0]][0]
    size = os.path.getsize(qrav)
    print("input: %s, %.1f MB; %d counted runs of each job (medians; wall min-max in brackets); N = %d"
          % (qrav, size / 1e6, args.runs, n))
    print()
    print("| job | wall s | CPU s | vs ffmpeg | vs copy floor | peak RSS MB |%s"
          % (" vs other build |" if args.compare else ""))
    print("|---|---|---|---|---|---|%s" % ("---|" if args.compare else ""))
    for name, _, _, versus, *rest in jobs:
        if name in failed:
            print("| %s | failed: %s | | | | |" % (name, failed[name]))
            continue
        wall, cpu, rss, lo, hi = med[name]
        vs = "%.2f× (%s)" % (wall / med[versus][0], versus.split(" ", 1)[1]) if versus in med else "—"
        own_floor = med[rest[0]][0] if rest and rest[0] in med else floor
        mine = "other build: " + name[len("vintrel "):]
        compared = ""
        if args.compare:
            compared = " %.2f× |" % (wall / med[mine][0]) if name.startswith("vintrel ") and mine in med else " |"
        print("| %s | %.3f [%.3f–%.3f] | %.3f | %s | %.1f× | %.1f |%s"
              % (name, wall, lo, hi, cpu, vs, wall / own_floor, rss / 1024.0, compared))
    if jobs[-2][0] not in med or jobs[-1][0] not in med:
        return
    one = med[jobs[-2][0]][0]
    many = med[jobs[-1][0]][0]
    print()
    print("throughput of %d conversions at once: %.2f× one conversion's (%.2f × N; target at least 0.85 × N)"
          % (n, n * one / many, one / many))


if __name__ == "__main__":
    main()
