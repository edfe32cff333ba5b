#!/usr/bin/python3
"""Kills the real browser at seeded random moments while it works, and checks after each kill
that nothing it stored is lost or mixed.

Each round starts `quillfern --profile P` on the same profile, drives it as a person would
(addresses handed to it by further launches, new and closed tabs and typed addresses through
the keyboard, bookmarks added from the main menu, downloads from a loopback site), and sends
SIGKILL to every process it started at a random moment: during start-up, while pages load,
while a download is written. After every kill the profile must hold:

- a preference file that opens and passes SQLite's integrity check, once a window has opened;
- the six window keys, once they were stored, each readable, and the tab list non-empty with
  unique ids;
- every bookmark that was ever seen stored (a kill never takes a stored bookmark back);
- in the documents folder, no file of a download but complete ones: each must have the size
  the site serves, and a file recorded in "downloads" must be there; a part file left by one
  kill is gone once the next round's window has opened.

Every round's window must open (unless the kill comes first), and the browser's log must show
no critical message and no crash; a process that ends before its kill is a crash. Every action
must go through (a key press, a click that finds its control), and the driver says for each kind
of action how many took visible effect in the store or the documents folder: a run in which one
kind never took effect fails.
Run it through scripts/stress-kill-browser, which sets up the display, D-Bus and keyring.
"""
import argparse
import http.server
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DOWNLOAD_SIZE = 3 * 1024 * 1024
WINDOW_KEYS = ("tabs", "bookmarks", "history", "downloads", "search_engine", "ad_block")
ACTIONS = ("handed", "typed", "close", "bookmark", "download")
# The window opens well within this on a loaded machine; a round whose kill comes later must
# have seen it.
STARTUP_LIMIT = 6.0
# How long an action's effect may take to reach the store.
EFFECT_LIMIT = 4.0
LOG_FAULTS = ("-CRITICAL **", "-ERROR **", "terminate called", "Segmentation fault",
              "Aborted", "AddressSanitizer")
# Lines of the web engine's own processes: in their sandbox GLib knows them only as "process"
# with the pid of their namespace. They are counted and shown, not held against the browser:
# they outlive each kill for a moment and log that their connections closed.
ENGINE_LINE_PREFIXES = ("(process:", "(WebKit")


