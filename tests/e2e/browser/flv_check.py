#!/usr/bin/env python3
"""Plays an FLV file through flv.js (the npm package installed beside this
script) in headless Chromium, served from 127.0.0.1, and checks that it
plays past 3 s with the expected picture size and without an error.

Usage: flv_check.py FILE WIDTH HEIGHT [live [TIMEOUT]]
Prints the page's state as JSON; exits 0 when every check holds.
"""
import http.server
import json
import os
import sys
import threading

import chromium_page

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER = os.path.join(HERE, "node_modules", "flv.js", "dist", "flv.min.js")


def make_handler(flv_path):
    files = {
        "/": ("text/html", open(os.path.join(HERE, "flv_page.html"), "rb").read()),
        "/flv.min.js": ("application/javascript", open(PLAYER, "rb").read()),
        "/video.flv": ("video/x-flv", open(flv_path, "rb").read()),
    }

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            kind, body = files.get(self.path.split("?")[0], ("text/plain", None))
            self.send_response(200 if body is not None else 404)
            body = body if body is not None else b"not found"
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    return Handler


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    if not os.path.exists(PLAYER):
        print(json.dumps({"error": "flv.js is not installed: run scripts/install-deps.sh"}))
        return 1
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    live = len(sys.argv) > 4 and sys.argv[4] == "live"
    timeout = float(sys.argv[5]) if len(sys.argv) > 5 else 60.0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(path))
    # Connections the browser drops when the page closes are not worth a report.
    server.handle_error = lambda request, client_address: None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/%s" % (server.server_address[1], "?live=1" if live else "")
    try:
        state = chromium_page.page_state(url, "videoCheck", timeout)
    finally:
        server.shutdown()
    print(json.dumps(state))
    ok = (not state.get("error") and state.get("width") == width and state.get("height") == height
          and state.get("maxTime", 0) > 3.0)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
