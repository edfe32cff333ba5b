#!/usr/bin/env python3
"""What a sign-in tells and what one address can hold up, on SQLite and on PostgreSQL.

1. Timing of a wrong sign-in, an unknown name beside a known name with a wrong password, on the
   API (POST /api/account/login) and on the web sign-in form: medians of N each, interleaved,
   every attempt from an address of its own so that no throttle answers instead.
2. A flood: 80 threads from one address send sign-ups with a taken name, each the next as soon
   as the last was answered, for --flood seconds; meanwhile another address signs in through
   the API (right password) every 0.2 s. Its latency beside the same sign-in without the flood,
   measured in the same run.

The server runs as one process at the real Argon2id cost, behind-proxy on plain HTTP with
--trust-forwarded-for, so that each request names its own client address.

Usage: sign_in_bench.py BUILD_DIR [--program PATH] [--samples N] [--flood SECONDS]
PostgreSQL runs need QUILLFERN_TEST_POSTGRES (bench/server/run-checks starts one).
"""
import argparse
import http.client
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = "bench password"


class Server:
    def __init__(self, program, store):
        self.program, self.store = program, store
        self.process = subprocess.Popen(
            [program, "serve", *store, "--listen", "127.0.0.1:0", "--behind-proxy",
             "--trust-forwarded-for", "--origin", "https://account.example.org"],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"on port (\d+)", line)
        if not match:
            raise SystemExit("the server did not start: " + line)
        self.port = int(match.group(1))

    def add_user(self, name):
        subprocess.run([self.program, "user", "add", name, *self.store],
                       input=PASSWORD + "\n", text=True, check=True, stdout=subprocess.DEVNULL)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def post(port, path, body, address, content_type, cookie=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    headers = {"Content-Type": content_type, "X-Forwarded-For": address}
    if cookie:
        headers["Cookie"] = cookie
    started = time.monotonic()
    connection.request("POST", path, body, headers)
    answer = connection.getresponse()
    answer.read()
    connection.close()
    return answer.status, (time.monotonic() - started) * 1000


def api_sign_in(port, name, password, address):
    body = json.dumps({"username": name, "password": password, "login_purpose": "WEB_ACCOUNT_2FA",
                       "client_context": "QUILLFERN_BROWSER_MACOS", "client_platform": "macos"})
    return post(port, "/api/account/login", body, address, "application/json")


def web_sign_in(port, name, password, address):
    body = "csrf=bench&username=%s&password=%s&code=" % (name, password.replace(" ", "+"))
    return post(port, "/en/support/account/sign-in", body, address,
                "application/x-www-form-urlencoded", cookie="qf_form=bench")


def web_sign_up(port, name, address):
    body = "csrf=bench&username=%s&email=&password=%s&password_again=%s" % (
        name, "a+long+password", "a+long+password")
    return post(port, "/en/register/", body, address, "application/x-www-form-urlencoded",
                cookie="qf_form=bench")


def timing(server, samples):
    for path, sign_in in (("API", api_sign_in), ("web form", web_sign_in)):
        unknown, known = [], []
        for i in range(samples):
            address = "10.%d.%d.1" % (1 if path == "API" else 2, i)
            unknown.append(sign_in(server.port, "nobody%d" % i, "wrong password", address)[1])
            known.append(sign_in(server.port, "known%d" % (i % 16), "wrong password",
                                 address.replace(".1", ".2"))[1])
        a, b = statistics.median(unknown), statistics.median(known)
        print("  %-8s wrong sign-in, median of %d: unknown name %.1f ms | known name %.1f ms | "
              "differ by %.1f%%" % (path, samples, a, b, 100 * abs(a - b) / max(a, b)))


def probe(server, seconds, address):
    latencies = []
    end = time.monotonic() + seconds
    while not latencies or time.monotonic() < end:
        status, ms = api_sign_in(server.port, "probe", PASSWORD, address)
        if status != 200:
            raise SystemExit("the probe's sign-in failed: %d" % status)
        latencies.append(ms)
        time.sleep(0.2)
    return latencies


def flood(server, seconds):
    quiet = probe(server, 2, "198.51.100.1")
    stop = threading.Event()
    answers = {}
    lock = threading.Lock()

    def thread():
        while not stop.is_set():
            status, _ = web_sign_up(server.port, "known0", "203.0.113.80")
            with lock:
                answers[status] = answers.get(status, 0) + 1

    threads = [threading.Thread(target=thread) for _ in range(80)]
    for t in threads:
        t.start()
    time.sleep(1)  # the flood under way
    loaded = probe(server, seconds, "198.51.100.2")
    stop.set()
    for t in threads:
        t.join()
    print("  flood of 80 sign-up threads (taken name) from one address, %d answers (%s); "
          "another address's API sign-in:" % (
              sum(answers.values()), ", ".join("%d x %d" % (n, s) for s, n in sorted(answers.items()))))
    print("    without the flood: median %.0f ms, max %.0f ms | during the flood: median %.0f ms, "
          "max %.0f ms (%d sign-ins)" % (statistics.median(quiet), max(quiet),
                                         statistics.median(loaded), max(loaded), len(loaded)))


def run(name, program, store, options):
    server = Server(program, store)
    try:
        for user in ["probe"] + ["known%d" % i for i in range(16)]:
            server.add_user(user)
        print("%s (%s):" % (name, program))
        timing(server, options.samples)
        flood(server, options.flood)
    finally:
        server.stop()
    sys.stdout.flush()


def fresh_database(admin, name):
    subprocess.run(["psql", admin, "-qc", "DROP DATABASE IF EXISTS %s WITH (FORCE)" % name],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["psql", admin, "-qc", "CREATE DATABASE %s" % name], check=True,
                   stdout=subprocess.DEVNULL)
    return admin[:admin.rfind("/") + 1] + name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--program", help="another build's server, to compare with")
    parser.add_argument("--samples", type=int, default=40)
    parser.add_argument("--flood", type=float, default=10)
    options = parser.parse_args()
    program = options.program or os.path.join(options.build, "server", "quillfern-account-server")
    with tempfile.TemporaryDirectory() as data:
        run("SQLite", program, ["--data", data], options)
    admin = os.environ.get("QUILLFERN_TEST_POSTGRES")
    if admin:
        run("PostgreSQL", program, ["--database", fresh_database(admin, "qf_bench_sign_in")],
            options)
    else:
        print("PostgreSQL: skipped (run bench/server/run-checks, which starts one)")


if __name__ == "__main__":
    main()
