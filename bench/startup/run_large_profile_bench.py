#!/usr/bin/env python3
"""The real browser on a profile whose lists are at their limits: does the window stay smooth?

The profile holds 100,000 bookmarks whose titles make 10 MB (100 bytes each) and a full
history (300 entries). The browser starts on it with one loopback address, takes two more
addresses from further launches (each a navigation, each saved), then the address field takes
the focus (Ctrl+L: the suggestions read the bookmark list there) and a bookmark-free profile
does the same beside it. The browser logs under "Quillfern-Timing" every time its main loop was
held longer than a frame (16 ms of the main thread's CPU time, so that waiting for a core on a
loaded machine does not count); the bench prints the start-up phases and those stalls, for
each profile, and checks afterwards that all 100,000 bookmarks are still stored.

Run it under a display and D-Bus, e.g.:
    dbus-run-session -- xvfb-run -a python3 bench/startup/run_large_profile_bench.py BUILD_DIR
"""

import argparse
import http.server
import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

BOOKMARKS = 100_000
TITLE_BYTES = 100

PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>Large profile</title></head>
<body><p>A local page.</p>
<script>addEventListener('load', () => fetch('/loaded?page=' + location.pathname));</script>
</body></html>"""


class Loads:
    def __init__(self):
        self._seen = set()
        self._condition = threading.Condition()

    def record(self, page):
        with self._condition:
            self._seen.add(page)
            self._condition.notify_all()

    def wait(self, page, timeout):
        with self._condition:
            return self._condition.wait_for(lambda: page in self._seen, timeout)


def serve(loads):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            address = urllib.parse.urlsplit(self.path)
            if address.path == "/loaded":
                loads.record(urllib.parse.parse_qs(address.query)["page"][0])
                body, kind = b"", "text/plain"
            else:
                body, kind = PAGE, "text/html; charset=utf-8"
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def title(number):
    text = f"Bookmarked page number {number} about gardens, kernels and travel in Berlin "
    return (text * 2)[:TITLE_BYTES]


def store_lists(profile, bookmarks):
    os.makedirs(profile, exist_ok=True)
    marks = [{"bookmark_id": f"3f2a9c1e-07b4-4d2a-9e1f-{i:012d}", "title": title(i),
              "url": f"https://www.example.com/articles/{i}/read", "folder_id": "",
              "sort_order": "0", "created_at": "1718000000000", "updated_at": "1718000000000",
              "deleted": "false"} for i in range(bookmarks)]
    history = [{"title": f"Visited page {i}", "url": f"https://news.example.org/{i}"}
               for i in range(300)]
    with sqlite3.connect(os.path.join(profile, "prefs.sqlite3")) as db:
        db.execute("CREATE TABLE IF NOT EXISTS preferences ("
                   "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value NOT NULL)")
        # Compact, as the browser itself stores its lists.
        for key, value in (("bookmarks", marks), ("history", history)):
            db.execute("INSERT INTO preferences VALUES (?, 'text', ?)",
                       (key, json.dumps(value, separators=(",", ":"))))
    return sum(len(mark["title"].encode()) for mark in marks)


def stored_bookmarks(profile):
    with sqlite3.connect(os.path.join(profile, "prefs.sqlite3")) as db:
        row = db.execute("SELECT value FROM preferences WHERE key = 'bookmarks'").fetchone()
    return len(json.loads(row[0])) if row else 0


def run(binary, profile, env, site, loads, label):
    log = tempfile.TemporaryFile(mode="w+")
    command = [binary, "--profile", profile]
    browser = subprocess.Popen(command + [f"{site}/{label}/first"], env=env, stdout=log,
                               stderr=log, start_new_session=True)
    try:
        for step in ("first", "second", "third"):
            if step != "first":
                subprocess.run(command + [f"{site}/{label}/{step}"], env=env, timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not loads.wait(f"/{label}/{step}", 120):
                sys.exit(f"{label}: page {step} did not load within 120 s")
            time.sleep(1.5)  # the navigation's save
        subprocess.run(["xdotool", "search", "--sync", "--limit", "1", "--class", "quillfern",
                        "windowactivate", "--sync", "key", "ctrl+l"], timeout=30, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
    finally:
        browser.send_signal(signal.SIGTERM)
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(browser.pid, signal.SIGKILL)
            browser.wait()
        try:
            os.killpg(browser.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    log.seek(0)
    events = []
    for line in log:
        mark = re.search(r"Quillfern-Timing.* ([0-9.]+) ms  (.*)$", line.strip())
        if mark:
            events.append((float(mark.group(1)), mark.group(2)))
    return events


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("No display: run it under xvfb-run (see the description at the top).")
    binary = os.path.join(arguments.build_dir, "app", "quillfern")
    loads = Loads()
    server = serve(loads)
    site = f"http://127.0.0.1:{server.server_address[1]}"
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, G_MESSAGES_DEBUG="Quillfern-Timing")
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            env[name] = os.path.join(scratch, name.lower())
            os.makedirs(env[name], exist_ok=True)
        results = {}
        for label, count in (("small", 0), ("large", BOOKMARKS)):
            profile = os.path.join(scratch, label)
            title_bytes = store_lists(profile, count)
            results[label] = run(binary, profile, env, site, loads, label)
            if stored_bookmarks(profile) != count:
                sys.exit(f"{label}: {stored_bookmarks(profile)} bookmarks stored of {count}")
            if label == "large":
                print(f"large profile: {count} bookmarks, {title_bytes / 1e6:.1f} MB of titles, "
                      f"all still stored after the run")
    server.shutdown()
    for label, events in results.items():
        print(f"{label} profile: start-up phases and main-loop stalls (ms since the process "
              f"started):")
        stalls = []
        for at, event in events:
            held = re.match(r"main loop held ([0-9.]+) ms", event)
            if held:
                stalls.append(float(held.group(1)))
            print(f"  {at:8.1f}  {event}")
        print(f"  main loop held longer than 16 ms: {len(stalls)} times, longest "
              f"{max(stalls, default=0):.1f} ms (aim: none)")


if __name__ == "__main__":
    main()
