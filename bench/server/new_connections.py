#!/usr/bin/env python3
"""New TLS connections per second against the account server, by the cores it may use.

The browser opens a connection for every request, so each costs a full TLS handshake. OpenSSL's
s_time plays the clients (several processes at once, pinned to their own cores): `-new` makes a
new connection with a full handshake for each `GET /`, `-reuse` resumes sessions, for
comparison. The server is pinned with taskset to 1 core, then to 4. With --baseline, another
build's program is measured the same way in the same run.

Usage: bench/server/new_connections.py BUILD_DIR [--baseline PROGRAM] [--seconds 10]
           [--clients 8] [--server-cores 0-3] [--client-cores 6-13]
"""

import argparse
import os
import re
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TLS_DIR = os.path.join(ROOT, "tests", "support", "tls")


def cores_of(text):
    first, _, last = text.partition("-")
    return list(range(int(first), int(last or first) + 1))


def serve(program, cores, folder, options):
    process = subprocess.Popen(["taskset", "-c", ",".join(map(str, cores)), program, "serve",
                                "--data", folder, "--listen", "127.0.0.1:0",
                                "--cert", os.path.join(TLS_DIR, "server.pem"),
                                "--key", os.path.join(TLS_DIR, "server-key.pem"), *options],
                               stdout=subprocess.PIPE)
    port = int(re.search(r"on port (\d+)", process.stdout.readline().decode()).group(1))
    return process, port


def rate(port, mode, seconds, clients, client_cores):
    """Connections per second of `clients` s_time processes together."""
    runs = [subprocess.Popen(["taskset", "-c", str(client_cores[i % len(client_cores)]),
                              "openssl", "s_time", "-connect", f"127.0.0.1:{port}", mode,
                              "-time", str(seconds), "-www", "/"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            for i in range(clients)]
    total = 0.0
    for run in runs:
        output = run.communicate()[0].decode()
        found = re.search(r"(\d+) connections in (\d+) real seconds", output)
        if found and int(found.group(2)) > 0:
            total += int(found.group(1)) / int(found.group(2))
    return total


def measure(name, program, arguments, options=()):
    server_cores = cores_of(arguments.server_cores)
    client_cores = cores_of(arguments.client_cores)
    figures = {}
    for count in (1, len(server_cores)):
        folder = tempfile.mkdtemp()
        process, port = serve(program, server_cores[:count], folder, options)
        try:
            new = rate(port, "-new", arguments.seconds, arguments.clients, client_cores)
            reused = rate(port, "-reuse", arguments.seconds, arguments.clients, client_cores)
        finally:
            process.terminate()
            process.wait()
            shutil.rmtree(folder)
        figures[count] = new
        print(f"{name}, server on {count} core(s) {server_cores[:count]}: new connection per "
              f"request {new:.0f}/s, resumed sessions {reused:.0f}/s", flush=True)
    print(f"{name}: {len(server_cores)} cores / 1 core, new connections: "
          f"{figures[len(server_cores)] / max(figures[1], 1):.2f}x", flush=True)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--baseline")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--server-cores", default="0-3")
    parser.add_argument("--client-cores", default="6-13")
    arguments = parser.parse_args()
    print(f"clients: {arguments.clients} s_time processes on cores {arguments.client_cores}; "
          f"load average {open('/proc/loadavg').read().split()[0]}", flush=True)
    # All the clients come from 127.0.0.1, where on the internet each has its address: the
    # limits per address would measure one address's share, not the server.
    mine = measure("this build", os.path.join(arguments.build, "server",
                                              "quillfern-account-server"), arguments,
                   ["--max-connections-per-address", "0"])
    if arguments.baseline:
        base = measure("baseline", arguments.baseline, arguments)
        top = len(cores_of(arguments.server_cores))
        print(f"this build / baseline, new connections on {top} cores: "
              f"{mine[top] / max(base[top], 1):.2f}x; on 1 core: {mine[1] / max(base[1], 1):.2f}x")


if __name__ == "__main__":
    main()
