#!/usr/bin/env python3
"""Reads a conversion's HLS output the way a web client does: over HTTP from
a server on 127.0.0.1 that serves the output folder and hls.js (installed
from npm into tests/e2e/browser/hlsjs).

Usage:
  hls_check.py play DIR NAME.m3u8 MIN_SECONDS [TIMEOUT]
      hls.js in headless Chromium plays past MIN_SECONDS, or to the end.
  hls_check.py live VINTREL INPUT MIN_SECONDS FEED_SECONDS [TIMEOUT]
      `vintrel convert - -o DIR/live.m3u8` fed INPUT over FEED_SECONDS from a
      pipe; the page starts once the first segment is listed, before the
      input has ended, and must play past MIN_SECONDS and past what was
      listed when it started.
  hls_check.py gst DIR NAME.m3u8
      gst-discoverer-1.0 reads the playlist over HTTP.
Prints a JSON report; exits 0 when every check holds.
"""
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HLSJS = os.path.join(HERE, "hlsjs", "node_modules", "hls.js", "dist")
TYPES = {".m3u8": "application/vnd.apple.mpegurl", ".m4s": "video/iso.segment", ".mp4": "video/mp4",
         ".js": "text/javascript", ".html": "text/html"}


def make_handler(folder):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/":
                file = os.path.join(HERE, "hls_page.html")
            elif path.startswith("/hls.js/"):
                file = os.path.join(HLSJS, os.path.basename(path))
            else:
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
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    return Handler


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(folder))
    # Connections the browser drops when the page closes are not worth a report.
    server.handle_error = lambda request, client_address: None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1]


def listed_seconds(playlist):
    try:
        with open(playlist) as f:
            text = f.read()
    except OSError:
        return 0.0, ""
    return sum(float(d) for d in re.findall(r"#EXTINF:([0-9.]+),", text)), text


def play(folder, name, min_seconds, timeout):
    import chromium_page
    if not os.path.exists(os.path.join(HLSJS, "hls.min.js")):
        return {"error": "hls.js is not installed: run scripts/install-deps.sh test"}, False
    server, base = serve(folder)
    try:
        state = chromium_page.page_state("%s/?src=%s&min=%g" % (base, name, min_seconds), "hlsCheck", timeout)
    finally:
        server.shutdown()
    ok = (not state.get("error") and state.get("width", 0) > 0
          and (state.get("maxTime", 0) > min_seconds or state.get("ended")))
    return {"page": state}, ok


def live(vintrel, input_path, min_seconds, feed_seconds, timeout):
    import chromium_page
    folder = tempfile.mkdtemp(prefix="vt-hls-live-")
    playlist = os.path.join(folder, "live.m3u8")
    data = open(input_path, "rb").read()
    proc = subprocess.Popen([vintrel, "convert", "-q", "--to", "hls", "--block-size", "4096", "-", "-o", playlist],
                            stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    fed = {}

    def feed():
        piece = 4096
        pieces = max(1, (len(data) + piece - 1) // piece)
        try:
            for i in range(pieces):
                proc.stdin.write(data[i * piece:(i + 1) * piece])
                proc.stdin.flush()
                time.sleep(feed_seconds / pieces)
            proc.stdin.close()
        except OSError:
            pass
        fed["endedAt"] = time.time()

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    report = {}
    server, base = serve(folder)
    try:
        deadline = time.time() + feed_seconds + 30
        seconds, text = listed_seconds(playlist)
        while seconds == 0 and time.time() < deadline and proc.poll() is None:
            time.sleep(0.1)
            seconds, text = listed_seconds(playlist)
        report["listedAtStart"] = seconds
        report["eventAtStart"] = "#EXT-X-PLAYLIST-TYPE:EVENT" in text and "#EXT-X-ENDLIST" not in text
        report["startedBeforeInputEnded"] = "endedAt" not in fed
        report["page"] = chromium_page.page_state("%s/?src=live.m3u8&min=%g" % (base, min_seconds), "hlsCheck",
                                                  timeout)
    finally:
        feeder.join(feed_seconds + 30)
        report["exitCode"] = proc.wait()
        server.shutdown()
        report["final"] = listed_seconds(playlist)[1]
        shutil.rmtree(folder, ignore_errors=True)
    state = report["page"]
    ok = (not state.get("error") and report["startedBeforeInputEnded"] and report["eventAtStart"]
          and state.get("maxTime", 0) > min_seconds and state.get("maxTime", 0) > report["listedAtStart"] + 1
          and report["exitCode"] == 0 and "#EXT-X-ENDLIST" in report["final"])
    return report, ok


def gst(folder, name):
    server, base = serve(folder)
    try:
        run = subprocess.run(["gst-discoverer-1.0", "%s/%s" % (base, name)], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=120)
    finally:
        server.shutdown()
    out = run.stdout.decode(errors="replace")
    ok = (run.returncode == 0 and "Done discovering" in out and "rror" not in out and "video #" in out)
    return {"report": out}, ok


def main():
    args = sys.argv[1:]
    if len(args) >= 4 and args[0] == "play":
        report, ok = play(args[1], args[2], float(args[3]), float(args[4]) if len(args) > 4 else 90.0)
    elif len(args) >= 5 and args[0] == "live":
        report, ok = live(args[1], args[2], float(args[3]), float(args[4]), float(args[5]) if len(args) > 5 else 120.0)
    elif len(args) == 3 and args[0] == "gst":
        report, ok = gst(args[1], args[2])
    else:
        print(__doc__)
        return 2
    print(json.dumps(report))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
