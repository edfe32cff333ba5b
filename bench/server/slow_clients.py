#!/usr/bin/env python3
"""Slow-connection attack on the account server while a probe asks once a second.

The attack comes from 127.0.0.1: Debian's slowhttptest (slowloris: headers that never end, over
TLS), two thirds of the connections, and this script's crowd of connections that never start
their handshake, the rest; closed ones are reopened. The stalls of each phase one by one are
cases of the test suite (tests/integration/account_server/connection_test.py). The probe, from 127.0.0.2, opens a new
TLS connection for each request, as the browser does, and measures until the answer. Printed:
the probe's latencies without attack (the baseline of the same run), then during the attack.

Usage: bench/server/slow_clients.py BUILD_DIR [--connections 3000] [--seconds 60]
                                     [--program OTHER_BINARY]   (to compare another build)
"""

import argparse
import os
import resource
import re
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import select
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TLS_DIR = os.path.join(ROOT, "tests", "support", "tls")


def start_server(program, folder):
    process = subprocess.Popen([program, "serve", "--data", folder, "--listen", "127.0.0.1:0",
                                "--cert", os.path.join(TLS_DIR, "server.pem"),
                                "--key", os.path.join(TLS_DIR, "server-key.pem")],
                               stdout=subprocess.PIPE)
    port = int(re.search(r"on port (\d+)", process.stdout.readline().decode()).group(1))
    return process, port


def context():
    return ssl.create_default_context(cafile=os.path.join(TLS_DIR, "ca.pem"))


def probe_once(port, tls):
    started = time.monotonic()
    try:
        raw = socket.create_connection(("127.0.0.1", port), timeout=30,
                                       source_address=("127.0.0.2", 0))
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with tls.wrap_socket(raw, server_hostname="127.0.0.1") as connection:
            connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            answer = b""
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                answer += chunk
        if not answer.startswith(b"HTTP/1.1 200"):
            return None
    except (OSError, ssl.SSLError):
        return None
    return time.monotonic() - started


def probe(port, seconds, results, crowd=None):
    tls = context()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        tick = time.monotonic()
        results.append(probe_once(port, tls))
        if crowd is not None:
            crowd.renew()
        time.sleep(max(0.0, 1.0 - (time.monotonic() - tick)))


class Crowd:
    """Plain TCP connections from 127.0.0.1 that never start their handshake; the ones the
    server closes are opened again, once a second, as an attacker keeps up the pressure."""

    def __init__(self, port, count):
        self.port = port
        self.sockets = [self.open() for _ in range(count)]

    def open(self):
        connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        connection.setblocking(False)
        connection.connect_ex(("127.0.0.1", self.port))
        return connection

    def renew(self):
        readable, _, _ = select.select(self.sockets, [], [], 0) if self.sockets else ([], [], [])
        for connection in readable:
            try:
                closed = connection.recv(1) == b""
            except OSError:
                closed = True
            if closed:
                connection.close()
                self.sockets[self.sockets.index(connection)] = self.open()

    def close(self):
        for connection in self.sockets:
            connection.close()


def figures(name, latencies):
    answered = [value for value in latencies if value is not None]
    if not answered:
        print(f"{name}: {len(latencies)} probes, none answered")
        return
    answered.sort()
    print(f"{name}: {len(latencies)} probes, {len(latencies) - len(answered)} unanswered, "
          f"over 1 s: {sum(1 for value in answered if value > 1.0)}, "
          f"p50 {statistics.median(answered) * 1000:.1f} ms, "
          f"max {answered[-1] * 1000:.1f} ms")


def run(program, connections, seconds):
    folder = tempfile.mkdtemp()
    process, port = start_server(program, folder)
    try:
        quiet = []
        probe(port, 10, quiet)
        figures("probe, no attack", quiet)

        slow = None
        if shutil.which("slowhttptest"):
            # slowloris over TLS: headers that never end, from 127.0.0.1
            slow = subprocess.Popen(["slowhttptest", "-H", "-c", str(connections * 2 // 3),
                                     "-r", "500", "-i", "10", "-l", str(seconds + 10), "-x", "24",
                                     "-u", f"https://127.0.0.1:{port}/"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            print("slowhttptest is missing (Debian package slowhttptest): silent connections only")
        crowd = Crowd(port, connections - connections * 2 // 3)
        attacked = []
        probe(port, seconds, attacked, crowd)
        figures(f"probe, {connections} slow connections from one address", attacked)
        crowd.close()
        if slow is not None:
            slow.terminate()
            slow.wait()
        with open(f"/proc/{process.pid}/status") as status:
            print("server " + re.search(r"VmHWM:\s+\d+ kB", status.read()).group(0))
    finally:
        process.terminate()
        process.wait()
        shutil.rmtree(folder)


def main():
    # Thousands of connections on this side too.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--connections", type=int, default=3000)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--program")
    arguments = parser.parse_args()
    program = arguments.program or os.path.join(arguments.build, "server",
                                                "quillfern-account-server")
    print(program)
    run(program, arguments.connections, arguments.seconds)


if __name__ == "__main__":
    main()
