#!/usr/bin/env python3
"""Start-up time and memory of the browser against a bare GTK window holding one web view.

Both programs open the same page from a loopback server; the page reports its load event back
to the server, which is the moment measured. Memory is the proportional set size of the whole
process tree (the UI process and the engine's web and network processes), taken once the page
has loaded and the processes have settled: the browser with one tab, and with fifty restored
tabs, of which only the current one has a web view.

Every program runs in a scratch home of its own but shares one Mesa shader cache, warmed by one
run of each program before the measured rounds. The shader cache belongs to the user, not to a
browser profile, so a first start on a new profile meets a warm one too; left in each scratch
home, only the warm-profile runs would find their shaders compiled, and the software renderer's
shader compiling (a fifth of the first render) would flatter them against the bare window.

Run it under a display, e.g.:
    dbus-run-session -- xvfb-run -a python3 bench/startup/run_startup_bench.py BUILD_DIR
"""

import argparse
import http.server
import json
import os
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from process_tree import process_tree  # noqa: E402

PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>Start-up bench</title></head>
<body><h1>Start-up bench</h1><p>A local page.</p>
<script>addEventListener('load', () => fetch('/loaded' + location.search));</script>
</body></html>"""


class Beacons:
    """The moments at which each run's page reported its load."""

    def __init__(self):
        self._arrived = {}
        self._condition = threading.Condition()

    def record(self, run):
        with self._condition:
            self._arrived.setdefault(run, time.monotonic())
            self._condition.notify_all()

    def wait(self, run, timeout):
        with self._condition:
            self._condition.wait_for(lambda: run in self._arrived, timeout)
            return self._arrived.get(run)


def serve(beacons):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            address = urllib.parse.urlsplit(self.path)
            run = urllib.parse.parse_qs(address.query).get("run", [""])[0]
            if address.path == "/loaded":
                beacons.record(run)
                body, kind = b"", "text/plain"
            elif address.path == "/page.html":
                body, kind = PAGE, "text/html; charset=utf-8"
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            pass  # a program killed mid-request; its run is over anyway

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def proportional_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Launch:
    """One program started in a scratch home, stopped with everything it started."""

    def __init__(self, command, scratch, shader_cache):
        env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            env[name] = os.path.join(scratch, name.lower())
            os.makedirs(env[name], exist_ok=True)
        # Both names: Mesa renamed the variable, and either may be the one this Mesa reads.
        env["MESA_SHADER_CACHE_DIR"] = shader_cache
        env["MESA_GLSL_CACHE_DIR"] = shader_cache
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()


def page_url(server, run):
    return f"http://127.0.0.1:{server.server_address[1]}/page.html?run={run}"


def measure(command, run, beacons, scratch, shader_cache, settle=None):
    """Seconds from start to the page's load, and the tree's memory in KiB after `settle` s."""
    launch = Launch(command, scratch, shader_cache)
    try:
        arrived = beacons.wait(run, 120)
        if arrived is None:
            sys.exit(f"no page load within 120 s: {' '.join(command)}")
        memory = None
        if settle is not None:
            time.sleep(settle)
            memory = proportional_kib(process_tree(launch.process.pid))
        return arrived - launch.started, memory
    finally:
        launch.stop()


def store_tabs(profile, url, count):
    os.makedirs(profile, exist_ok=True)
    tabs = [{"id": i, "url": url, "title": f"Tab {i}"} for i in range(1, count + 1)]
    with sqlite3.connect(os.path.join(profile, "prefs.sqlite3")) as db:
        db.execute("CREATE TABLE IF NOT EXISTS preferences ("
                   "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value NOT NULL)")
        db.execute("INSERT INTO preferences VALUES ('tabs', 'text', ?)", (json.dumps(tabs),))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=4.0,
                        help="seconds to let the processes settle before memory is read")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        sys.exit("No display: run it under xvfb-run (see the description at the top).")
    browser = os.path.join(arguments.build_dir, "app", "quillfern")
    bare = os.path.join(arguments.build_dir, "bench", "startup", "bare_web_window")

    beacons = Beacons()
    server = serve(beacons)
    times = {"bare": [], "browser": [], "warm": []}
    with tempfile.TemporaryDirectory() as scratch:
        shader_cache = os.path.join(scratch, "mesa-shader-cache")
        os.makedirs(shader_cache)
        measure([bare, page_url(server, "bare-first")], "bare-first", beacons,
                os.path.join(scratch, "bare-first"), shader_cache)
        # A profile the browser has run on once: its content blockers are compiled already.
        warm_home = os.path.join(scratch, "warm")
        warm_profile = os.path.join(warm_home, "profile")
        measure([browser, "--profile", warm_profile, page_url(server, "warm-first")],
                "warm-first", beacons, warm_home, shader_cache)
        for round_number in range(arguments.rounds):
            for name in times:
                run = f"{name}-{round_number}"
                home = warm_home if name == "warm" else os.path.join(scratch, run)
                url = page_url(server, run)
                profile = warm_profile if name == "warm" else os.path.join(home, "profile")
                command = [bare, url] if name == "bare" else [browser, "--profile", profile, url]
                elapsed, _ = measure(command, run, beacons, home, shader_cache)
                times[name].append(elapsed)

        one_home = os.path.join(scratch, "memory-1")
        one = os.path.join(one_home, "profile")
        store_tabs(one, page_url(server, "memory-1"), 1)
        _, memory_one = measure([browser, "--profile", one], "memory-1", beacons, one_home,
                                shader_cache, arguments.settle)
        fifty_home = os.path.join(scratch, "memory-50")
        fifty = os.path.join(fifty_home, "profile")
        store_tabs(fifty, page_url(server, "memory-50"), 50)
        _, memory_fifty = measure([browser, "--profile", fifty], "memory-50", beacons,
                                  fifty_home, shader_cache, arguments.settle)
    server.shutdown()

    bare_median = statistics.median(times["bare"])
    browser_median = statistics.median(times["browser"])
    warm_median = statistics.median(times["warm"])
    print(f"start to first page loaded, median of {arguments.rounds}:")
    print(f"  bare window               {bare_median * 1000:8.0f} ms")
    print(f"  browser, new profile      {browser_median * 1000:8.0f} ms"
          f"   ratio {browser_median / bare_median:5.2f}  (aim: at most 1.30)")
    print(f"  browser, warm profile     {warm_median * 1000:8.0f} ms"
          f"   ratio {warm_median / bare_median:5.2f}  (aim: at most 1.10)")
    print("memory of the process tree (PSS), page loaded:")
    print(f"  1 tab         {memory_one / 1024:8.1f} MiB")
    print(f"  50 tabs       {memory_fifty / 1024:8.1f} MiB")
    print(f"  ratio         {memory_fifty / memory_one:8.2f}  (aim: at most 1.15)")


if __name__ == "__main__":
    main()
