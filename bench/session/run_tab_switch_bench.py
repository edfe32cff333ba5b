#!/usr/bin/env python3
"""Tab switch: from the key press to the page's request, against a reload of the same kind.

The real browser opens several tabs on loopback pages (each further tab by a further launch
with its address, which the running window opens in a new tab). Then, over and over:
- Ctrl+R on the current tab, timed from the key press to the page's request reaching the
  site: the baseline, the same key path with no new web view;
- Ctrl+W, which closes the current tab and makes its neighbour current; the neighbour gets a
  new web view that requests its page. Timed the same way.
Pages are sent with "no-store", so every load reaches the site. It prints the median and
range of both, their ratio, and the web processes in the browser's tree at the end: a switch
that starts a web process of its own takes several times a reload and leaves one more
process behind.

The keys go by xdotool to the browser's window, focused first. Run it under a display, D-Bus
and a keyring, e.g.:
    dbus-run-session -- xvfb-run -a python3 bench/session/run_tab_switch_bench.py BUILD_DIR
"""

import argparse
import http.server
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from process_tree import process_tree  # noqa: E402

SCRIPT = b"""
addEventListener('load', () => {
  fetch('/loaded?page=' + encodeURIComponent(location.pathname));
});
"""


def page(tab):
    return f"""<!doctype html><html><head><meta charset="utf-8"><title>Tab {tab}</title>
<script src="/script.js"></script></head><body><h1>Tab {tab}</h1>
<p>{"A line of text to lay out. " * 200}</p></body></html>""".encode()


class Site:
    """Which pages were requested and loaded, and when."""

    def __init__(self):
        self._requests = []  # (monotonic time, path)
        self._loads = []
        self._condition = threading.Condition()

    def record(self, kind, path):
        with self._condition:
            (self._requests if kind == "request" else self._loads).append((time.monotonic(), path))
            self._condition.notify_all()

    def wait_request_after(self, moment, timeout):
        """The first page request at or after `moment`: (time, path), or None."""
        with self._condition:
            found = []

            def seen():
                found[:] = [entry for entry in self._requests if entry[0] >= moment][:1]
                return bool(found)

            self._condition.wait_for(seen, timeout)
            return found[0] if found else None

    def wait_load_after(self, moment, timeout):
        with self._condition:
            return self._condition.wait_for(
                lambda: any(when >= moment for when, _ in self._loads), timeout)


def serve(site):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            address = urllib.parse.urlsplit(self.path)
            parts = address.path.strip("/").split("/")
            if address.path == "/loaded":
                site.record("load", urllib.parse.parse_qs(address.query)["page"][0])
                body, kind = b"", "text/plain"
            elif address.path == "/script.js":
                body, kind = SCRIPT, "text/javascript"
            elif len(parts) == 2 and parts[0] == "tab":
                site.record("request", address.path)
                body, kind = page(int(parts[1])), "text/html; charset=utf-8"
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Cache-Control", "no-store")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True,
                          text=True, timeout=30).stdout


def browser_window(pid):
    for _ in range(60):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.5)
    sys.exit("the browser's window did not show")


def web_processes(pid):
    count = 0
    for member in process_tree(pid):
        try:
            with open(f"/proc/{member}/comm") as comm:
                count += comm.read().strip() == "WebKitWebProces"
        except OSError:
            pass
    return count


def timed_key(site, window, key):
    """Milliseconds from pressing `key` to the next page request, once that page has loaded."""
    xdotool("windowfocus", "--sync", window)
    pressed = time.monotonic()
    xdotool("key", "--clearmodifiers", key)
    request = site.wait_request_after(pressed, 60)
    if request is None:
        sys.exit(f"{key} sent no page request within 60 s")
    if not site.wait_load_after(request[0], 60):
        sys.exit(f"{request[1]} did not load within 60 s")
    # Let the page and a dropped view settle before the next key.
    time.sleep(0.5)
    return (request[0] - pressed) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--tabs", type=int, default=9,
                        help="tabs to open; each but the last is switched to once")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("No X display: run it under xvfb-run (see the description at the top).")
    binary = os.path.join(arguments.build_dir, "app", "quillfern")

    site = Site()
    server = serve(site)
    address = f"http://127.0.0.1:{server.server_address[1]}"
    reloads, switches = [], []
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            env[name] = os.path.join(scratch, name.lower())
            os.makedirs(env[name], exist_ok=True)
        command = [binary, "--profile", os.path.join(scratch, "profile")]
        started = time.monotonic()
        browser = subprocess.Popen(command + [f"{address}/tab/0"], env=env,
                                   start_new_session=True, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            if not site.wait_load_after(started, 120):
                sys.exit("the first page did not load within 120 s")
            for tab in range(1, arguments.tabs):
                opened = time.monotonic()
                subprocess.run(command + [f"{address}/tab/{tab}"], env=env, timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if not site.wait_load_after(opened, 120):
                    sys.exit(f"tab {tab} did not load within 120 s")
            window = browser_window(browser.pid)
            time.sleep(2)
            for _ in range(arguments.tabs - 1):
                reloads.append(timed_key(site, window, "ctrl+r"))
                switches.append(timed_key(site, window, "ctrl+w"))
            processes = web_processes(browser.pid)
        finally:
            try:
                os.killpg(browser.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            browser.wait()
    server.shutdown()

    def row(label, values):
        print(f"  {label:34}{statistics.median(values):8.0f} ms   "
              f"({min(values):.0f} to {max(values):.0f} ms)")

    print(f"{len(switches)} tab switches (Ctrl+W) and as many reloads (Ctrl+R), "
          "key press to the page's request, median (range):")
    row("reload (baseline)", reloads)
    row("tab switch", switches)
    print(f"  {'tab switch / reload':34}{statistics.median(switches) / statistics.median(reloads):8.2f}")
    print(f"  {'web processes at the end':34}{processes:8d}")


if __name__ == "__main__":
    main()
