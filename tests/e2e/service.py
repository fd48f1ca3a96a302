"""zelvo-service against hostile clients: held downloads, oversized and trickling requests, and its
own command line, which speaks as zelvo-host's does."""
import os
import re
import socket
import subprocess
import time
import unittest

from harness import HOST, SERVICE, SERVICE_HOST, SITE, ServiceCase, read_terminal, site

MIRROR_GET = site("GET /f/public/file.bin HTTP/1.1\r\nHost: a-{site}\r\n\r\n").encode()
PAGE_GET = site("GET /disk/public.html HTTP/1.1\r\nHost: {site}\r\n\r\n").encode()


def connect(address):
    host, port = address.split(":")
    connection = socket.create_connection((host, int(port)), timeout=30)
    return connection


def reply_of(connection):
    """Everything the service sends until it closes the connection (a reset ends it too)."""
    reply = b""
    while True:
        try:
            chunk = connection.recv(65536)
        except ConnectionResetError:
            return reply
        if not chunk:
            return reply
        reply += chunk


def whole(reply):
    """Whether the reply holds its whole body: the service closed the connection after it."""
    head, _, body = reply.partition(b"\r\n\r\n")
    length = re.search(rb"\r\nContent-Length: (\d+)\r\n", head + b"\r\n", re.IGNORECASE)
    return length is not None and len(body) == int(length.group(1))


def status_of(reply):
    return int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None


