#!/usr/bin/env python3
"""The installed server's connections as clients on the internet use and abuse them.

Python's own TLS client and OpenSSL's s_client play the clients: thousands of connections the
client closes after its answer (under a low file limit), bodies far over the cap, connections
that stall in every phase, a crowd of connections from one address, and TLS versions and suites
a public service must not offer. Every wait is for an event (an answer, the server closing the
connection, the server's open files going back); the generous socket time-outs only keep a
broken server from hanging the run.

Usage: connection_test.py PROGRAM TLS_DIR
"""

import functools
import os
import re
import resource
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PROGRAM = ""
TLS_DIR = ""
GUARD_SECONDS = 60  # only a broken server waits this long


class Server:
    """A `serve` process on a free loopback port, stopped on the way out."""

    def __init__(self, *options, open_files=None, plain=False):
        self.folder = tempfile.TemporaryDirectory()
        arguments = [PROGRAM, "serve", "--data", os.path.join(self.folder.name, "data"),
                     "--listen", "127.0.0.1:0"]
        if plain:
            arguments += ["--behind-proxy", "--origin", "https://account.example.org"]
        else:
            arguments += ["--cert", os.path.join(TLS_DIR, "server.pem"),
                          "--key", os.path.join(TLS_DIR, "server-key.pem")]
        arguments += list(options)

        def limit_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, open_files))

        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE,
                                        preexec_fn=limit_files if open_files else None)
        line = self.process.stdout.readline().decode()
        found = re.search(r"on port (\d+)", line)
        if not found:
            self.stop()
            raise AssertionError("the server did not start: " + line)
        self.port = int(found.group(1))
        self.plain = plain

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        self.folder.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def descriptors(self):
        targets = []
        for fd in os.listdir(f"/proc/{self.process.pid}/fd"):
            try:
                targets.append(os.readlink(f"/proc/{self.process.pid}/fd/{fd}"))
            except FileNotFoundError:
                pass  # closed meanwhile
        return targets

    def open_sockets(self):
        return sum(1 for target in self.descriptors() if target.startswith("socket:"))

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))

    def wait_for_sockets(self, count):
        """Waits until the server holds `count` sockets (the listening one and no client)."""
        deadline = time.monotonic() + GUARD_SECONDS
        while self.open_sockets() != count:
            if time.monotonic() > deadline:
                raise AssertionError(f"the server still holds {self.open_sockets()} sockets")
            time.sleep(0.05)

    def connect(self, source="127.0.0.1"):
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=GUARD_SECONDS,
                                       source_address=(source, 0))
        # Without it the request waits for the server's delayed acknowledgement (40 ms).
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.plain:
            return raw
        return client_context().wrap_socket(raw, server_hostname="127.0.0.1")


@functools.cache
def client_context():
    return ssl.create_default_context(cafile=os.path.join(TLS_DIR, "ca.pem"))


