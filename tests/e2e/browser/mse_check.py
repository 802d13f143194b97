#!/usr/bin/env python3
"""Plays a conversion's fragmented MP4 stream live in headless Chromium: a
local HTTP server runs `vintrel convert --to fmp4 - -o -`, feeds it the input
in paced pieces as a live source would, and passes each piece of its output
on to the page the moment it appears; the page appends the fragments to a
MediaSource SourceBuffer as they arrive.

Usage: mse_check.py VINTREL INPUT WIDTH HEIGHT MIN_SECONDS [FEED_SECONDS] [TIMEOUT]
Prints the page's playback report and the server's delivery figures as JSON;
exits 0 when every check holds.
"""
import http.server
import json
import os
import subprocess
import sys
import threading
import time

import chromium_page

HERE = os.path.dirname(os.path.abspath(__file__))


def make_handler(vintrel, input_path, feed_seconds, served):
    page = open(os.path.join(HERE, "mse_page.html"), "rb").read()
    data = open(input_path, "rb").read()

    def feed(stdin):
        # A live source: the recording arrives over feed_seconds.
        piece = 4096
        pieces = max(1, (len(data) + piece - 1) // piece)
        for i in range(pieces):
            stdin.write(data[i * piece:(i + 1) * piece])
            stdin.flush()
            time.sleep(feed_seconds / pieces)
        stdin.close()
        served["inputEndedAt"] = time.time()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path.startswith("/?") or self.path == "/":
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
            elif self.path == "/live.mp4":
                self.stream()
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

        def stream(self):
            proc = subprocess.Popen([vintrel, "convert", "--to", "fmp4", "-q", "--block-size", "4096", "-",
                                     "-o", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            threading.Thread(target=feed, args=(proc.stdin,), daemon=True).start()
            self.send_response(200)
            self.send_header("Content-Type", "video/mp4")
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            served["startedAt"] = time.time()
            while True:
                chunk = os.read(proc.stdout.fileno(), 1 << 20)
                if not chunk:
                    break
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                served["pieces"] += 1
                served["bytes"] += len(chunk)
                if "inputEndedAt" not in served:
                    served["piecesWhileFeeding"] += 1
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            served["exitCode"] = proc.wait()

    return Handler


def main():
    if len(sys.argv) < 6:
        print(__doc__)
        return 2
    vintrel, input_path = sys.argv[1], sys.argv[2]
    width, height, min_seconds = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
    feed_seconds = float(sys.argv[6]) if len(sys.argv) > 6 else 3.0
    timeout = float(sys.argv[7]) if len(sys.argv) > 7 else 120.0

    served = {"pieces": 0, "piecesWhileFeeding": 0, "bytes": 0}
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             make_handler(vintrel, input_path, feed_seconds, served))
    # Connections the browser drops when the page closes are not worth a report.
    server.handle_error = lambda request, client_address: None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        state = chromium_page.page_state("http://127.0.0.1:%d/?min=%g" % (server.server_address[1], min_seconds),
                                         "mseCheck", timeout)
    finally:
        server.shutdown()
    served.pop("startedAt", None)
    served.pop("inputEndedAt", None)
    print(json.dumps({"page": state, "server": served}))
    ok = (not state.get("error") and state.get("maxTime", 0) > min_seconds and state.get("width") == width
          and state.get("height") == height and state.get("videoBytes", 0) > 0 and state.get("audioBytes", 0) > 0
          and state.get("fragments", 0) >= 3 and 0 <= state.get("fragmentsAtPlay", -1) < state.get("fragments", 0)
          and served["piecesWhileFeeding"] >= 2)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