class Site(http.server.BaseHTTPRequestHandler):
    """Pages with an image and a script, and downloads served slowly enough to be cut."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/download/"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", "attachment")
            self.send_header("Content-Length", str(DOWNLOAD_SIZE))
            self.end_headers()
            chunk = b"q" * 65536
            try:
                for _ in range(DOWNLOAD_SIZE // len(chunk)):
                    self.wfile.write(chunk)
                    time.sleep(0.01)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if self.path.startswith("/image/"):
            body = bytes.fromhex(
                "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
        else:
            name = self.path.strip("/").replace("/", " ") or "home"
            body = (f"<!DOCTYPE html><title>Page {name}</title><h1>{name}</h1>"
                    f"<img src='/image/{name}'><script>document.title += '!'</script>"
                    f"<a href='/download/{name}.bin'>download</a>").encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Browser:
    def __init__(self, binary, profile, log):
        self.binary = binary
        self.profile = profile
        self.log = log
        self.main = None
        self.launches = []

    def launch(self, *urls):
        process = subprocess.Popen([self.binary, "--profile", self.profile, *urls],
                                   stdout=self.log, stderr=self.log)
        self.launches.append(process)
        return process

    def start(self):
        self.main = self.launch()

    def kill_all(self):
        """SIGKILL to every process this driver started, by its id; the engine's own processes
        end with their browser. Returns the problems seen: a process that had ended before
        the kill by a signal or with a failure status crashed."""
        problems = []
        if self.main is not None and self.main.poll() is not None:
            problems.append(f"the browser ended before its kill (status {self.main.returncode})")
        for process in self.launches:
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
            elif process is not self.main and process.returncode != 0:
                problems.append(f"a launch that hands over ended with status {process.returncode}")
        for process in self.launches:
            process.wait()
        self.launches = []
        return problems


def application(name="quillfern"):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def find(node, name, depth=0):
    """The first visible node named `name` under `node`, depth first (GTK 4.8 reports no
    showing state)."""
    if node is None or depth > 40:
        return None
    try:
        if node.get_name() == name and node.get_state_set().contains(Atspi.StateType.VISIBLE):
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), name, depth + 1)
            if found is not None:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


def press(node):
    try:
        action = node.get_action_iface()
        if action is not None and action.get_n_actions() > 0:
            action.do_action(0)
            return True
    except gi.repository.GLib.Error:
        pass
    return False


def click_named(name, timeout=3.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        node = find(application(), name)
        if node is not None and press(node):
            return True
        time.sleep(0.1)
    return False


def xdotool(*arguments, timeout=20):
    """True when xdotool did what it was asked. Without a window manager there is no active
    window to ask for (windowactivate fails), but the input focus can be set directly."""
    try:
        return subprocess.run(["xdotool", *arguments], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def focused_window():
    """Gives the browser window the input focus; false when there is none."""
    return xdotool("search", "--sync", "--onlyvisible", "--limit", "1", "--class", "quillfern",
                   "windowfocus", "--sync", timeout=10)


def keys(*combos):
    return focused_window() and xdotool("key", "--clearmodifiers", *combos)


def type_text(text):
    return focused_window() and xdotool("type", "--delay", "5", text)


def read_store(path):
    """The window keys as stored, or an error text."""
    if not os.path.exists(path):
        return {}, None
    try:
        db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
        check = db.execute("PRAGMA integrity_check").fetchone()[0]
        if check != "ok":
            return None, f"integrity check: {check}"
        values = dict(db.execute("SELECT key, value FROM preferences"))
        db.close()
    except sqlite3.Error as error:
        return None, f"cannot read the store: {error}"
    return values, None


def check_profile(profile, documents, seen_bookmarks, expected):
    """Problems found in the profile after a kill, as texts. `expected` says what must be
    there by now: "store" once a window opened, "keys" once all six keys were stored."""
    problems = []
    path = os.path.join(profile, "prefs.sqlite3")
    values, error = read_store(path)
    if error:
        return [error]
    if not os.path.exists(path):
        return ["the store is missing"] if "store" in expected else []
    absent = [key for key in WINDOW_KEYS if key not in values]
    if absent and "keys" in expected:
        problems.append(f"window keys missing: {', '.join(absent)}")
    lists = {}
    for key in ("tabs", "bookmarks", "history", "downloads"):
        if key not in values:
            continue
        try:
            lists[key] = json.loads(values[key])
        except (TypeError, ValueError):
            problems.append(f"{key} is not JSON")
    tabs = lists.get("tabs")
    if tabs is not None:
        ids = [tab.get("id") for tab in tabs]
        if len(ids) != len(set(ids)):
            problems.append(f"duplicate tab ids {ids}")
        if not ids:
            problems.append("the stored tab list is empty (no tab was private)")
    stored = {b.get("bookmark_id") for b in lists.get("bookmarks", [])}
    missing = seen_bookmarks - stored
    if missing:
        problems.append(f"{len(missing)} stored bookmark(s) lost")
    recorded = {d.get("path") for d in lists.get("downloads", [])}
    for name in os.listdir(documents) if os.path.isdir(documents) else []:
        path = os.path.join(documents, name)
        if name.startswith("."):
            continue  # a download still being written, named as such
        if os.path.getsize(path) != DOWNLOAD_SIZE:
            problems.append(f"partial download {name} ({os.path.getsize(path)} bytes)"
                            + ("" if path in recorded else " without an entry"))
    for path in recorded:
        if not os.path.exists(path):
            problems.append(f"recorded download {path} is missing")
    return problems


def stored_list(profile, key):
    values, error = read_store(os.path.join(profile, "prefs.sqlite3"))
    if error or not values or key not in values:
        return []
    try:
        stored = json.loads(values[key])
    except (TypeError, ValueError):
        return []
    return stored if isinstance(stored, list) else []


def stored_bookmark_ids(profile):
    return {b.get("bookmark_id") for b in stored_list(profile, "bookmarks")
            if isinstance(b, dict)}


def stored_tabs(profile):
    return [(t.get("id"), t.get("url")) for t in stored_list(profile, "tabs") if isinstance(t, dict)]


def part_files(documents):
    return {name for name in (os.listdir(documents) if os.path.isdir(documents) else [])
            if name.startswith(".") and name.endswith(".part")}


def waited_for(effect):
    deadline = time.time() + EFFECT_LIMIT
    while time.time() < deadline:
        if effect():
            return True
        time.sleep(0.1)
    return False


def act(rng, browser, site, profile, documents, step):
    """One thing a person does, and what came of it: (kind, went through, took effect)."""
    choice = rng.choice(["handed", "typed", "close", "bookmark", "bookmark", "download"])
    tabs = stored_tabs(profile)
    done = True
    if choice == "handed":
        browser.launch(f"{site}/page/{step}")
        effect = lambda: any(url and f"/page/{step}" in url for _, url in stored_tabs(profile))
    elif choice == "typed":
        # The address field takes the focus once the frame after Ctrl+L is drawn.
        done = keys("ctrl+t") and keys("ctrl+l")
        time.sleep(0.2)
        done = done and type_text(f"{site}/typed/{step}") and keys("Return")
        effect = lambda: any(url and f"/typed/{step}" in url for _, url in stored_tabs(profile))
    elif choice == "close":
        done = keys("ctrl+w")
        effect = lambda: stored_tabs(profile) != tabs
    elif choice == "bookmark":
        bookmarks = stored_bookmark_ids(profile)
        done = click_named("Menu") and click_named("Add bookmark")
        effect = lambda: bool(stored_bookmark_ids(profile) - bookmarks)
    else:
        browser.launch(f"{site}/download/{step}.bin")
        done = click_named("QUILLFERN Browser", timeout=EFFECT_LIMIT)
        name = f"{step}.bin"
        effect = lambda: any(n in (name, f".{name}.part") for n in os.listdir(documents))
    took_effect = done and waited_for(effect)
    time.sleep(rng.uniform(0.05, 0.6))
    return choice, done, took_effect


def log_faults(log_path, offset):
    """The lines of the log after `offset` that tell of a critical or a crash: the browser's
    own, and the web engine's processes'."""
    with open(log_path, "rb") as log:
        log.seek(offset)
        text = log.read().decode(errors="replace")
    faults = [line for line in text.splitlines() if any(fault in line for fault in LOG_FAULTS)]
    engine = [line for line in faults if line.startswith(ENGINE_LINE_PREFIXES)]
    return [line for line in faults if line not in engine], engine


def window_opened(timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        app = application()
        if app is not None and app.get_child_count() > 0:
            return True
        time.sleep(0.1)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the build directory")
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--work", default=None, help="folder for the profile and logs")
    args = parser.parse_args()

    binary = os.path.abspath(os.path.join(args.build, "app", "quillfern"))
    work = args.work or subprocess.check_output(["mktemp", "-d"]).decode().strip()
    profile = os.path.join(work, "profile")
    documents = os.path.join(os.environ["HOME"], "Documents")
    os.makedirs(documents, exist_ok=True)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = f"http://127.0.0.1:{server.server_address[1]}"

    rng = random.Random(args.seed)
    seen_bookmarks = set()
    inconsistent = 0
    failed_starts = 0
    expected = set()
    tally = {kind: {"tried": 0, "failed": 0, "effective": 0} for kind in ACTIONS}
    log_path = os.path.join(work, "browser.log")
    left_parts = set()
    engine_faults = 0
    with open(log_path, "ab") as log:
        browser = Browser(binary, profile, log)
        for round_number in range(1, args.rounds + 1):
            log.flush()
            log_offset = os.path.getsize(log_path)
            browser.start()
            kill_after = rng.uniform(0.2, 8.0)
            started = time.time()
            opened = window_opened(timeout=max(kill_after, 0.1))
            problems = []
            if not opened and kill_after > STARTUP_LIMIT:
                problems.append(f"the window did not open within {kill_after:.1f} s")
            step = 0
            while time.time() - started < kill_after:
                if opened:
                    kind, done, effective = act(rng, browser, site, profile, documents,
                                                f"{round_number}-{step}")
                    tally[kind]["tried"] += 1
                    tally[kind]["failed"] += not done
                    tally[kind]["effective"] += effective
                    if not done:
                        problems.append(f"a {kind} action did not go through")
                    seen_bookmarks |= stored_bookmark_ids(profile) - {None}
                else:
                    time.sleep(0.05)
                step += 1
            if opened:
                expected.add("store")
                # Removed at start, before the window opens.
                kept = left_parts & part_files(documents)
                if kept:
                    problems.append(f"part files of an earlier kill still there: {sorted(kept)}")
            seen_bookmarks |= stored_bookmark_ids(profile) - {None}
            problems += browser.kill_all()
            problems += check_profile(profile, documents, seen_bookmarks, expected)
            values, _ = read_store(os.path.join(profile, "prefs.sqlite3"))
            if values and all(key in values for key in WINDOW_KEYS):
                expected.add("keys")
            left_parts = part_files(documents)
            log.flush()
            browser_faults, engine = log_faults(log_path, log_offset)
            problems += [f"log: {line}" for line in browser_faults]
            engine_faults += len(engine)
            if problems:
                inconsistent += 1
            print(f"round {round_number}: killed after {kill_after:.2f} s, {step} actions, "
                  f"{len(seen_bookmarks)} bookmarks stored"
                  + "".join(f"; engine: {line}" for line in engine)
                  + (f"; PROBLEMS: {'; '.join(problems)}" if problems else ""), flush=True)
        browser.start()
        if not window_opened(timeout=60):
            failed_starts += 1
        browser.kill_all()
    server.shutdown()
    for kind in ACTIONS:
        counts = tally[kind]
        print(f"stress-kill-browser: {kind}: {counts['tried']} tried, {counts['failed']} did "
              f"not go through, {counts['effective']} took effect")
    ineffective = [kind for kind in ACTIONS if tally[kind]["effective"] == 0]
    print(f"stress-kill-browser: {engine_faults} critical line(s) of the web engine's processes")
    print(f"stress-kill-browser: {inconsistent} inconsistent of {args.rounds} kills; "
          f"the last start {'failed' if failed_starts else 'opened its window'}"
          + (f"; never took effect: {', '.join(ineffective)}" if ineffective else ""))
    return 1 if inconsistent or failed_starts or ineffective else 0


if __name__ == "__main__":
    sys.exit(main())
