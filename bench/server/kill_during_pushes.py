#!/usr/bin/env python3
"""SIGKILL the account server at random moments while clients push, then restart it.

Four clients push at once, so that pushes share commits. After every kill: the store opens (the server starts again), every change the server
acknowledged before the kill is in the log, and the log's end position never goes back.

Usage: kill_during_pushes.py BUILD_DIR [kills, default 100]
"""
import http.client
import json
import os
import random
import re
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TLS = os.path.join(ROOT, "tests", "support", "tls")


def start(program, data):
    server = subprocess.Popen(
        [program, "serve", "--data", data, "--listen", "127.0.0.1:0",
         "--cert", os.path.join(TLS, "server.pem"), "--key", os.path.join(TLS, "server-key.pem")],
        stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    match = re.search(r"on port (\d+)", line)
    if not match:
        raise SystemExit("the server did not start: " + line)
    return server, int(match.group(1))


def call(port, method, path, body=None, token=None):
    context = ssl.create_default_context(cafile=os.path.join(TLS, "ca.pem"))
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=10)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    connection.request(method, path, json.dumps(body) if body is not None else None, headers)
    answer = json.loads(connection.getresponse().read())
    connection.close()
    return answer


def bookmark(n):
    return {"kind": "bookmark", "value": {
        "bookmark_id": "00000000-0000-4000-8000-%012d" % n, "title": "B%d" % n,
        "url": "https://example.com/%d" % n, "folder_id": "", "sort_order": n,
        "created_at": 1, "updated_at": 1000 + n, "deleted": False}}


def pull_all(port, token):
    ids, cursor = set(), 0
    while True:
        page = call(port, "GET", "/api/account/browser/sync?cursor=%d" % cursor, token=token)
        ids.update(c["value"]["bookmark_id"] for c in page["changes"])
        cursor = page["cursor"]
        if not page["has_more"]:
            return ids, cursor


def main():
    build = sys.argv[1]
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    program = os.path.join(build, "server", "quillfern-account-server")
    data = tempfile.mkdtemp(prefix="qfas-kill-")
    subprocess.run([program, "user", "add", "alice", "--data", data],
                   input="correct horse\n", text=True, check=True, capture_output=True)
    pushers = 4
    acknowledged, next_n, last_end = set(), [k * 1_000_000_000 for k in range(pushers)], 0
    lock = threading.Lock()
    server, port = start(program, data)
    token = call(port, "POST", "/api/account/login",
                 {"username": "alice", "password": "correct horse"})["session_token"]
    started = time.time()
    for round_ in range(kills):
        stop = threading.Event()

        def pusher(k):
            while not stop.is_set():
                batch = list(range(next_n[k], next_n[k] + random.randint(1, 50)))
                try:
                    answer = call(port, "POST", "/api/account/browser/sync",
                                  {"changes": [bookmark(n) for n in batch]}, token)
                except Exception:
                    return  # killed mid-request: not acknowledged
                if answer.get("ok") is True:
                    with lock:
                        acknowledged.update("00000000-0000-4000-8000-%012d" % n for n in batch)
                    next_n[k] += len(batch)

        threads = [threading.Thread(target=pusher, args=(k,)) for k in range(pushers)]
        for thread in threads:
            thread.start()
        time.sleep(random.uniform(0.01, 0.3))
        server.send_signal(signal.SIGKILL)
        server.wait()
        stop.set()
        for thread in threads:
            thread.join()
        server, port = start(program, data)
        ids, end = pull_all(port, token)
        lost = acknowledged - ids
        if lost:
            raise SystemExit("round %d: %d acknowledged changes lost" % (round_, len(lost)))
        if end < last_end:
            raise SystemExit("round %d: the log's end went back from %d to %d"
                             % (round_, last_end, end))
        last_end = end
    server.send_signal(signal.SIGTERM)
    server.wait()
    print("%d kills in %.0f s: %d acknowledged changes, none lost; log end %d, never went back"
          % (kills, time.time() - started, len(acknowledged), last_end))


if __name__ == "__main__":
    main()
