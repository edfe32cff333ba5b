#!/usr/bin/env python3
"""Memory over a long session: 200 navigations across 20 tabs in the real browser.

A loopback site serves pages with an image (a different 256x256 PNG on every page) and a
script that builds part of the page. Each tab is opened by a further launch of the browser
with the tab's first address (the address goes over D-Bus to the running window, which opens
it in a new tab); the page's script then follows nine links on, one page after the other, so
every tab sees ten navigations and the session 200. A page reports its load event back to the
site, which is how the bench knows where the browser is; a page that reports twice was loaded
again (a reload, for instance after the engine ended a web process).

After the first 10 navigations and after all 200, with the same settling time, it prints:
- the proportional set size (PSS, /proc/PID/smaps_rollup) of the whole process tree: the
  browser and the engine's web and network processes;
- the browser process alone: its PSS, its private memory (USS: pages no other process
  shares, the shared libraries' code mostly excluded), its anonymous memory ("Anonymous" in smaps_rollup:
  the malloc heap and thread arenas, stacks and other anonymous mappings such as the
  renderer's buffers) and, of that, the resident main heap segment ("[heap]" in smaps);
  these count pages the kernel holds for the process, not bytes malloc hands out.

Run it under a display, D-Bus and a keyring, e.g.:
    dbus-run-session -- xvfb-run -a python3 bench/session/run_long_session_bench.py BUILD_DIR
"""

import argparse
import http.server
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from process_tree import process_tree  # noqa: E402

TABS = 20
STEPS = 10


def png(seed, size=256):
    """A size x size RGB image whose colours depend on `seed`, so no two pages share one."""
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes(((x * 7 + seed * 13) & 255, (y * 5 + seed * 29) & 255, (x ^ y ^ seed) & 255))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def page(tab, step):
    following = f"/tab/{tab}/{step + 1}" if step + 1 < STEPS else ""
    return f"""<!doctype html><html><head><meta charset="utf-8">
<title>Tab {tab} page {step}</title><script src="/script.js"></script></head>
<body><h1>Tab {tab}, page {step}</h1><img src="/image/{tab}-{step}.png" width="256" height="256">
<ul id="items"></ul><a id="next" href="{following}">next</a></body></html>""".encode()


SCRIPT = b"""
addEventListener('DOMContentLoaded', () => {
  const list = document.getElementById('items');
  for (let i = 0; i < 200; ++i) {
    const item = document.createElement('li');
    item.textContent = 'Item ' + i + ' of ' + document.title;
    list.appendChild(item);
  }
});
addEventListener('load', () => {
  fetch('/loaded?page=' + encodeURIComponent(location.pathname)).then(() => {
    const next = document.getElementById('next').getAttribute('href');
    if (next) setTimeout(() => { location.href = next; }, 150);
  });
});
"""


class Loads:
    """How often each page has reported its load event."""

    def __init__(self):
        self._counts = {}
        self._condition = threading.Condition()

    def record(self, path):
        with self._condition:
            self._counts[path] = self._counts.get(path, 0) + 1
            self._condition.notify_all()

    def wait(self, path, timeout):
        with self._condition:
            return self._condition.wait_for(lambda: path in self._counts, timeout)

    def reloads(self):
        with self._condition:
            return sum(count - 1 for count in self._counts.values())


def serve(loads):
    images = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            address = urllib.parse.urlsplit(self.path)
            parts = address.path.strip("/").split("/")
            if address.path == "/loaded":
                loads.record(urllib.parse.parse_qs(address.query)["page"][0])
                body, kind = b"", "text/plain"
            elif address.path == "/script.js":
                body, kind = SCRIPT, "text/javascript"
            elif len(parts) == 3 and parts[0] == "tab":
                body, kind = page(int(parts[1]), int(parts[2])), "text/html; charset=utf-8"
            elif len(parts) == 2 and parts[0] == "image":
                name = parts[1]
                if name not in images:
                    images[name] = png(zlib.crc32(name.encode()) & 255)
                body, kind = images[name], "image/png"
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # a page left while its image was still coming

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def rollup(pid):
    """The fields of /proc/PID/smaps_rollup in KiB."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as source:
            for line in source:
                name, _, rest = line.partition(":")
                value = rest.split()
                if len(value) == 2 and value[1] == "kB":
                    fields[name] = int(value[0])
    except OSError:
        pass
    return fields


def main_heap_kib(pid):
    """The resident size of the main malloc arena's segment ("[heap]")."""
    total, in_heap = 0, False
    with open(f"/proc/{pid}/smaps") as source:
        for line in source:
            first = line.split()[0] if line.strip() else ""
            if "-" in first and not first.endswith(":"):
                in_heap = line.rstrip().endswith("[heap]")
            elif in_heap and first == "Rss:":
                total += int(line.split()[1])
    return total


