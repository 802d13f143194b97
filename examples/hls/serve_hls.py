#!/usr/bin/env python3
"""Serves a folder that a conversion is writing as HLS, and a page that plays it.

  python3 examples/hls/serve_hls.py [--vintrel PATH] [--port 8080] [--seconds N]
                                    [--segment D] [--hls-list-size N]
                                    [--folder DIR] [--hlsjs DIR] [RECORDING]

With RECORDING, `vintrel convert --to hls - -o DIR/live.m3u8` runs on it
(fed over N seconds with --seconds, as a camera would deliver it) and writes
into the folder (a new temporary one unless --folder names one), with
--segment and --hls-list-size passed on to it (a live window of N segments
instead of an archive). Without it,
the folder is served as it is: point it at the folder of a conversion you
run yourself (`vintrel convert --to hls IN -o DIR/live.m3u8`). Open
http://127.0.0.1:8080/ and the page plays DIR/live.m3u8 through hls.js while
segments keep arriving. hls.js comes from npm: `make test` installs it into
tests/e2e/browser/hlsjs (or name its dist folder with --hlsjs). Only
localhost is served.
"""
import argparse
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TYPES = {".m3u8": "application/vnd.apple.mpegurl", ".m4s": "video/iso.segment", ".mp4": "video/mp4",
         ".js": "text/javascript", ".html": "text/html; charset=utf-8"}


def find_vintrel(given):
    if given:
        return given
    built = os.path.join(ROOT, "build", "tools", "vintrel", "vintrel")
    return shutil.which("vintrel") or built


def convert(vintrel, recording, folder, seconds, settings):
    """Runs the conversion into the folder, fed over seconds."""
    data = open(recording, "rb").read()
    proc = subprocess.Popen([vintrel, "convert", "-q", "-y", "--to", "hls", "--block-size", "4096"] + settings +
                            ["-", "-o", os.path.join(folder, "live.m3u8")], stdin=subprocess.PIPE)
    piece = 4096
    pieces = max(1, (len(data) + piece - 1) // piece)
    try:
        for i in range(pieces):
            proc.stdin.write(data[i * piece:(i + 1) * piece])
            proc.stdin.flush()
            if seconds > 0:
                time.sleep(seconds / pieces)
        proc.stdin.close()
    except BrokenPipeError:
        pass
    print("serve_hls: the conversion ended with exit code %d" % proc.wait())


def make_handler(folder, hlsjs):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/":
                file = os.path.join(HERE, "index.html")
            elif path == "/hls.min.js":
                file = os.path.join(hlsjs, "hls.min.js")
            else:
                # Only the folder's own files, never a path out of it.
                file = os.path.join(folder, os.path.basename(path))
            try:
                with open(file, "rb") as f:
                    body = f.read()
            except OSError:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(os.path.splitext(file)[1], "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            # The playlist changes under the same name while the conversion runs.
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recording", nargs="?")
    parser.add_argument("--vintrel")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("--segment", help="segment length in seconds (default 4)")
    parser.add_argument("--hls-list-size", help="keep a live window of N segments (default: all)")
    parser.add_argument("--folder")
    parser.add_argument("--hlsjs", default=os.path.join(ROOT, "tests", "e2e", "browser", "hlsjs", "node_modules",
                                                        "hls.js", "dist"))
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.hlsjs, "hls.min.js")):
        parser.error("no hls.min.js in %s: run `bash scripts/install-deps.sh test` or give --hlsjs" % args.hlsjs)
    if not args.recording and not args.folder:
        parser.error("give a RECORDING to convert, or the --folder a conversion writes")
    folder = args.folder or tempfile.mkdtemp(prefix="vintrel-hls-")
    os.makedirs(folder, exist_ok=True)
    if args.recording:
        settings = []
        if args.segment:
            settings += ["--segment", args.segment]
        if args.hls_list_size:
            settings += ["--hls-list-size", args.hls_list_size]
        threading.Thread(target=convert,
                         args=(find_vintrel(args.vintrel), args.recording, folder, args.seconds, settings),
                         daemon=True).start()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(folder, args.hlsjs))
    print("serve_hls: %s on http://127.0.0.1:%d/" % (folder, args.port))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