class Service(ServiceCase):

    def held_downloads(self, address, count):
        """Downloads that the service holds once their first bytes are out."""
        held = []
        for _ in range(count):
            connection = connect(address)
            self.addCleanup(connection.close)
            connection.sendall(MIRROR_GET)
            self.assertTrue(connection.recv(4096).startswith(b"HTTP/1.1 200 "))
            held.append(connection)
        return held

    def ask(self, address, request):
        connection = connect(address)
        with connection:
            try:
                connection.sendall(request)
            except OSError:
                pass  # the service closed its end first
            return reply_of(connection)

    def test_service_pages_answer_while_downloads_are_held(self):
        address = self.another_service("--file-stall", "1000")
        self.held_downloads(address, 16)
        result = self.resolve(SITE + "public.html", service_at=address)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, site("http://a-{site}/f/public/file.bin#/Отчёт за 2026 год.zip|0|1\n"))

    def test_service_past_its_connection_cap_says_it_is_busy_and_recovers(self):
        address = self.another_service("--file-stall", "0")
        held = self.held_downloads(address, 64)
        # Past the cap the library closes a connection as it comes, without a word.
        reply = self.ask(address, PAGE_GET)
        self.assertEqual(reply, b"")
        held.pop().close()
        deadline = time.monotonic() + 30
        while status_of(reply) is None and time.monotonic() < deadline:
            time.sleep(0.05)  # the held connection's worker sees its client leave
            reply = self.ask(address, PAGE_GET)
        self.assertEqual(status_of(reply), 200, reply[:200])

    def test_service_refuses_an_oversized_or_malformed_request_before_its_body(self):
        post = "POST /disk/password.html HTTP/1.1\r\nHost: {site}\r\n".format(site=SERVICE_HOST)
        cases = [
            # A 300 MiB upload is refused from its head, before any of its body arrives.
            (post + "Content-Length: 314572800\r\n\r\n", 413),
            # A length that the library cannot read: libmicrohttpd 0.9.75 sends the head of its
            # refusal twice, then the body.
            (post + "Content-Length: " + "9" * 309 + "\r\n\r\n", (413, "head twice")),
            (post + "Content-Length: 65537\r\nExpect: 100-continue\r\n\r\n", 413),
            (post + "Content-Length: 12, 12\r\n\r\n", (400, "head twice")),
            (post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400),
            (post + "Transfer-Encoding: chunked\r\n\r\n", 411),
            # A head is bounded by a connection's 32 KiB of memory, whatever it holds.
            ("GET /" + "a" * 40000 + " HTTP/1.1\r\n", 414),
            ("GET / HTTP/1.1\r\n" + "X-Padding: 1\r\n" * 3000, 431),
            ("GET / HTTP/1.1\r\nX-Padding: " + "1" * 40000, 431),
            ("PUT /disk/public.html HTTP/1.1\r\n\r\n", 405),
            ("GET /disk/public.html HTTP/9.9\r\n\r\n", 505),
            ("\x16\x03\x01 hello\r\n\r\n", 400),
        ]
        for request, status in cases:
            with self.subTest(request=request[:70]):
                reply = self.ask(self.address, request.encode())
                if isinstance(status, tuple):
                    status = status[0]
                    head, _, reply = reply.partition(b"\r\n\r\n")
                    self.assertTrue(reply.startswith(head + b"\r\n\r\n"), reply)
                self.assertEqual(status_of(reply), status, reply)
                self.assertTrue(whole(reply), reply)  # and then the connection closed

    def test_service_refuses_an_upload_that_keeps_coming(self):
        connection = connect(self.address)
        with connection:
            connection.sendall(
                site("POST /disk/password.html HTTP/1.1\r\nHost: {site}\r\nContent-Length: 314572800\r\n\r\n").encode())
            try:
                for _ in range(64):
                    connection.sendall(b"x" * (1 << 20))
            except OSError:
                pass  # the service closed its end without reading the rest
            reply = reply_of(connection)
        self.assertEqual(status_of(reply), 413, reply)
        self.assertEqual(self.ask(self.address, PAGE_GET).split(b"\r\n")[0], b"HTTP/1.1 200 OK")

    def test_service_ends_a_request_that_trickles_in(self):
        # --request-time bounds a connection's silence, in whole seconds; a head that keeps coming
        # is bounded by its size.
        address = self.another_service("--request-time", "1000")
        start = site("GET /disk/public.html HTTP/1.1\r\nHost: {site}\r\nX-Padding: ").encode()
        cases = [
            (10, b"X", None),  # a few bytes, each well within the silence allowed, then none
            (200, b"X" * 1024, 431),  # more than a connection's memory, a piece at a time
        ]
        for pieces, piece, status in cases:
            with self.subTest(pieces=pieces):
                connection = connect(address)
                with connection:
                    connection.sendall(start)
                    try:
                        for _ in range(pieces):
                            connection.sendall(piece)
                            time.sleep(0.1)
                    except OSError:
                        pass  # the service closed its end
                    reply = reply_of(connection)
                self.assertEqual(status_of(reply), status, reply)
                self.assertNotIn(b"200 OK", reply)

    def test_service_slow_mirror_pauses_longer_than_a_connection_may_idle(self):
        # Its pauses count on top of the idle bound, on its own connection only.
        address = self.another_service("--request-time", "1000", "--file-pace", "1500")
        connection = connect(address)
        with connection:
            connection.sendall(MIRROR_GET)
            reply = b""
            while len(reply.partition(b"\r\n\r\n")[2]) <= 4096:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                reply += chunk
        self.assertEqual(status_of(reply), 200, reply[:200])
        self.assertGreater(len(reply.partition(b"\r\n\r\n")[2]), 4096, reply[:200])  # a second piece came

    def test_service_command_line_errors_read_as_the_hosts(self):
        shape = r"^zelvo-(host|service): --[a-z-]+: must be [^\n]{1,60} \(zelvo-\1 --help tells more\)\n$"
        host = subprocess.run([HOST, "--timeout", "soon", "info"], capture_output=True, text=True, timeout=30)
        self.assertEqual(host.returncode, 64, host.stderr)
        self.assertRegex(host.stderr, shape)
        cases = [
            ["--port", "1" + "0" * 308],
            ["--port", "1e309"],
            ["--port", "65536"],
            ["--port", "-1"],
            ["--port", "0x10"],
            ["--file-stall", "1" + "0" * 29],
            ["--file-stall", "-1"],
            ["--file-stall", "1e400"],
            ["--file-pace", "60001"],
            ["--file-pace", "soon"],
            ["--request-time", "0"],
            ["--mirrors", "xyz"],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([SERVICE] + arguments, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertRegex(result.stderr, shape)
                self.assertIn(arguments[0] + ": ", result.stderr)
                self.assertEqual(result.stdout, "")
        # A folder without the page templates is the option's fault too; the help says each exit code.
        result = subprocess.run([SERVICE, "--pages", "/etc"], capture_output=True, text=True, timeout=30)
        self.assertEqual((result.returncode, result.stdout), (64, ""), result.stderr)
        self.assertEqual(result.stderr,
                         "zelvo-service: --pages: the page templates are not in /etc (zelvo-service --help tells more)\n")
        result = subprocess.run([SERVICE, "--help"], capture_output=True, text=True, timeout=30)
        self.assertIn("Exit codes: 0 ", result.stdout)
        # A repeated option takes its last value, as zelvo-host's do.
        result = subprocess.run([SERVICE, "--port", "1", "--port", "0", "--mirrors", "ab", "--mirrors", "c", "--list"],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("mirror-c ", result.stdout)

    def test_service_list_never_reaches_a_terminal_raw(self):
        # escape-name's file name holds ESC ] 0;title BEL ESC [2J: on a terminal the list shows it
        # escaped; a program that reads the list gets it byte for byte.
        pid, master = self.start_on_terminal([SERVICE, "--list"], outputs_on_terminal=True)
        shown = b""
        while chunk := read_terminal(master):
            shown += chunk
        os.waitpid(pid, 0)
        os.close(master)
        self.assertIn(b"escape-name ", shown)
        self.assertIn(b"\\x1b]0;title\\x07\\x1b[2J", shown)
        self.assertNotRegex(shown, rb"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]")
        piped = subprocess.run([SERVICE, "--list"], capture_output=True, check=True).stdout
        self.assertIn(b"\x1b]0;title\x07\x1b[2J", piped)

    def test_service_started_without_standard_error_logs_into_nothing_of_its_own(self):
        # The log lines would go wherever descriptor 2 then pointed: the server's own eventfd.
        service = subprocess.Popen([SERVICE, "--port", "0"], stdout=subprocess.PIPE, text=True,
                                   preexec_fn=lambda: os.close(2))
        self.addCleanup(service.wait, 10)
        self.addCleanup(service.terminate)
        address = service.stdout.readline().split()[-1]
        with socket.create_connection(tuple(address.rsplit(":", 1)[:1] + [int(address.rsplit(":", 1)[1])])) as c:
            c.sendall(("GET /disk/public.html HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % SERVICE_HOST).encode())
            self.assertTrue(c.recv(4096).startswith(b"HTTP/1.1 200"))
        self.assertEqual(os.readlink("/proc/%d/fd/2" % service.pid), "/dev/null")

    def test_service_ports(self):
        for port in ("70000", "-1", "x"):
            with self.subTest(port=port):
                result = subprocess.run([SERVICE, "--port", port], capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertNotIn("listening", result.stdout)
        # The port the emulator of this test holds is taken.
        result = subprocess.run([SERVICE, "--port", self.address.split(":")[1]], capture_output=True, text=True,
                                timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertNotIn("listening", result.stdout)
        self.assertIn("Address already in use", result.stderr)
        result = subprocess.run([SERVICE, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        for words in ("--port", "--mirrors", "--pages", "--quiet", "--list", "--file-pace", "--file-stall",
                      "password=TEXT", "captcha=TEXT"):
            self.assertIn(words, result.stdout)


if __name__ == "__main__":
    unittest.main()
