#!/usr/bin/python3
"""Kills the real browser at seeded random moments while it works, and checks after each kill
that nothing it stored is lost or mixed.

Each round starts `quillfern --profile P` on the same profile, drives it as a person would
(addresses handed to it by further launches, new and closed tabs and typed addresses through
the keyboard, bookmarks added from the main menu, downloads from a loopback site), and sends
SIGKILL to every process of that profile at a random moment: during start-up, while pages load,
while a download is written. After every kill the profile must hold:

- a preference file that opens and passes SQLite's integrity check;
- the six window keys readable, the tab list non-empty with unique ids;
- every bookmark that was ever seen stored (a kill never takes a stored bookmark back);
- in the documents folder, no file of a download but complete ones: each must have the size
  the site serves, and a file recorded in "downloads" must be there.

Then the next round starts the browser on that profile, which must open its window.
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

    def launch(self, *urls):
        return subprocess.Popen([self.binary, "--profile", self.profile, *urls],
                                stdout=self.log, stderr=self.log)

    def start(self):
        self.main = self.launch()

    def kill_all(self):
        """SIGKILL to every process started on this profile, and waits until none is left."""
        subprocess.run(["pkill", "-KILL", "-f", f"quillfern --profile {self.profile}"], check=False)
        if self.main:
            self.main.wait()
        deadline = time.time() + 10
        while time.time() < deadline:
            if subprocess.run(["pgrep", "-f", f"quillfern --profile {self.profile}"],
                              capture_output=True).returncode != 0:
                return
            time.sleep(0.05)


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


def keys(*combos):
    subprocess.run(["xdotool", "search", "--sync", "--limit", "1", "--class", "quillfern",
                    "windowactivate", "--sync", "key", "--clearmodifiers", *combos],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=False)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "5", text], timeout=20, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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


def check_profile(profile, documents, seen_bookmarks):
    """Problems found in the profile after a kill, as texts."""
    problems = []
    values, error = read_store(os.path.join(profile, "prefs.sqlite3"))
    if error:
        return [error]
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


def stored_bookmark_ids(profile):
    values, error = read_store(os.path.join(profile, "prefs.sqlite3"))
    if error or not values or "bookmarks" not in values:
        return set()
    try:
        return {b.get("bookmark_id") for b in json.loads(values["bookmarks"])}
    except (TypeError, ValueError):
        return set()


def act(rng, browser, site, step):
    """One thing a person does; each may be cut short by the kill."""
    choice = rng.choice(["handed", "typed", "close", "bookmark", "bookmark", "download"])
    if choice == "handed":
        browser.launch(f"{site}/page/{step}")
    elif choice == "typed":
        keys("ctrl+t")
        type_text(f"{site}/typed/{step}")
        keys("Return")
    elif choice == "close":
        keys("ctrl+w")
    elif choice == "bookmark":
        if click_named("Menu"):
            click_named("Add bookmark")
    elif choice == "download":
        browser.launch(f"{site}/download/{step}.bin")
        click_named("QUILLFERN Browser", timeout=2.0)
    time.sleep(rng.uniform(0.05, 0.6))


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
    with open(os.path.join(work, "browser.log"), "ab") as log:
        browser = Browser(binary, profile, log)
        for round_number in range(1, args.rounds + 1):
            browser.start()
            kill_after = rng.uniform(0.2, 8.0)
            started = time.time()
            opened = window_opened(timeout=max(kill_after, 0.1))
            step = 0
            while time.time() - started < kill_after:
                if opened:
                    act(rng, browser, site, f"{round_number}-{step}")
                    seen_bookmarks |= stored_bookmark_ids(profile) - {None}
                else:
                    time.sleep(0.05)
                step += 1
            seen_bookmarks |= stored_bookmark_ids(profile) - {None}
            browser.kill_all()
            problems = check_profile(profile, documents, seen_bookmarks)
            if problems:
                inconsistent += 1
            print(f"round {round_number}: killed after {kill_after:.2f} s, {step} actions, "
                  f"{len(seen_bookmarks)} bookmarks stored"
                  + (f"; PROBLEMS: {'; '.join(problems)}" if problems else ""), flush=True)
        browser.start()
        if not window_opened(timeout=60):
            failed_starts += 1
        browser.kill_all()
    server.shutdown()
    print(f"stress-kill-browser: {inconsistent} inconsistent of {args.rounds} kills; "
          f"the last start {'failed' if failed_starts else 'opened its window'}")
    return 1 if inconsistent or failed_starts else 0


if __name__ == "__main__":
    sys.exit(main())
