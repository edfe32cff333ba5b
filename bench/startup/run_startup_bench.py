#!/usr/bin/env python3
"""Start-up time and memory of the browser against a bare GTK window holding one web view.

Both programs open the same page from a loopback server; the page reports its load event back
to the server, which is the moment measured. Memory is the proportional set size of the whole
process tree (the UI process and the engine's web and network processes), taken once the page
has loaded and the processes have settled: the browser with one tab, and with fifty restored
tabs, of which only the current one has a web view.

Every program runs in a scratch home of its own. The Mesa shader cache is measured both ways.
Warm: one cache shared by every run, warmed by one run of each program before the measured rounds
(the cache belongs to the user, not to a browser profile, so a first start on a new profile meets
a warm one too; left in each scratch home, only the warm-profile runs would find their shaders
compiled, and the software renderer's shader compiling would flatter them against the bare window).
Cold: an empty cache for every program in every round, as a new user on a new machine has.
`--renderers` adds the browser under each of GTK's renderers (GSK_RENDERER=gl and =cairo) to
every round, beside the browser's own choice.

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
from process_tree import process_tree, proportional_kib  # noqa: E402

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


class Launch:
    """One program started in a scratch home, stopped with everything it started."""

    def __init__(self, command, scratch, shader_cache, environment=None):
        env = dict(os.environ)
        env.update(environment or {})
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


def measure(command, run, beacons, scratch, shader_cache, settle=None, environment=None):
    """Seconds from start to the page's load, and the tree's memory in KiB after `settle` s."""
    launch = Launch(command, scratch, shader_cache, environment)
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


def run_rounds(arguments, server, beacons, scratch, programs, cold):
    """Start to first page of each program, `arguments.rounds` rounds interleaved.

    Warm: one shader cache shared by every run, warmed by one run of each program first (a user
    who has run any GTK program before). Cold: an empty shader cache for every run (a new user
    on a new machine). The warm profile has run once before the rounds either way.
    """
    prefix = "cold" if cold else "warm"  # beacons of one mode never answer the other's runs
    shared_cache = os.path.join(scratch, "mesa-shader-cache")
    os.makedirs(shared_cache, exist_ok=True)
    warm_home = os.path.join(scratch, "warm")
    warm_profile = os.path.join(warm_home, "profile")

    def cache_for(run):
        if not cold:
            return shared_cache
        cache = os.path.join(scratch, "shader-cache-" + run)
        os.makedirs(cache)
        return cache

    def command_for(name, run):
        program, environment = programs[name]
        url = page_url(server, run)
        if program == "bare":
            return [arguments.bare, url], environment, os.path.join(scratch, run)
        if name.startswith("warm"):
            return [arguments.browser, "--profile", warm_profile, url], environment, warm_home
        home = os.path.join(scratch, run)
        return ([arguments.browser, "--profile", os.path.join(home, "profile"), url],
                environment, home)

    for name in programs:
        if cold and not name.startswith("warm"):
            continue
        run = f"{prefix}-{name}-first"
        command, environment, home = command_for(name, run)
        measure(command, run, beacons, home, cache_for(run), environment=environment)

    times = {name: [] for name in programs}
    for round_number in range(arguments.rounds):
        for name in programs:
            run = f"{prefix}-{name}-{round_number}"
            command, environment, home = command_for(name, run)
            elapsed, _ = measure(command, run, beacons, home, cache_for(run),
                                 environment=environment)
            times[name].append(elapsed)
    return times


def print_times(title, times, aims):
    """Medians, and each round's ratio to the bare window of the same round."""
    bare = times["bare"]
    bare_median = statistics.median(bare)
    print(f"{title}, median of {len(bare)}:")
    print(f"  {'bare window':26}{bare_median * 1000:8.0f} ms")
    for name, values in times.items():
        if name == "bare":
            continue
        ratios = [value / base for value, base in zip(values, bare)]
        aim = f"  (aim: at most {aims[name]:.2f})" if name in aims else ""
        print(f"  {LABELS[name]:26}{statistics.median(values) * 1000:8.0f} ms"
              f"   ratio {statistics.median(ratios):5.2f} ({min(ratios):.2f}-{max(ratios):.2f}){aim}")


LABELS = {
    "browser": "browser, new profile",
    "warm": "browser, warm profile",
    "browser-cairo": "  same, cairo renderer",
    "warm-cairo": "  same, cairo renderer",
    "browser-gl": "  same, GL renderer",
    "warm-gl": "  same, GL renderer",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cache", choices=("warm", "cold", "both"), default="both",
                        help="the shader cache each start meets (default: both, one after the other)")
    parser.add_argument("--renderers", action="store_true",
                        help="also start the browser with GSK_RENDERER=gl and =cairo in each round")
    parser.add_argument("--settle", type=float, default=4.0,
                        help="seconds to let the processes settle before memory is read")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        sys.exit("No display: run it under xvfb-run (see the description at the top).")
    arguments.browser = os.path.join(arguments.build_dir, "app", "quillfern")
    arguments.bare = os.path.join(arguments.build_dir, "bench", "startup", "bare_web_window")

    programs = {"bare": ("bare", {}), "browser": ("browser", {}), "warm": ("browser", {})}
    if arguments.renderers:
        for renderer in ("gl", "cairo"):
            programs[f"browser-{renderer}"] = ("browser", {"GSK_RENDERER": renderer})
            programs[f"warm-{renderer}"] = ("browser", {"GSK_RENDERER": renderer})
        # Each row beside its program, in the order printed.
        programs = {name: programs[name] for name in
                    ("bare", "browser", "browser-gl", "browser-cairo", "warm", "warm-gl",
                     "warm-cairo")}
    modes = ["warm", "cold"] if arguments.cache == "both" else [arguments.cache]
    aims = {"warm": {"browser": 1.10, "warm": 1.10}, "cold": {"browser": 1.30}}

    beacons = Beacons()
    server = serve(beacons)
    with tempfile.TemporaryDirectory() as scratch:
        results = {}
        for mode in modes:
            mode_scratch = os.path.join(scratch, mode)
            os.makedirs(mode_scratch)
            results[mode] = run_rounds(arguments, server, beacons, mode_scratch, programs,
                                       cold=mode == "cold")

        shader_cache = os.path.join(scratch, "memory-shader-cache")
        os.makedirs(shader_cache)
        memory = {}
        for count in (1, 50):
            home = os.path.join(scratch, f"memory-{count}")
            profile = os.path.join(home, "profile")
            store_tabs(profile, page_url(server, f"memory-{count}"), count)
            _, memory[count] = measure([arguments.browser, "--profile", profile],
                                       f"memory-{count}", beacons, home, shader_cache,
                                       arguments.settle)
    server.shutdown()

    for mode in modes:
        print_times(f"start to first page loaded, {mode} shader cache", results[mode],
                    aims[mode])
    print("memory of the process tree (PSS), page loaded:")
    print(f"  1 tab         {memory[1] / 1024:8.1f} MiB")
    print(f"  50 tabs       {memory[50] / 1024:8.1f} MiB")
    print(f"  ratio         {memory[50] / memory[1]:8.2f}  (aim: at most 1.15)")


if __name__ == "__main__":
    main()
