"""The end-to-end harness: zelvo-service on a free loopback port, zelvo-host run against it.

Every test starts its own service, so that the mirror rotation starts afresh, and gives the host
fresh configuration and cache folders. Nothing leaves loopback: the host sends every request for
the service's hosts to the emulator.

With ZT_PLUGIN set to the shipped 32-bit DLL, the host runs that DLL under 32-bit Wine instead of
the native library. Where 32-bit programs cannot run, those tests are skipped, unless
ZT_REQUIRE_32BIT=1 makes that a failure.

Each test method test_NAME of a class deriving ServiceCase, in any script of this folder, is the
ctest case e2e.NAME (native) and e2e.dll.NAME (the DLL); cases.py lists them for the build. NAME
is unique across the scripts and made of ASCII letters, digits and underscores; one that starts
with dll_ runs only with the DLL, and calls dll_only() first. A script ends by running
unittest.main(). README.md tells more.
"""
import fcntl
import os
import pty
import re
import select
import signal
import socket
import struct
import termios
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import scenarios

HOST = os.environ["ZT_HOST"]
SERVICE = os.environ["ZT_SERVICE"]
PLUGIN = os.environ.get("ZT_PLUGIN", "")
# Wine's 32-bit loader and its server, as the build names them (ZT_WINE_DIR); Debian's where
# nothing names them.
WINE32 = os.environ.get("ZT_WINE32") or "/usr/lib/wine/wine"
WINESERVER = os.environ.get("ZT_WINESERVER") or "/usr/lib/wine/wineserver"
# The host names this build was configured with.
SERVICE_HOST = os.environ.get("ZT_SERVICE_HOST", "zelvodisk.example")
LEGACY_HOST = os.environ.get("ZT_LEGACY_HOST", "zdisk.example")
SITE = "http://%s/disk/" % SERVICE_HOST


def site(text):
    """The text with {site} and {legacy} ({LEGACY} in capitals) as this build names them."""
    return text.replace("{site}", SERVICE_HOST).replace("{legacy}", LEGACY_HOST).replace(
        "{LEGACY}", LEGACY_HOST.upper())


def runs_32bit():
    try:
        return subprocess.run([WINE32, "--version"], capture_output=True, timeout=30).returncode == 0
    except OSError:
        return False


def dll_mode():
    return PLUGIN.endswith(".dll")


def offered_files():
    """The emulator's scenarios whose page leads to its file, as `zelvo-service --list` gives them:
    name, link, file, and password, captcha and mirror where the list has them."""
    return [scenario for scenario in scenarios.listed(SERVICE) if "file" in scenario]