def measure(browser_pid):
    tree = process_tree(browser_pid)
    own = rollup(browser_pid)
    kinds = {}
    for pid in tree:
        try:
            with open(f"/proc/{pid}/comm") as comm:
                name = comm.read().strip()
        except OSError:
            continue
        count, pss = kinds.get(name, (0, 0))
        kinds[name] = (count + 1, pss + rollup(pid).get("Pss", 0))
    return {
        "kinds": kinds,
        "tree": sum(rollup(pid).get("Pss", 0) for pid in tree),
        "processes": len(tree),
        "browser": own.get("Pss", 0),
        "private": own.get("Private_Clean", 0) + own.get("Private_Dirty", 0),
        "anonymous": own.get("Anonymous", 0),
        "heap": main_heap_kib(browser_pid),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds to let the processes settle before memory is read")
    parser.add_argument("--renderer",
                        help="GTK's renderer for the browser (GSK_RENDERER), e.g. cairo or gl")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        sys.exit("No display: run it under xvfb-run (see the description at the top).")
    binary = os.path.join(arguments.build_dir, "app", "quillfern")

    loads = Loads()
    server = serve(loads)
    site = f"http://127.0.0.1:{server.server_address[1]}"
    figures = []
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            env[name] = os.path.join(scratch, name.lower())
            os.makedirs(env[name], exist_ok=True)
        if arguments.renderer:
            env["GSK_RENDERER"] = arguments.renderer
        profile = os.path.join(scratch, "profile")
        command = [binary, "--profile", profile]
        browser = subprocess.Popen(command + [f"{site}/tab/0/0"], env=env,
                                   start_new_session=True, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        started = time.monotonic()
        try:
            for tab in range(TABS):
                if tab > 0:
                    # A further launch hands the address to the running browser and ends.
                    subprocess.run(command + [f"{site}/tab/{tab}/0"], env=env, timeout=60,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                last = f"/tab/{tab}/{STEPS - 1}"
                if not loads.wait(last, 120):
                    sys.exit(f"tab {tab} did not reach its last page within 120 s")
                if tab == 0 or tab == TABS - 1:
                    time.sleep(arguments.settle)
                    figures.append(measure(browser.pid))
            elapsed = time.monotonic() - started
        finally:
            try:
                os.killpg(browser.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            browser.wait()
    server.shutdown()

    first, last = figures

    def mib(kib):
        return f"{kib / 1024:8.1f} MiB"

    renderer = arguments.renderer or os.environ.get("GSK_RENDERER") or "the browser's choice"
    print(f"{TABS * STEPS} navigations across {TABS} tabs in {elapsed:.0f} s "
          f"(renderer: {renderer}), pages loaded again: {loads.reloads()}")
    print(f"{'':34}{'after 10':>12}{'after 200':>12}   ratio")
    rows = [
        ("process tree PSS", "tree", "  (aim: at most 1.20)"),
        ("browser process PSS", "browser", "  (aim: under 60 MiB)"),
        ("browser process private (USS)", "private", ""),
        ("browser process anonymous", "anonymous", ""),
        ("browser process [heap] resident", "heap", ""),
    ]
    for label, key, aim in rows:
        print(f"  {label:32}{mib(first[key])}{mib(last[key])}"
              f"   {last[key] / max(first[key], 1):5.2f}{aim}")
    print(f"  {'processes in the tree':32}{first['processes']:12d}{last['processes']:12d}")
    for name in sorted(set(first["kinds"]) | set(last["kinds"])):
        before, after = first["kinds"].get(name, (0, 0)), last["kinds"].get(name, (0, 0))
        print(f"    {name:30}{before[0]:4d}{mib(before[1])}{after[0]:4d}{mib(after[1])}")


if __name__ == "__main__":
    main()
