#!/usr/bin/env python3
"""GTK's GL renderer against its cairo renderer in the browser: start, memory and smoothness.

Each round starts the browser once under each renderer (GSK_RENDERER=gl, =cairo, and unset:
the browser's own choice), each with a new profile and an empty Mesa shader cache, on a long
page: Python's `os` documentation from Debian's python3-doc where it is installed, a generated
page of the same size otherwise. The page reports its load, then measures the intervals between
its animation frames while it scrolls itself for `--seconds` and while an element with a
gradient, rounded corners and a shadow spins for as long. A web page's next frame waits for the
window to show the last one, so the intervals measure the whole chain down to the window's
renderer. Then the memory of the browser's own process and of its whole process tree is read.

Run it under a display, e.g.:
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \\
        python3 bench/startup/run_renderer_bench.py BUILD_DIR
"""

import argparse
import http.server
import json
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
from process_tree import process_tree, proportional_kib  # noqa: E402

REAL_PAGE = "/usr/share/doc/python3/html/library/os.html"

PROBE = """
const run = new URLSearchParams(location.search).get('run');
const seconds = Number(new URLSearchParams(location.search).get('seconds'));
fetch('/loaded?run=' + run);
function frames(milliseconds, step) {
  return new Promise(done => {
    const intervals = [];
    let last = performance.now();
    const end = last + milliseconds;
    function tick(now) {
      intervals.push(now - last);
      last = now;
      if (step) step();
      if (now < end) requestAnimationFrame(tick); else done(intervals);
    }
    requestAnimationFrame(tick);
  });
}
(async () => {
  await frames(1000);
  const scroll = await frames(seconds * 1000, () => {
    if (innerHeight + scrollY >= document.body.scrollHeight) scrollTo(0, 0);
    else scrollBy(0, 40);
  });
  const style = document.createElement('style');
  style.textContent = '@keyframes spin { to { transform: rotate(360deg) } }';
  document.head.append(style);
  const box = document.createElement('div');
  box.style.cssText = 'position: fixed; top: 60px; right: 60px; width: 180px; height: 180px;' +
      'background: linear-gradient(135deg, #3465a4, #cc0000); border-radius: 28px;' +
      'box-shadow: 0 10px 30px rgba(0, 0, 0, 0.5); opacity: 0.9;' +
      'animation: spin 1.5s linear infinite';
  document.body.append(box);
  const animate = await frames(seconds * 1000);
  fetch('/result?run=' + run, {method: 'POST', body: JSON.stringify({scroll, animate})});
})();
"""


def long_page():
    try:
        with open(REAL_PAGE, "rb") as page:
            return page.read(), "python3-doc library/os.html"
    except OSError:
        paragraph = b"<p>" + b"A paragraph of a long generated page, as long as a real one. " * 12 + b"</p>\n"
        body = b"<h2>Section</h2>\n" + paragraph * 8
        return (b"<!doctype html><html><head><meta charset='utf-8'><title>Long page</title></head>"
                b"<body>" + body * 160 + b"</body></html>"), "a generated page of 750 KB"


class Reports:
    """What each run's page reported: its load, then its frame intervals."""

    def __init__(self):
        self._loaded = {}
        self._results = {}
        self._condition = threading.Condition()

    def loaded(self, run):
        with self._condition:
            self._loaded.setdefault(run, time.monotonic())
            self._condition.notify_all()

    def result(self, run, body):
        with self._condition:
            self._results[run] = json.loads(body)
            self._condition.notify_all()

    def wait_loaded(self, run, timeout):
        with self._condition:
            self._condition.wait_for(lambda: run in self._loaded, timeout)
            return self._loaded.get(run)

    def wait_result(self, run, timeout):
        with self._condition:
            self._condition.wait_for(lambda: run in self._results, timeout)
            return self._results.get(run)


