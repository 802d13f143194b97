"""Drives headless Chromium through chromedriver: opens a page and polls a
global the page fills in until it reports itself done."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(base, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as response:
        return json.loads(response.read().decode() or "{}")


def page_state(page_url, report_name, timeout):
    """Opens page_url and returns window.<report_name> once its "done" is set
    or timeout seconds have passed ({} when the page never set it)."""
    profile = tempfile.mkdtemp(prefix="vt-chromium-")
    port = free_port()
    driver = subprocess.Popen(["chromedriver", "--port=%d" % port], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    base = "http://127.0.0.1:%d" % port
    state = {}
    try:
        deadline = time.time() + 30
        while True:
            try:
                if call(base, "GET", "/status").get("value", {}).get("ready"):
                    break
            except OSError:
                pass
            if time.time() > deadline:
                return {"error": "chromedriver did not start"}
            time.sleep(0.2)
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--autoplay-policy=no-user-gesture-required",
                "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        options = {"binary": shutil.which("chromium") or "/usr/bin/chromium", "args": args}
        session = call(base, "POST", "/session",
                       {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": options}}})
        session_id = session["value"]["sessionId"]
        script = "return window.%s || null;" % report_name
        try:
            call(base, "POST", "/session/%s/url" % session_id, {"url": page_url})
            deadline = time.time() + timeout
            while time.time() < deadline:
                state = call(base, "POST", "/session/%s/execute/sync" % session_id,
                             {"script": script, "args": []}).get("value") or {}
                if state.get("done"):
                    break
                time.sleep(0.25)
        finally:
            call(base, "DELETE", "/session/%s" % session_id)
    finally:
        driver.terminate()
        try:
            driver.wait(10)
        except subprocess.TimeoutExpired:
            driver.kill()
        shutil.rmtree(profile, ignore_errors=True)
    return state
