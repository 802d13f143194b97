#!/usr/bin/env python3
"""Plays an MP4 file in headless Chromium through chromedriver and checks
that its <video> element reaches readyState 4 with the expected picture size
and duration and plays past one second.

Usage: video_check.py FILE WIDTH HEIGHT DURATION [TIMEOUT [end]]
With "end" the element must also play to its end (WIDTH and HEIGHT 0 check
a file with audio only). Prints the element's state as JSON; exits 0 when
every check holds.

Usage: video_check.py --progressive FILE WIDTH HEIGHT DURATION SHARE [TIMEOUT]
Serves only the first SHARE (0 to 1) of the file's bytes: a request for
later bytes gets its headers and then waits until the check is over, as a
download still under way would. The element must play past one second from
those bytes alone. The state's "sentUpTo" is the end of the bytes the server
sent, "fileSize" the file's size.

Usage: video_check.py --onsets FILE RATE [TIMEOUT]
Decodes the file's audio in the browser at RATE Hz and prints where every
beep starts; exits 0 when the browser decoded it.
"""
import http.server
import json
import os
import sys
import threading

import chromium_page

HERE = os.path.dirname(os.path.abspath(__file__))


def make_handler(video_path, page_name, held=None):
    """held: None, or {"from": N, "release": threading.Event(), "sentUpTo": 0}
    to send no byte from N on until release is set."""
    page = open(os.path.join(HERE, page_name), "rb").read()
    video = open(video_path, "rb").read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path.split("?")[0] == "/":
                self.reply(200, "text/html", page)
            elif self.path == "/video.mp4":
                self.reply_video()
            else:
                self.reply(404, "text/plain", b"not found")

        def reply(self, code, kind, body, extra=None):
            self.send_response(code)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            for key, value in (extra or {}).items():
                self.send_header(key, value)
            self.end_headers()
            if held is None or kind != "video/mp4":
                self.wfile.write(body)
                return
            start = int(extra["Content-Range"].split()[1].split("-")[0]) if "Content-Range" in extra else 0
            sent = body[:max(0, held["from"] - start)]
            self.wfile.write(sent)
            self.wfile.flush()
            held["sentUpTo"] = max(held["sentUpTo"], start + len(sent))
            if len(sent) < len(body):
                held["release"].wait(600)

        def reply_video(self):
            ranges = self.headers.get("Range", "")
            if not ranges.startswith("bytes="):
                self.reply(200, "video/mp4", video, {"Accept-Ranges": "bytes"})
                return
            first, _, last = ranges[6:].split(",")[0].partition("-")
            start = int(first) if first else max(0, len(video) - int(last))
            end = int(last) if first and last else len(video) - 1
            end = min(end, len(video) - 1)
            if start > end:
                self.reply(416, "text/plain", b"", {"Content-Range": "bytes */%d" % len(video)})
                return
            self.reply(206, "video/mp4", video[start:end + 1],
                       {"Accept-Ranges": "bytes", "Content-Range": "bytes %d-%d/%d" % (start, end, len(video))})

    return Handler


def run_page(page_name, query, media_path, timeout, held=None):
    """Opens the page in headless Chromium and returns window.videoCheck once it is done."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(media_path, page_name, held))
    # Connections the browser drops when the page closes are not worth a report.
    server.handle_error = lambda request, client_address: None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    page_url = "http://127.0.0.1:%d/%s" % (server.server_address[1], query)
    try:
        return chromium_page.page_state(page_url, "videoCheck", timeout)
    finally:
        if held is not None:
            held["release"].set()
        server.shutdown()


def check_progressive(args):
    video_path, width, height, duration, share = args[0], int(args[1]), int(args[2]), float(args[3]), float(args[4])
    timeout = float(args[5]) if len(args) > 5 else 120.0
    size = os.path.getsize(video_path)
    held = {"from": int(size * share), "release": threading.Event(), "sentUpTo": 0}
    state = run_page("video_page.html", "?progressive=1", video_path, timeout, held)
    state["sentUpTo"] = held["sentUpTo"]
    state["fileSize"] = size
    print(json.dumps(state))
    ok = (not state.get("error") and state.get("width") == width and state.get("height") == height
          and abs(state.get("duration", 0) - duration) < 0.1 and state.get("maxTime", 0) > 1.0
          and held["sentUpTo"] <= held["from"])
    return 0 if ok else 1


def main():
    if len(sys.argv) >= 7 and sys.argv[1] == "--progressive":
        return check_progressive(sys.argv[2:])
    if len(sys.argv) >= 4 and sys.argv[1] == "--onsets":
        timeout = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0
        state = run_page("audio_onsets_page.html", "?rate=%d" % int(sys.argv[3]), sys.argv[2], timeout)
        print(json.dumps(state))
        return 0 if state.get("done") and not state.get("error") else 1
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    video_path, width, height, duration = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    timeout = float(sys.argv[5]) if len(sys.argv) > 5 else 120.0
    to_end = len(sys.argv) > 6 and sys.argv[6] == "end"
    state = run_page("video_page.html", "?end=1" if to_end else "", video_path, timeout)
    print(json.dumps(state))
    ok = (not state.get("error") and state.get("maxReadyState") == 4 and state.get("width") == width
          and state.get("height") == height and abs(state.get("duration", 0) - duration) < 0.1
          and state.get("maxTime", 0) > 1.0
          and (not to_end or (state.get("ended") and state.get("maxTime", 0) > duration - 0.25)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