def client_hello():
    """A ClientHello as a TLS client sends it first."""
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    handshake = client_context().wrap_bio(incoming, outgoing, server_hostname="127.0.0.1")
    try:
        handshake.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def read_answer(connection):
    """Reads one answer: (status, headers in lower case, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            raise AssertionError("the connection closed before an answer: %r" % data)
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return status, headers, body


def closed_by_server(connection):
    """Waits for the server to close `connection`: true on end of stream or a reset."""
    try:
        while True:
            if not connection.recv(65536):
                return True
    except (ConnectionResetError, BrokenPipeError, ssl.SSLError):
        return True
    except socket.timeout:
        return False


def get(server, path="/", source="127.0.0.1"):
    with server.connect(source) as connection:
        connection.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
        return read_answer(connection)[0]


class LimitOptions(unittest.TestCase):
    def test_wrong_limits_are_refused_before_serving(self):
        with tempfile.TemporaryDirectory() as folder:
            serve = [PROGRAM, "serve", "--data", folder, "--listen", "127.0.0.1:0",
                     "--cert", os.path.join(TLS_DIR, "server.pem"),
                     "--key", os.path.join(TLS_DIR, "server-key.pem"), "--check"]
            cases = [(["--header-timeout", "0"], 2), (["--keepalive-timeout", "soon"], 2),
                     (["--max-connections", "-5"], 2), (["--tls-priority", "NORMAL:+NOSUCH"], 1),
                     (["--max-connections-per-address", "0", "--body-timeout", "60"], 0)]
            for options, status in cases:
                with self.subTest(options=options):
                    outcome = subprocess.run(serve + options, capture_output=True)
                    self.assertEqual(outcome.returncode, status, outcome.stderr.decode())


class ConnectionsTheClientCloses(unittest.TestCase):
    def test_every_closed_connection_is_freed_under_a_low_file_limit(self):
        # Each request on a connection of its own that the client closes after the answer, as
        # the browser makes them; 2,000 of them under a limit of 256 open files.
        for plain in (False, True):
            with self.subTest(plain=plain), Server(open_files=256, plain=plain) as server:
                self.assertEqual(get(server), 200)
                server.wait_for_sockets(1)
                baseline = len(server.descriptors())
                for _ in range(2000):
                    self.assertEqual(get(server), 200)
                server.wait_for_sockets(1)
                self.assertEqual(len(server.descriptors()), baseline)
                self.assertEqual(get(server), 200)


class BodiesOverTheCap(unittest.TestCase):
    def test_a_declared_length_over_the_cap_is_refused_before_the_body_is_sent(self):
        with Server() as server:
            self.assertEqual(get(server), 200)
            before = server.rss_kib()
            connection = server.connect()
            connection.sendall(b"POST /api/account/browser/sync HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               b"Content-Type: application/json\r\n"
                               b"Content-Length: 1000000000\r\n\r\n")
            status, headers, body = read_answer(connection)  # nothing of the body sent yet
            self.assertEqual(status, 413)
            self.assertIn(b'"body_too_large"', body)
            self.assertEqual(headers.get("connection"), "close")
            # The client sends its gigabyte all the same; the server drops it unread.
            block = b"x" * 65536
            sent = 0
            try:
                while sent < 1_000_000_000:
                    connection.sendall(block)
                    sent += len(block)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            self.assertTrue(closed_by_server(connection))
            connection.close()
            self.assertLess(server.rss_kib() - before, 10 * 1024)
            self.assertEqual(get(server), 200)

    def test_a_body_without_length_is_refused_from_its_header(self):
        with Server() as server:
            with server.connect() as connection:
                connection.sendall(b"POST /api/account/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   b"Transfer-Encoding: chunked\r\n\r\n")
                status, headers, body = read_answer(connection)
                self.assertEqual(status, 411)
                self.assertIn(b'"length_required"', body)
                self.assertTrue(closed_by_server(connection))


class StalledConnections(unittest.TestCase):
    def test_every_phase_has_its_limit(self):
        limits = ["--handshake-timeout", "1", "--header-timeout", "1", "--body-timeout", "1",
                  "--keepalive-timeout", "1"]
        with Server(*limits) as server:
            def no_handshake():
                return socket.create_connection(("127.0.0.1", server.port), timeout=GUARD_SECONDS)

            def no_request():
                return server.connect()

            def half_a_header():
                connection = server.connect()
                connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                return connection

            def stalled_body():
                connection = server.connect()
                connection.sendall(b"POST /api/account/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   b"Content-Type: application/json\r\nContent-Length: 100\r\n"
                                   b"\r\n{\"username\":")
                return connection

            def idle_after_an_answer():
                connection = server.connect()
                connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                read_answer(connection)
                return connection

            cases = [no_handshake, no_request, half_a_header, stalled_body, idle_after_an_answer]
            opened = [(case.__name__, case()) for case in cases]
            for name, connection in opened:
                with self.subTest(name):
                    self.assertTrue(closed_by_server(connection))
                connection.close()
            server.wait_for_sockets(1)

    def test_a_crowd_from_one_address_leaves_room_for_others(self):
        with Server("--max-connections-per-address", "8") as server:
            crowd = [socket.create_connection(("127.0.0.1", server.port), timeout=GUARD_SECONDS)
                     for _ in range(40)]
            # Beyond the cap, connections are closed at once ...
            for connection in crowd[8:]:
                self.assertTrue(closed_by_server(connection))
            # ... and while the first eight are held, another address is answered.
            self.assertEqual(get(server, source="127.0.0.2"), 200)
            for connection in crowd:
                connection.close()


    def test_stalled_handshakes_from_one_address_leave_room_for_others(self):
        # Each of these sends its ClientHello and then nothing: its handshake waits on a thread
        # until the handshake limit. Far more of them than the threads GLib gives handshakes.
        with Server("--handshake-timeout", str(GUARD_SECONDS), "--max-connections-per-address",
                    "300") as server:
            stalled = []
            for _ in range(200):
                connection = socket.create_connection(("127.0.0.1", server.port),
                                                      timeout=GUARD_SECONDS)
                connection.sendall(client_hello())
                stalled.append(connection)
            self.assertEqual(get(server, source="127.0.0.2"), 200)
            # Answered while every stalled handshake was still held, not once they timed out.
            for connection in stalled:
                connection.setblocking(False)
                try:
                    self.assertNotEqual(connection.recv(65536, socket.MSG_PEEK), b"")
                except BlockingIOError:
                    pass  # open, nothing to read
                connection.close()


class TlsOffer(unittest.TestCase):
    def s_client(self, server, *options, stdin=b""):
        return subprocess.run(["openssl", "s_client", "-connect", f"127.0.0.1:{server.port}",
                               "-CAfile", os.path.join(TLS_DIR, "ca.pem"), *options],
                              input=stdin, capture_output=True, timeout=GUARD_SECONDS)

    def test_only_tls_1_2_and_1_3_with_forward_secret_aead_suites(self):
        with Server() as server:
            refused = {
                "TLS 1.0": ["-tls1", "-cipher", "DEFAULT@SECLEVEL=0"],
                "TLS 1.1": ["-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"],
                "CBC suite": ["-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA256:ECDHE-RSA-AES128-SHA"],
                "RSA key exchange": ["-tls1_2", "-cipher", "AES128-GCM-SHA256:AES256-GCM-SHA384"],
            }
            for name, options in refused.items():
                with self.subTest(name):
                    outcome = self.s_client(server, *options)
                    self.assertNotEqual(outcome.returncode, 0, outcome.stdout.decode())
            accepted = {"TLS 1.2": (["-tls1_2"], "ECDHE-RSA-AES256-GCM-SHA384"),
                        "TLS 1.3": (["-tls1_3"], "TLS_AES_256_GCM_SHA384")}
            for name, (options, suite) in accepted.items():
                with self.subTest(name):
                    outcome = self.s_client(server, *options)
                    self.assertEqual(outcome.returncode, 0, outcome.stderr.decode())
                    self.assertIn(f"Cipher is {suite}", outcome.stdout.decode())

    def test_a_client_initiated_renegotiation_ends_the_connection(self):
        with Server() as server:
            # "R" asks s_client to renegotiate; its input stays open, so it ends only when the
            # server closes the connection.
            client = subprocess.Popen(["openssl", "s_client", "-connect",
                                       f"127.0.0.1:{server.port}", "-tls1_2", "-CAfile",
                                       os.path.join(TLS_DIR, "ca.pem")],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
            client.stdin.write(b"R\n")
            client.stdin.flush()
            output = []
            reader = threading.Thread(target=lambda: output.append(client.stdout.read()))
            reader.start()
            reader.join(GUARD_SECONDS)
            ended = not reader.is_alive()
            client.kill()
            reader.join()
            client.wait()
            client.stdin.close()
            self.assertTrue(ended, "the server went on with the renegotiated connection")
            self.assertIn(b"RENEGOTIATING", output[0])
            self.assertEqual(get(server), 200)


if __name__ == "__main__":
    PROGRAM, TLS_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