def read_request(connection):
    """A request, as a server of a test's own reads it: its head as text (Latin-1, byte for byte)
    and its body, as long as its Content-Length says or until the connection closes; ("", b"")
    when it closes before a whole head."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            return "", b""
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = re.search(rb"(?im)^content-length:\s*(\d+)", head)
    while length and len(body) < int(length.group(1)):
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return head.decode("latin-1"), body


def pass_on(connection, head, body, address):
    """Sends the request read from the connection on to the server at the address, as the only
    one of its connection, and the whole reply back."""
    head = re.sub(r"(?im)^connection:.*\r\n", "", head + "\r\n") + "Connection: close\r\n\r\n"
    host, port = address.rsplit(":", 1)
    with socket.create_connection((host, int(port))) as upstream:
        upstream.sendall(head.encode("latin-1") + body)
        while True:
            chunk = upstream.recv(65536)
            if not chunk:
                break
            connection.sendall(chunk)


def connections(trace):
    """The addresses of the inet sockets that a run traced by `strace -e trace=connect -o TRACE`
    connected to (a name looked up over the network would show as one, to port 53), and the
    whole trace."""
    with open(trace) as f:
        text = f.read()
    return re.findall(r"connect\(\d+, \{sa_family=AF_INET6?, (.*?)\}", text), text


def bmp(width, height):
    """An uncompressed 24-bit BMP of grey pixels."""
    row = b"\x80" * (width * 3)
    row += b"\0" * (-len(row) % 4)
    pixels = row * height
    return (b"BM" + struct.pack("<IIIIiiHHIIiiII", 54 + len(pixels), 0, 54, 40, width, height, 1, 24, 0, len(pixels),
                                2835, 2835, 0, 0) + pixels)


def read_terminal(master):
    """The next bytes a pseudo-terminal shows, or b"" once no program has it open any more."""
    try:
        return os.read(master, 65536)
    except OSError:  # EIO: the terminal's other side is closed
        return b""


def file_bytes(scenario):
    line = ("ZelvoDisk test file: %s\n" % scenario).encode()
    data = b""
    while len(data) < 64 * 1024:
        data += line
    return data


def default_signals():
    """The signals' defaults for the host, whatever the suite's runner ignores (nohup ignores a
    hang-up): a signal that zelvo-host finds ignored stays ignored."""
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(number, signal.SIG_DFL)


# The exit code of a command that could not mount what the case needs.
CANNOT_MOUNT = 77


def in_mount_namespace(case, command, timeout=90, **variables):
    """Runs the case again in a user and mount namespace of its own, through `command` (a list
    that mounts what the case needs, then runs the arguments that follow it, or ends with
    CANNOT_MOUNT), with the environment's `variables`, and takes its outcome. Where the namespace
    or the mount is not permitted, the case is skipped with a NOTICE line."""
    def skip(why):
        print("NOTICE: %s: %s; the case is skipped" % (case.id(), why), file=sys.stderr)
        case.skipTest(why)
    try:
        probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        skip("no mount namespace of its own (%s)" % error)
    if probe.returncode != 0:
        skip("no mount namespace of its own (%s)" % probe.stderr.strip())
    script = sys.modules[type(case).__module__].__file__
    run = subprocess.Popen(["unshare", "-rm"] + command + [sys.executable, os.path.abspath(script),
                                                          case.id().split(".", 1)[1]],
                           env=dict(os.environ, **variables), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, start_new_session=True)
    try:
        _, stderr = run.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        case.fail("the case in its own mount namespace still ran after %d s" % timeout)
    if run.returncode == CANNOT_MOUNT:
        skip("the mount is not permitted here (%s)" % stderr.strip())
    if "OK (skipped=" in stderr:
        case.skipTest(stderr.strip().splitlines()[-1])
    case.assertEqual(run.returncode, 0, stderr)


class ServiceCase(unittest.TestCase):
    """A fresh emulator on a free loopback port and fresh folders for each test, and the ways to run
    zelvo-host against it."""

    def setUp(self):
        if dll_mode() and not (os.path.exists(PLUGIN) and runs_32bit()):
            why = "the 32-bit DLL cannot run here (%s)" % PLUGIN
            if os.environ.get("ZT_REQUIRE_32BIT") == "1":
                self.fail(why + ", and ZT_REQUIRE_32BIT=1")
            self.skipTest(why)
        self.folder = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.path("config"), XDG_CACHE_HOME=self.path("cache"))
        self.service = subprocess.Popen([SERVICE, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
        first = self.service.stdout.readline()
        self.assertTrue(first.startswith("listening on 127.0.0.1:"), first)
        self.address = first.split()[-1]

    def tearDown(self):
        self.service.terminate()
        self.service.wait(timeout=10)
        self.service.stdout.close()
        self.folder.cleanup()

    # --- running zelvo-host ---

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def command(self, *arguments, service_at=None):
        plugin = ["--plugin", PLUGIN] if PLUGIN else []
        return [HOST, "--service-at", service_at or self.address] + plugin + list(arguments)

    def host(self, *arguments, service_at=None, stdin=None, timeout=60, **popen):
        # A run of its own session: no controlling terminal, as under CI, whoever runs the tests.
        return subprocess.run(self.command(*arguments, service_at=service_at), env=self.env, input=stdin,
                              capture_output=True, text=True, timeout=timeout, start_new_session=True, **popen)

    def on_terminal(self, *arguments, answers, columns=80, timeout=60, outputs_on_terminal=False):
        """Runs the host with a pseudo-terminal as its controlling terminal, standard input
        from /dev/null and standard output and error into files (or, with outputs_on_terminal,
        the terminal itself). Each answer is typed once the terminal shows the captcha question.
        Returns (exit code, terminal text, stdout, stderr)."""
        out = open(self.path("stdout"), "w+")
        err = open(self.path("stderr"), "w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        pid, master = self.start_on_terminal(self.command(*arguments), stdout=out, stderr=err, columns=columns,
                                             outputs_on_terminal=outputs_on_terminal)
        seen = b""
        typed = 0
        done = 0
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                chunk = read_terminal(master)
                if not chunk:
                    break
                seen += chunk
            if typed < len(answers) and seen.count("Введите текст с изображения:".encode()) > typed:
                os.write(master, answers[typed])
                typed += 1
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
        else:
            os.kill(pid, signal.SIGKILL)
            self.fail("the host still runs after %d s; the terminal shows: %r" % (timeout, seen[-500:]))
        if not done:
            _, status = os.waitpid(pid, 0)
        # What the host wrote last may still wait in the terminal: it is read until the terminal
        # has no other side any more.
        while select.select([master], [], [], 2)[0]:
            chunk = read_terminal(master)
            if not chunk:
                break
            seen += chunk
        os.close(master)
        out.seek(0)
        err.seek(0)
        return os.waitstatus_to_exitcode(status), seen.decode(errors="replace"), out.read(), err.read()

    def start_on_terminal(self, command, stdout=None, stderr=None, columns=80, outputs_on_terminal=False):
        """Starts the command with a new pseudo-terminal as its controlling terminal, as a shell
        starts a foreground job, standard input from /dev/null and standard output and error
        into the files (else /dev/null, or the terminal with outputs_on_terminal). Returns (pid,
        the terminal's master side)."""
        pid, master = pty.fork()
        if pid == 0:
            # As a shell starts a job: whatever the suite's own runner ignores (nohup ignores a
            # hang-up), the host starts with the signals' defaults.
            for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
                signal.signal(number, signal.SIG_DFL)
            # The terminal stays open on descriptor 3, so that it is never left without a reader
            # before the host opens /dev/tty.
            os.dup2(0, 3, inheritable=True)
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
            null = os.open(os.devnull, os.O_RDWR)
            os.dup2(null, 0)
            if not outputs_on_terminal:
                os.dup2(stdout.fileno() if stdout else null, 1)
                os.dup2(stderr.fileno() if stderr else null, 2)
            os.execve(command[0], command, self.env)
        return pid, master

    def options(self, **values):
        os.makedirs(self.path("config/zelvo-host"), exist_ok=True)
        with open(self.path("config/zelvo-host/options.ini"), "w") as f:
            f.write("[ZelvoDiskTrumo]\n")
            for name, value in values.items():
                f.write("%s=%s\n" % (name, value))

    def resolve(self, link, *arguments, **kwargs):
        return self.host(*arguments, "resolve", link, **kwargs)

    # --- what a run gave ---

    def assertDownloaded(self, result, scenario, mirror, name, folder=None):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, site("http://%s-{site}/f/%s/file.bin#/%s|0|1\n") % (mirror, scenario, name))
        self.assertIn(site("Скачиваю с подсети %s-{site}") % mirror, result.stderr)
        with open(os.path.join(folder or self.path("downloads"), name), "rb") as f:
            self.assertEqual(f.read(), file_bytes(scenario))

    def assertFailure(self, result, answer, code=1):
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertEqual(result.stdout, answer + "\n" if answer else "")

    def assertNetworkFailure(self, result, words):
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stdout, "")
        # Said once, where it happened.
        self.assertEqual(result.stderr.count("zelvo-host: "), 1, result.stderr)
        self.assertIn(site("zelvo-host: GET http://{site}/disk/public.html: ") + words, result.stderr)

    # --- servers of the test's own ---

    def serve_raw(self, respond):
        """A listener of our own that answers every connection with respond(connection)."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        self.addCleanup(listener.close)

        def run():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                respond(connection)

        threading.Thread(target=run, daemon=True).start()
        return "127.0.0.1:%d" % listener.getsockname()[1]

    def another_service(self, *options):
        """The address of an emulator of its own, started with the options."""
        service = subprocess.Popen([SERVICE, "--port", "0", "--quiet"] + list(options), stdout=subprocess.PIPE,
                                   text=True)
        self.addCleanup(service.wait, 10)
        self.addCleanup(service.terminate)
        address = service.stdout.readline().split()[-1]
        service.stdout.close()
        return address

    # --- a plug-in that misbehaves, and the user's download folder ---

    def misbehaving_plugin(self):
        """The test plug-in that misbehaves as its page's name says, built as this run's plug-in is:
        a DLL, run by the shipped DLL's helper, or a native library."""
        if not dll_mode():
            return os.environ["ZT_NATIVE_CRASHING_PLUGIN"]
        self.env["ZELVO_DLL_HELPER"] = os.path.join(os.path.dirname(PLUGIN), "zelvo-dll-helper.exe")
        return os.environ["ZT_CRASHING_PLUGIN"]

    def a_folder_of_the_users(self, name="downloads"):
        """A download folder that already holds a file of the user's; a check that it is as it was."""
        folder = self.path(name)
        os.makedirs(folder)
        with open(os.path.join(folder, "mine.txt"), "wb") as f:
            f.write(b"mine")

        def as_it_was():
            self.assertEqual(os.listdir(folder), ["mine.txt"])
            with open(os.path.join(folder, "mine.txt"), "rb") as f:
                self.assertEqual(f.read(), b"mine")
        return folder, as_it_was

    def interrupt_when_the_body_arrives(self, pid, master, folder, interrupt):
        """Interrupts the host once its temporary file has bytes (the folder check's probe is
        empty); its wait status."""
        done = 0
        try:
            deadline = time.monotonic() + 120
            while not any(name.startswith(".zelvo-download-") and os.path.getsize(os.path.join(folder, name)) > 0
                          for name in os.listdir(folder)):
                self.assertLess(time.monotonic(), deadline, "no download began")
                done, _ = os.waitpid(pid, os.WNOHANG)
                self.assertEqual(done, 0, "the host ended")
                time.sleep(0.05)
            interrupt(pid, master)
            deadline = time.monotonic() + 30
            while True:
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    return status
                self.assertLess(time.monotonic(), deadline, "the host did not end")
                time.sleep(0.05)
        finally:
            try:
                os.close(master)
            except OSError:
                pass  # the hang-up closed it
            if not done:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)

    # --- the 32-bit DLL under Wine ---

    def dll_only(self):
        if not dll_mode():
            self.skipTest("only for the 32-bit DLL")

    def a_prefix_of_its_own(self):
        prefix = self.path("wine32")
        self.env["ZELVO_WINEPREFIX"] = prefix
        self.addCleanup(subprocess.run, [WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                        capture_output=True, timeout=60)
        return prefix
