"""End to end: what zelvo-host fetches, from where, and for how long. With --service-at every request
for the service's hosts, on any port, goes to the loopback address given; redirects are read
against their request; hostile replies and stalls end in one honest line."""
import os
import re
import socket
import subprocess
import sys
import threading
import time
import unittest

from harness import (HOST, PLUGIN, SERVICE_HOST, SITE, WINESERVER, ServiceCase, connections, dll_mode, file_bytes,
                     pass_on, read_request, site)

PUBLIC_NAME = "Отчёт за 2026 год.zip"


class Network(ServiceCase):
    # --- helpers ---

    def relay(self, answer, pause=0):
        """A loopback server that hands each request's path to answer(path): its bytes go back as the
        reply (a list of them goes piece by piece, `pause` seconds apart); None passes the request
        on to this test's emulator. Every reply closes its connection."""
        upstream = self.address

        def respond(connection):
            with connection:
                head, body = read_request(connection)
                if not head:
                    return
                reply = answer(head.split(" ")[1])
                if reply is None:
                    pass_on(connection, head, body, upstream)
                else:
                    try:
                        for piece in reply if isinstance(reply, list) else [reply]:
                            connection.sendall(piece)
                            time.sleep(pause if isinstance(reply, list) else 0)
                    except OSError:
                        pass

        return self.serve_raw(respond)

    @staticmethod
    def redirect(location, status=b"302 Found"):
        return b"HTTP/1.1 " + status + b"\r\nLocation: " + location + b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"

    @staticmethod
    def start_link_to(location):
        """An answer that sends the start link of the public page to the location (bytes; %s is the
        mirror's letter) and passes everything else on."""
        def answer(path):
            if path.startswith("/disk/start/"):
                return Network.redirect(location.replace(b"%s", path.split("/")[3][0].encode()))
            return None
        return answer

    @staticmethod
    def mirrors(text):
        """A pattern of the text, where %s stands for any mirror's letter."""
        return re.escape(text).replace("%s", "[a-g]")

    def in_a_network_of_its_own(self):
        """Runs this test again in a network namespace of its own, where only loopback exists, and
        takes its outcome; False when this run is that one."""
        if os.environ.get("ZT_OWN_NETWORK") == "1":
            return False
        name = self.id().split(".", 1)[1]
        env = dict(os.environ, ZT_OWN_NETWORK="1")
        if dll_mode():
            # The namespace's Wine has a server of its own: it must not share the suite's prefix.
            env["ZELVO_WINEPREFIX"] = os.path.join(os.path.dirname(env.get("ZELVO_WINEPREFIX", "/")),
                                                   "e2e-wine32-own-network")
        # The namespace's Wine server, if one started, ends with the run.
        script = ('ip link set lo up && "$@"; status=$?; [ -z "$ZT_OWN_PREFIX" ] || '
                  'WINEPREFIX="$ZT_OWN_PREFIX" %s -k 2>/dev/null; exit $status' % WINESERVER)
        if dll_mode():
            env["ZT_OWN_PREFIX"] = env["ZELVO_WINEPREFIX"]
        result = subprocess.run(["unshare", "-rn", "sh", "-c", script, "sh",
                                 sys.executable, os.path.abspath(__file__), name],
                                env=env, capture_output=True, text=True, timeout=170)
        if "OK (skipped=" in result.stderr:
            self.skipTest(result.stderr.strip().splitlines()[-1])
        self.assertEqual(result.returncode, 0, result.stderr)
        return True

    # --- --service-at means loopback, every port ---

    def test_service_at_reaches_only_its_address_whatever_the_port(self):
        if self.in_a_network_of_its_own():
            return
        cases = [
            # (label, link, the relay's answer, the direct link's start)
            ("a link with a port", site("http://{site}:8080/disk/public.html"), None, "http://%s-{site}/f/"),
            ("an https link with a port", site("https://{site}:8443/disk/public.html"), None, "http://%s-{site}/f/"),
            ("an https link", site("https://{site}/disk/public.html"), None, "http://%s-{site}/f/"),
            ("a start link led to a mirror's port", SITE + "public.html",
             self.start_link_to(site("http://%s-{site}:9999/f/public/file.bin").encode()), "http://%s-{site}:9999/f/"),
            ("a start link led to https on a port", SITE + "public.html",
             self.start_link_to(site("https://%s-{site}:4443/f/public/file.bin").encode()),
             "https://%s-{site}:4443/f/"),
        ]
        # No proxy named by the environment stands between.
        self.env["http_proxy"] = self.env["HTTPS_PROXY"] = "http://127.0.0.1:9"
        # A sanitizer's leak check cannot run under strace's ptrace.
        self.env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        if dll_mode():
            self.host("info")  # the namespace's Wine prefix, made before the runs that are traced
        for label, link, answer, direct in cases:
            with self.subTest(label):
                address = self.relay(answer or (lambda path: None))
                folder = self.path("downloads-%d" % len(os.listdir(self.folder.name)))
                trace = self.path("trace-%d" % len(os.listdir(self.folder.name)))
                command = ["strace", "-f", "-qq", "-e", "trace=connect", "-o", trace] + self.command(
                    "--download", folder, "resolve", link, service_at=address)
                result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, "^" + self.mirrors(site(direct)))
                self.assertEqual(os.listdir(folder), [PUBLIC_NAME])
                connected, text = connections(trace)
                self.assertTrue(connected, text)
                port = address.split(":")[1]
                for target in connected:
                    self.assertEqual(target, 'sin_port=htons(%s), sin_addr=inet_addr("127.0.0.1")' % port, text)

    def test_service_at_and_timeouts_are_checked(self):
        cases = [
            # (arguments, exit code, words in the one line)
            (["--service-at", "http://127.0.0.1:8080"], 64, "--service-at"),
            (["--service-at", "10.1.2.3:8080"], 64, "--service-at"),
            (["--service-at", "%s:8080" % SERVICE_HOST], 64, "--service-at"),
            (["--service-at", "[::2]:8080"], 64, "--service-at"),
            (["--timeout", "0.0001"], 64, "--timeout"),
            (["--page-timeout", "0.0001"], 64, "--page-timeout"),
            (["--page-timeout", "0"], 64, "--page-timeout"),
            # Loopback, by IPv6 too: accepted (nothing listens there, the emulator is on IPv4).
            (["--service-at", "[::1]:9"], 3, "Couldn't connect to server"),
            (["--service-at", "127.0.0.2:9"], 3, "Couldn't connect to server"),
        ]
        for arguments, code, words in cases:
            with self.subTest(arguments=arguments):
                plugin = ["--plugin", PLUGIN] if PLUGIN else []
                result = subprocess.run([HOST] + plugin + arguments + ["resolve", SITE + "public.html"], env=self.env,
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, code, result.stderr)
                lines = [line for line in result.stderr.splitlines() if line.startswith("zelvo-host: ")]
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(words, lines[0])

    # --- redirects ---

    def test_redirects_are_read_against_their_request_and_reported(self):
        mirror_file = site("http://%s-{site}/f/public/file.bin").encode()

        def relative(path):
            # The start link sends to a path of its own host, the site, where the file is served.
            if path.startswith("/disk/start/"):
                return self.redirect(b"/f/public/file.bin")
            if path.startswith("/f/"):
                return b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s" % (
                    len(file_bytes("public")), file_bytes("public"))
            return None

        def moved(path):
            return self.redirect(site("http://{site}/disk/moved.html").encode(), b"301 Moved Permanently")

        cases = [
            # (label, answer, exit code, standard output's start, words on standard error)
            ("relative", relative, 0, site("http://{site}/f/public/file.bin#/"), "saved"),
            ("page moved", moved, 2, "",
             site("zelvo-host: GET http://{site}/disk/public.html: the page moved (HTTP 301) to "
                  "http://{site}/disk/moved.html")),
            # A target that cannot be read as an address never reaches the plug-in, which then
            # gives no answer: not a direct link no one can fetch.
            ("unparsable", self.start_link_to(site("http://%s-{site}:99999/f/public/file.bin").encode()), 2, "",
             site("its Location cannot be read as an address: http://%s-{site}:99999/f/public/file.bin")),
            ("escape", self.start_link_to(mirror_file + b"?\x1b]0;owned\x07"), 2, "",
             site("its Location cannot be read as an address: "
                  "http://%s-{site}/f/public/file.bin?\\x1b]0;owned\\x07")),
            ("relative escape", self.start_link_to(b"/f/x/\x1b[2J.bin"), 2, "",
             "its Location cannot be read as an address: /f/x/\\x1b[2J.bin"),
        ]
        for label, answer, code, out, words in cases:
            with self.subTest(label):
                folder = self.path("downloads-" + label)
                result = self.resolve(SITE + "public.html", "--download", folder, service_at=self.relay(answer))
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertRegex(result.stdout, "^" + self.mirrors(out))
                self.assertRegex(result.stderr, self.mirrors(words))
                # Whatever a reply holds, nothing raw reaches the terminal.
                self.assertNotRegex(result.stderr, "[\x00-\x08\x0b-\x1f\x7f]")
                self.assertEqual(os.listdir(folder), [PUBLIC_NAME] if code == 0 else [])

    # --- connections that fail, and replies that fail the request ---

    def test_connection_failures(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        refused_at = "127.0.0.1:%d" % closed.getsockname()[1]
        closed.close()

        held = []
        self.addCleanup(lambda: [c.close() for c in held])

        def truncated(connection):
            connection.recv(4096)
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<html>cut short")
            connection.close()

        def reset(connection):
            connection.recv(4096)
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            connection.close()  # with linger 0: a reset

        cases = [
            # (label, the address, more arguments, the words after the request, None for any)
            ("connection refused", refused_at, [], "Couldn't connect to server"),
            ("timed out", self.serve_raw(held.append), ["--timeout", "1"], "Timeout was reached"),  # never answered
            ("truncated body", self.serve_raw(truncated), [], "Transferred a partial file"),
            ("connection reset", self.serve_raw(reset), [], None),
        ]
        for label, address, arguments, words in cases:
            with self.subTest(label):
                result = self.resolve(SITE + "public.html", *arguments, service_at=address)
                if words is None:
                    self.assertEqual(result.returncode, 3, result.stderr)
                    self.assertIn(site("zelvo-host: GET http://{site}/disk/public.html: "), result.stderr)
                else:
                    self.assertNetworkFailure(result, words)

    def test_error_statuses_and_oversized_replies(self):
        def respond_with(head):
            def respond(connection):
                connection.recv(4096)
                connection.sendall(head)
                connection.close()
            return respond

        cases = [
            # An error status is reported with its code; the body still goes to the plug-in.
            (b"HTTP/1.1 414 URI Too Long\r\nContent-Length: 5\r\n\r\nlong!", 2, "HTTP 414"),
            # A page dropped for its size never reached the plug-in: the request failed.
            (b"HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n", 3, "the reply is larger than 256 MiB; dropped"),
        ]
        for head, code, words in cases:
            with self.subTest(words):
                result = self.resolve(SITE + "public.html", service_at=self.serve_raw(respond_with(head)))
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(site("zelvo-host: GET http://{site}/disk/public.html: ") + words, result.stderr)
                self.assertEqual("zelvo-host: no answer" in result.stderr, code == 2, result.stderr)

    # --- hostile replies ---

    def test_short_bodies_and_huge_headers_fail_in_words(self):
        def page(reply):
            return lambda path: reply if path == "/disk/public.html" else None

        def file(reply):
            return lambda path: reply if path.startswith("/f/") else None

        beyond = b"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\nConnection: close\r\n\r\nshort body"
        identity = (b"HTTP/1.1 200 OK\r\nContent-Length: 65548\r\nTransfer-Encoding: Identity\r\nConnection: close\r\n\r\n"
                    + b"half" * 8192)
        huge = (b"HTTP/1.1 200 OK\r\nX-Filler: " + b"x" * (2 << 20) + b"\r\nContent-Length: 2\r\n\r\nok")
        many = b"HTTP/1.1 200 OK\r\n" + b"X-Filler: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n" * 20000 + b"\r\n"
        cases = [
            # (label, answer, exit code, words)
            ("a file shorter than its length of 2^63", file(beyond), 4,
             "Transferred a partial file: 10 bytes came of the 9223372036854775808"),
            ("a file cut short under Transfer-Encoding: identity", file(identity), 4,
             "Transferred a partial file: 32768 bytes came of the 65548"),
            ("a 2 MB header", page(huge), 3, "a header of the reply is too large"),
            ("a megabyte of headers", page(many), 3, "a header of the reply is too large"),
        ]
        for label, answer, code, words in cases:
            with self.subTest(label):
                folder = self.path("downloads-" + label)
                result = self.resolve(SITE + "public.html", "--download", folder, service_at=self.relay(answer))
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertNotIn("saved", result.stderr)
                self.assertEqual(os.listdir(folder), [])

    # --- deadlines ---

    def test_a_download_whose_head_never_ends_ends_at_the_page_deadline(self):
        # Interim replies, one each quarter second, or header lines as often: bytes move, so the
        # stall limit never runs out, but the head of a download is held to --page-timeout. The
        # stall limit leaves a busy machine seconds to spare between two pieces.
        for label, piece in (("100 Continue", b"HTTP/1.1 100 Continue\r\n\r\n"), ("header lines", b"X-Slow: yes\r\n")):
            with self.subTest(label):
                head = [] if piece.startswith(b"HTTP/") else [b"HTTP/1.1 200 OK\r\n"]
                reply = head + [piece] * 60
                folder = self.path("downloads-" + label)
                started = time.monotonic()
                result = self.resolve(SITE + "public.html", "--download", folder, "--timeout", "3", "--page-timeout",
                                      "4", service_at=self.relay(lambda p: reply if p.startswith("/f/") else None,
                                                                 pause=0.25))
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertIn("the reply's head took longer than 4 s (--page-timeout)", result.stderr)
                self.assertLess(time.monotonic() - started, 12)
                self.assertEqual(os.listdir(folder), [])

    def test_a_reply_whose_head_comes_slowly_has_not_stalled(self):
        # A header line each half second, 5 s in all, under a stall limit of 3 s: the bytes keep
        # moving.
        head = [b"HTTP/1.1 200 OK\r\n"] + [b"X-Slow-%d: yes\r\n" % i for i in range(10)]
        body = b"slow but moving"
        reply = head + [b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body]
        folder = self.path("downloads")
        result = self.resolve(SITE + "public.html", "--download", folder, "--timeout", "3",
                              service_at=self.relay(lambda path: reply if path.startswith("/f/") else None, pause=0.5))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(os.listdir(folder)), 1, result.stderr)

    def test_a_trickling_page_ends_at_its_deadline(self):
        def trickle(connection):
            with connection:
                read_request(connection)
                try:
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
                    for _ in range(400):  # one byte each quarter second: never a stall
                        connection.sendall(b"<")
                        time.sleep(0.25)
                except OSError:
                    pass

        started = time.monotonic()
        result = self.resolve(SITE + "public.html", "--timeout", "3", "--page-timeout", "2",
                              service_at=self.serve_raw(lambda c: threading.Thread(target=trickle, args=(c,),
                                                                                    daemon=True).start()))
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn(site("zelvo-host: GET http://{site}/disk/public.html: Timeout was reached: the request took "
                           "longer than 2 s (--page-timeout)"), result.stderr)
        self.assertLess(time.monotonic() - started, 60)

    def test_stalls_end_after_the_timeout_and_moving_downloads_complete(self):
        # 4 KiB each 200 ms: 20 KiB/s for about 3 s, never 3 s without a byte, even on a busy
        # machine.
        moving = self.another_service("--file-pace", "200")
        stalled = self.another_service("--file-stall", "8192")
        folder = self.path("downloads")
        arguments = ("--timeout", "3", "--download", folder, "resolve", SITE + "public.html")
        # Standard error a file, and a terminal (with the progress line).
        result = self.host(*arguments, service_at=moving)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("saved", result.stderr)
        self.assertEqual(len(os.listdir(folder)), 1)
        code, _, _, err = self.on_terminal_at(moving, *arguments)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(os.listdir(folder)), 2)
        # A stalled one leaves nothing in the folder.
        started = time.monotonic()
        result = self.host(*arguments, service_at=stalled)
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("Timeout was reached: nothing came for 3 s", result.stderr)
        self.assertGreaterEqual(time.monotonic() - started, 3)
        self.assertEqual(len(os.listdir(folder)), 2)

    def on_terminal_at(self, address, *arguments):
        saved = self.address
        self.address = address
        try:
            return self.on_terminal(*arguments, answers=[])
        finally:
            self.address = saved

    # --- requests stay on the web ---

    def test_local_files_are_never_read(self):
        # A stale picture in the plug-in's folder is gone first, so it is not shown as the new one.
        os.makedirs(self.path("cache/zelvo-host"))
        with open(self.path("cache/zelvo-host/ZelvoDisk.gif"), "wb") as f:
            f.write(b"GIF89a stale")
        result = self.resolve(SITE + "local-picture.html", "--captcha-answer", "4242")
        self.assertFailure(result, "%Ошибка в вводе кода безопасности.")
        self.assertIn("zelvo-host: refused GET file:///etc/hostname", result.stderr)
        self.assertFalse(os.path.exists(self.path("cache/zelvo-host/ZelvoDisk.gif")))
        self.assertNotIn("captcha answered", result.stderr)  # there was no picture to ask about

        # The plug-in never hands over a direct link that is not on the web.
        result = self.resolve(SITE + "local-file.html", "--download", self.path("downloads"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertIn("zelvo-host: no answer: ", result.stderr)
        self.assertEqual(os.listdir(self.path("downloads")), [])

    def test_with_service_at_no_request_leaves_for_another_host(self):
        result = self.resolve(SITE + "elsewhere.html", "--download", self.path("downloads"))
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("refused GET http://elsewhere.invalid/file.bin: with --service-at", result.stderr)
        self.assertNotIn("resolve host", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