def serve(reports, page):
    probe_tag = b"<script src='/probe.js'></script></body>"

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            address = urllib.parse.urlsplit(self.path)
            run = urllib.parse.parse_qs(address.query).get("run", [""])[0]
            if address.path == "/loaded":
                reports.loaded(run)
                self.answer(b"", "text/plain")
            elif address.path == "/page.html":
                self.answer(page.replace(b"</body>", probe_tag, 1), "text/html; charset=utf-8")
            elif address.path == "/probe.js":
                self.answer(PROBE.encode(), "text/javascript")
            else:
                # The real page's style sheets, scripts and images: an empty answer keeps the
                # page as heavy as its text without serving the whole documentation.
                self.answer(b"", "text/plain")

        def do_POST(self):
            address = urllib.parse.urlsplit(self.path)
            run = urllib.parse.parse_qs(address.query).get("run", [""])[0]
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            reports.result(run, body)
            self.answer(b"", "text/plain")

        def answer(self, body, kind):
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


def one_run(arguments, server, reports, scratch, renderer, run):
    home = os.path.join(scratch, run)
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        env[name] = os.path.join(home, name.lower())
        os.makedirs(env[name], exist_ok=True)
    cache = os.path.join(home, "mesa-shader-cache")
    os.makedirs(cache)
    env["MESA_SHADER_CACHE_DIR"] = cache
    env["MESA_GLSL_CACHE_DIR"] = cache
    env.pop("GSK_RENDERER", None)
    if renderer != "choice":
        env["GSK_RENDERER"] = renderer
    url = (f"http://127.0.0.1:{server.server_address[1]}/page.html"
           f"?run={run}&seconds={arguments.seconds}")
    command = [os.path.join(arguments.build_dir, "app", "quillfern"), "--profile",
               os.path.join(home, "profile"), url]
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        loaded = reports.wait_loaded(run, 120)
        if loaded is None:
            sys.exit(f"no page load within 120 s under {renderer}")
        result = reports.wait_result(run, 2 * arguments.seconds + 60)
        if result is None:
            sys.exit(f"no frame figures under {renderer}")
        return {
            "start": loaded - started,
            "scroll": result["scroll"][1:],
            "animate": result["animate"][1:],
            "browser": proportional_kib([process.pid]),
            "tree": proportional_kib(process_tree(process.pid)),
        }
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=10,
                        help="seconds of scrolling, then as many of animation (default 10)")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        sys.exit("No display: run it under xvfb-run (see the description at the top).")

    page, page_name = long_page()
    reports = Reports()
    server = serve(reports, page)
    renderers = ("gl", "cairo", "choice")
    runs = {renderer: [] for renderer in renderers}
    with tempfile.TemporaryDirectory() as scratch:
        for round_number in range(arguments.rounds):
            for renderer in renderers:
                runs[renderer].append(one_run(arguments, server, reports, scratch, renderer,
                                              f"{renderer}-{round_number}"))
    server.shutdown()

    print(f"{page_name}, {arguments.rounds} rounds, cold shader cache, new profile each start")
    print(f"{'':22}{'start':>9}{'scroll: fps':>13}{'p95':>7}{'max':>7}"
          f"{'animate: fps':>14}{'p95':>7}{'max':>7}{'browser':>10}{'tree':>9}")
    base_start = statistics.median(run["start"] for run in runs["gl"])
    for renderer in renderers:
        rows = runs[renderer]
        start = statistics.median(row["start"] for row in rows)
        line = f"  {'own choice' if renderer == 'choice' else renderer:20}{start * 1000:7.0f}ms"
        for kind in ("scroll", "animate"):
            intervals = [interval for row in rows for interval in row[kind]]
            fps = 1000 / statistics.mean(intervals)
            line += (f"{fps:12.1f} {percentile(intervals, 0.95):6.1f} "
                     f"{max(intervals):6.0f}")
        line += (f"{statistics.median(row['browser'] for row in rows) / 1024:8.0f}MiB"
                 f"{statistics.median(row['tree'] for row in rows) / 1024:7.0f}MiB")
        print(line + f"   start ÷ gl {start / base_start:.2f}")
    print("frame intervals in ms; memory is PSS after the run (the browser's process, the tree)")


if __name__ == "__main__":
    main()
