#!/usr/bin/env python3
"""Opens the live example page (examples/live) in headless Chromium, served by
the example's own server for one recording, and prints what the page
reported as JSON: the codecs it read from the initialisation segment, those
the browser refused, the message it showed, the fragments received and how
far the video played.

Usage: live_page_check.py VINTREL RECORDING [TIMEOUT]
"""
import http.server
import json
import os
import sys
import threading

import chromium_page

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "examples", "live"))

import serve_live  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    vintrel, recording = sys.argv[1], sys.argv[2]
    timeout = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    handler = serve_live.make_handler(vintrel, recording, 0)
    handler.log_message = lambda *args: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    # The browser drops its connections when the page closes; the report on
    # standard output is the only thing this script prints.
    server.handle_error = lambda request, client_address: None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        state = chromium_page.page_state("http://127.0.0.1:%d/" % server.server_address[1], "liveView", timeout)
    finally:
        server.shutdown()
    print(json.dumps(state))
    return 0 if state.get("done") else 1


if __name__ == "__main__":
    sys.exit(main())
