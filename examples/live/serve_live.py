#!/usr/bin/env python3
"""Serves a recording to a browser as a live fragmented MP4 stream.

  python3 examples/live/serve_live.py [--vintrel PATH] [--port 8080] [--seconds N] RECORDING

Open http://127.0.0.1:8080/ and the page plays what `vintrel convert --to
fmp4 - -o -` makes of the recording, fragment by fragment as it is made.
With --seconds N the recording is fed to the conversion over N seconds, as a
camera would deliver it; by default it goes in as fast as it can be read.
Each visit of the page starts a conversion of its own. Only localhost is
served.
"""
import argparse
import http.server
import os
import shutil
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def find_vintrel(given):
    if given:
        return given
    built = os.path.join(HERE, "..", "..", "build", "tools", "vintrel", "vintrel")
    return shutil.which("vintrel") or os.path.abspath(built)


def feed(stdin, data, seconds):
    piece = 4096
    pieces = max(1, (len(data) + piece - 1) // piece)
    try:
        for i in range(pieces):
            stdin.write(data[i * piece:(i + 1) * piece])
            stdin.flush()
            if seconds > 0:
                time.sleep(seconds / pieces)
    except BrokenPipeError:
        pass
    finally:
        try:
            stdin.close()
        except BrokenPipeError:
            pass


def make_handler(vintrel, recording, seconds):
    page = open(os.path.join(HERE, "index.html"), "rb").read()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            if self.path == "/":
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
            elif self.path == "/live.mp4":
                self.stream()
            else:
                self.send_error(404)

        def stream(self):
            data = open(recording, "rb").read()
            conversion = subprocess.Popen([vintrel, "convert", "--to", "fmp4", "-q", "--block-size", "4096",
                                           "-", "-o", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            threading.Thread(target=feed, args=(conversion.stdin, data, seconds), daemon=True).start()
            self.send_response(200)
            self.send_header("Content-Type", "video/mp4")
            self.send_header("Cache-Control", "no-store")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                # Whatever the conversion has written goes on at once.
                while True:
                    chunk = os.read(conversion.stdout.fileno(), 1 << 20)
                    if not chunk:
                        break
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            finally:
                conversion.kill()
                conversion.wait()

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recording")
    parser.add_argument("--vintrel", help="the vintrel program (default: on PATH, else build/)")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--seconds", type=float, default=0, help="feed the recording over this many seconds")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                             make_handler(find_vintrel(args.vintrel), args.recording, args.seconds))
    print("serving %s on http://127.0.0.1:%d/" % (args.recording, server.server_address[1]))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
