"""Recording a run as an HTTP archive and replaying it without the network: every scenario of
the emulator gives the same answers replayed as live, the recordings of tests/recordings/ give
the answers they hold, and a request or an archive that cannot be answered ends in one line."""
import base64
import glob
import json
import os
import re
import resource
import signal
import subprocess
import time
import unittest
import urllib.parse

import scenarios
from harness import (CANNOT_MOUNT, HOST, PLUGIN, SERVICE, SERVICE_HOST, SITE, LEGACY_HOST, ServiceCase, connections,
                     default_signals, dll_mode, in_mount_namespace, pass_on, read_request, site)

MORE = " (zelvo-host --help tells more)"
RECORDINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recordings")


def every_scenario():
    """Every scenario of the emulator: its name, link (with its password) and captcha answer."""
    for scenario in scenarios.listed(SERVICE):
        yield scenario["name"], scenarios.link_with_password(scenario), scenario.get("captcha")


class Recordings(ServiceCase):

    def replay(self, archive, *arguments):
        """zelvo-host answering from the archive, watched for every connection it makes. Returns
        the run and the inet addresses it connected to (a name looked up would be one, to port
        53)."""
        plugin = ["--plugin", PLUGIN] if PLUGIN else []
        trace = self.path("connections")
        # LeakSanitizer cannot run under a tracer.
        env = dict(self.env, ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"])))
        run = subprocess.run(["strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=connect", "-o", trace, HOST,
                              "--replay", archive] + plugin + list(arguments), env=env, capture_output=True, text=True,
                             timeout=120, start_new_session=True)
        return run, connections(trace)[0]

    def assertSameRun(self, live, replayed, connections):
        self.assertEqual(connections, [])
        self.assertEqual((replayed.returncode, replayed.stdout), (live.returncode, live.stdout),
                         "live:\n%s\nreplayed:\n%s" % (live.stderr, replayed.stderr))

    def test_every_scenario_replays_as_it_was_recorded(self):
        live = {}
        for name, link, captcha in every_scenario():
            answer = ["--captcha-answer", captcha] if captcha else []
            live[name] = self.host("--record", self.path(name + ".har"), *answer, "resolve", link)
        # Nothing answers any more: the archive must.
        self.service.terminate()
        self.service.wait(timeout=10)
        for name, link, _ in every_scenario():
            with self.subTest(scenario=name):
                replayed, connections = self.replay(self.path(name + ".har"), "resolve", link)
                self.assertSameRun(live[name], replayed, connections)
                if name == "captcha":
                    self.assertIn("captcha answered from the recording: 3816", replayed.stderr)

    def test_the_recordings_give_their_answers(self):
        if (SERVICE_HOST, LEGACY_HOST) != ("zelvodisk.example", "zdisk.example"):
            self.skipTest("the recordings hold the service's default host names")
        archives = sorted(glob.glob(os.path.join(RECORDINGS, "*.har")))
        self.assertTrue(archives)
        # A replay is sealed: the options of the user who replays it are not the recording's.
        self.options(NoDiscard_a="0", NoDiscard_b="0", NoDiscard_c="0")
        for archive in archives:
            with self.subTest(recording=os.path.basename(archive)):
                with open(archive, encoding="utf-8") as f:
                    expected = json.load(f)["log"]["_expected"]
                # A case resolves a link, and nothing else: its words never become options.
                self.assertEqual(expected["command"][0], "resolve")
                self.assertEqual(len(expected["command"]), 2)
                self.assertRegex(expected["command"][1], r"^https?://")
                replayed, connections = self.replay(archive, *expected["command"])
                self.assertEqual(connections, [])
                self.assertEqual((replayed.returncode, replayed.stdout), (expected["exit"], expected["stdout"]),
                                 replayed.stderr)

    def test_the_options_of_a_recording_stand_in_for_the_options_file(self):
        # Mirrors a and b ruled out: the page is asked again until it names c.
        self.options(NoDiscard_a="0", NoDiscard_b="0")
        link = site("http://{site}/disk/public.html")
        live = self.resolve(link, "--record", self.path("public.har"))
        self.assertIn(site("c-{site}"), live.stdout, live.stderr)
        with open(self.path("public.har"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["log"]["_options"], {"ZelvoDiskTrumo": {"NoDiscard_a": "0", "NoDiscard_b": "0"}})
        os.remove(self.path("config/zelvo-host/options.ini"))
        replayed, connections = self.replay(self.path("public.har"), "resolve", link)
        self.assertSameRun(live, replayed, connections)

    def test_a_download_the_archive_holds_in_part_is_not_saved(self):
        # As on the wire: a body shorter than its reply announced is a partial file, and a body that
        # a browser's archive keeps as its size alone is none; neither is saved as a download.
        link = site("http://{site}/disk/public.html")
        self.resolve(link, "--record", self.path("public.har"), "--download", self.path("live"))
        with open(self.path("public.har"), encoding="utf-8") as f:
            recorded = json.load(f)
        download = recorded["log"]["entries"][-1]
        self.assertIn("/f/", download["request"]["url"])
        cases = [
            ("size alone", {"size": 65548, "mimeType": "application/octet-stream"},
             "the recording does not hold the body"),
            ("size alone, as a fraction", {"size": 65548.0, "mimeType": "application/octet-stream"},
             "the recording does not hold the body"),
            ("size unknown", {"size": -1, "mimeType": "application/octet-stream"},
             "the recording does not hold the body"),
            ("cut short", {"size": 1000, "mimeType": "text/plain", "text": "x" * 1000},
             "Transferred a partial file: 1000 bytes came of the 65548 that the reply announced"),
        ]
        for label, content, words in cases:
            with self.subTest(label):
                download["response"]["content"] = content
                download["response"]["headers"] = [header for header in download["response"]["headers"]
                                                   if header["name"].lower() != "content-length"]
                download["response"]["headers"].append({"name": "Content-Length", "value": "65548"})
                archive = self.path(label + ".har")
                with open(archive, "w", encoding="utf-8") as f:
                    json.dump(recorded, f)
                folder = self.path("downloads-" + label)
                replayed, connections = self.replay(archive, "resolve", "--download", folder, link)
                self.assertEqual(connections, [])
                self.assertEqual(replayed.returncode, 4, replayed.stderr)
                self.assertIn(words, replayed.stderr)
                self.assertNotIn("zelvo-host: saved ", replayed.stderr)
                self.assertEqual(os.listdir(folder), [])

    def test_a_recording_keeps_what_a_replay_reads(self):
        # A page of 17 MiB: its body is not kept, the archive and the user say so, and the replay
        # fails on it, in one line, instead of refusing the whole archive.
        upstream = self.address
        big = b"<html><body>" + b"x" * (17 << 20) + b"</body></html>"

        def respond(connection):
            with connection:
                head, body = read_request(connection)
                if head.split(" ")[1] == "/disk/public.html":
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
                                       b"Connection: close\r\n\r\n%s" % (len(big), big))
                elif head:
                    pass_on(connection, head, body, upstream)

        link = site("http://{site}/disk/public.html")
        live = self.resolve(link, "--record", self.path("big.har"), service_at=self.serve_raw(respond))
        self.assertIn(site("zelvo-host: the recording keeps GET http://{site}/disk/public.html without its body of "
                           "%d bytes" % len(big)), live.stderr)
        self.assertLess(os.path.getsize(self.path("big.har")), 1 << 20)
        with open(self.path("big.har"), encoding="utf-8") as f:
            response = json.load(f)["log"]["entries"][0]["response"]
        self.assertTrue(response["_bodyNotKept"])
        self.assertEqual(response["content"]["size"], len(big))
        replayed, connections = self.replay(self.path("big.har"), "resolve", link)
        self.assertEqual(connections, [])
        self.assertEqual((replayed.returncode, replayed.stdout), (3, ""), replayed.stderr)
        self.assertIn(site("zelvo-host: GET http://{site}/disk/public.html: the recording does not hold the body"),
                      replayed.stderr)

    def test_a_sanitized_page_whose_type_the_archive_keeps_apart_stays_whole(self):
        # A browser may keep a page's media type in its content alone, with no Content-Type among
        # its headers: a page over the 1 KiB a download keeps is still a page, and the copy replays.
        link = site("http://{site}/disk/public.html")
        recording, edited, copy = self.path("live.har"), self.path("edited.har"), self.path("copy.har")
        live = self.resolve(link, "--record", recording)
        self.assertEqual(live.returncode, 0, live.stderr)
        with open(recording, encoding="utf-8") as f:
            har = json.load(f)
        page = har["log"]["entries"][0]["response"]
        page["headers"] = [h for h in page["headers"] if h["name"].lower() != "content-type"]
        page["content"]["text"] += "<!-- %s -->" % ("x" * 2000)
        page["content"]["mimeType"] = "text/html"
        with open(edited, "w", encoding="utf-8") as f:
            json.dump(har, f)
        before, connections = self.replay(edited, "resolve", link)
        self.assertSameRun(live, before, connections)
        run = subprocess.run([HOST, "sanitize", edited, copy], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("the downloaded file of entry 1 ", run.stdout)
        after, connections = self.replay(copy, "resolve", link)
        self.assertSameRun(live, after, connections)

    def test_a_sanitized_recording_holds_no_secret_and_replays_the_same(self):
        scenario = next(s for s in scenarios.listed(SERVICE) if "password" in s and "captcha" in s)
        link, password, answer = scenarios.link_with_password(scenario), scenario["password"], scenario["captcha"]
        recording, copy = self.path("user.har"), self.path("copy for the report.har")
        live = self.resolve(link, "--record", recording, "--captcha-answer", answer, "--download", self.path("live"))
        self.assertEqual(live.returncode, 0, live.stderr)
        with open(recording, "rb") as f:
            original = f.read()
        # What the copy must lose is in the recording: else the test would prove nothing.
        for secret in [password.encode(), b"Set-Cookie", ("rep=" + answer).encode()]:
            self.assertIn(secret, original)
        run = subprocess.run([HOST, "sanitize", recording, copy], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(os.stat(copy).st_mode & 0o777, 0o600)
        with open(copy, "rb") as f:
            text = f.read()
        quoted = [urllib.parse.quote(password.encode(encoding), safe="") for encoding in ("utf-8", "cp1251")]
        for secret in [password] + quoted + [q.lower() for q in quoted]:
            self.assertNotIn(secret.encode(), text, secret)
        har = json.loads(text)["log"]
        self.assertEqual(har["_captchaAnswers"], ["removed-from-the-recording"])
        self.assertEqual(har["_command"], ["resolve", link.replace(password, "removed-from-the-recording")])
        posts = [entry["request"]["postData"]["text"] for entry in har["entries"] if entry["request"]["method"] == "POST"]
        self.assertTrue(posts)
        for post in posts:
            self.assertNotIn("rep=" + answer, post)
        headers = [header["name"].lower() for entry in har["entries"] for part in ("request", "response")
                   for header in entry[part]["headers"]]
        # What a request sent stays, but for its cookie.
        self.assertIn("host", headers)
        self.assertFalse({"cookie", "set-cookie"} & set(headers), headers)
        download = har["entries"][-1]["response"]
        with open(os.path.join(self.path("live"), os.listdir(self.path("live"))[0]), "rb") as f:
            downloaded = f.read()
        self.assertTrue(download["_bodyNotKept"])
        self.assertEqual(download["content"]["size"], len(downloaded))
        self.assertEqual(base64.b64decode(download["content"]["text"]), downloaded[:1024])
        # It says what it removed, a line each.
        for words in ["password in the command's link", "captcha answer (rep) in the post", "the header Set-Cookie",
                      "the downloaded file of entry %d" % len(har["entries"]), "%d bytes" % len(downloaded)]:
            self.assertIn(words, run.stdout)
        # A password where the plug-in never puts one, in an address's query, its field named in
        # another case or escaped, or before the host: gone from the copy, and from the lines too.
        hostile = json.loads(original)
        post = next(entry for entry in hostile["log"]["entries"] if entry["request"]["method"] == "POST")
        post["request"]["url"] = post["request"]["url"].replace("://", "://%s@" % quoted[0], 1) + \
            "?PASS%%57D=%s&r%%65p=%s&keep=1" % (quoted[1], answer)
        with open(self.path("hostile.har"), "w", encoding="utf-8") as f:
            json.dump(hostile, f)
        run = subprocess.run([HOST, "sanitize", self.path("hostile.har"), self.path("hostile copy.har")],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.path("hostile copy.har"), "rb") as f:
            text = f.read()
        for secret in [password] + quoted + [q.lower() for q in quoted] + ["=" + answer]:
            self.assertNotIn(secret.encode(), text, secret)
            self.assertNotIn(secret, run.stdout)
        self.assertIn("keep=1", text.decode())
        # Nothing answers any more: the copy must, with the user's own link, with the copy's, and
        # with none, when it takes the copy's.
        self.service.terminate()
        self.service.wait(timeout=10)
        for label, links in [("the user's link", [link]), ("the copy's link", [har["_command"][1]]), ("no link", [])]:
            with self.subTest(label):
                replayed, connections = self.replay(copy, "resolve", *links)
                self.assertSameRun(live, replayed, connections)
        # The file itself is not in the copy: a replay that downloads says so.
        replayed, connections = self.replay(copy, "--download", self.path("replayed"), "resolve", link)
        self.assertEqual(replayed.returncode, 4, replayed.stderr)
        self.assertIn("the recording holds the body's first 1024 bytes alone, of %d" % len(downloaded), replayed.stderr)
        # The copy never takes the original's place, nor a place that is not a file.
        os.symlink(recording, self.path("link.har"))
        for out, words in [(recording, "it is the archive being sanitized"),
                           (self.path("link.har"), "it is the archive being sanitized"),
                           (self.path("live"), "it is a folder, not a file")]:
            with self.subTest(out=out):
                run = subprocess.run([HOST, "sanitize", recording, out], capture_output=True, text=True, timeout=60)
                self.assertEqual((run.returncode, run.stdout), (64, ""), run.stderr)
                self.assertIn(words, run.stderr)
        with open(recording, "rb") as f:
            self.assertEqual(f.read(), original)

    def test_a_request_not_recorded_fails_in_one_line(self):
        link = site("http://{site}/disk/public.html")
        self.resolve(link, "--record", self.path("public.har"))
        cases = [
            # (label, link, the line)
            ("another page", site("http://{site}/disk/deleted.html"),
             site("zelvo-host: not recorded: GET http://{site}/disk/deleted.html\n")),
            # The page again, once more than it was recorded.
            ("a request repeated", link, None),
            # A wrong password must fail as on the service, not replay the right one's page.
            ("a post with other fields", site("http://черепаха7@{site}/disk/password.html"),
             site("zelvo-host: not recorded: POST http://{site}/disk/password.html with these fields (it differs "
                  "from the recorded post in passwd)\n")),
        ]
        for label, other, line in cases:
            with self.subTest(label):
                if label == "a post with other fields":
                    self.resolve(other, "--record", self.path("password.har"))
                    replayed, connections = self.replay(self.path("password.har"), "resolve",
                                                        other.replace("черепаха7", "wrong"))
                elif line is None:
                    with open(self.path("public.har"), encoding="utf-8") as f:
                        har = json.load(f)
                    har["log"]["entries"] = har["log"]["entries"][:1]
                    with open(self.path("page-only.har"), "w", encoding="utf-8") as f:
                        json.dump(har, f)
                    replayed, connections = self.replay(self.path("page-only.har"), "resolve", other)
                    start = re.search(r'http://[^"]*/disk/start/[^"]*', har["log"]["entries"][0]["response"]["content"]
                                      ["text"]).group(0)
                    line = "zelvo-host: not recorded: HEAD %s\n" % start
                else:
                    replayed, connections = self.replay(self.path("public.har"), "resolve", other)
                self.assertEqual(connections, [])
                self.assertEqual(replayed.returncode, 3, replayed.stderr)
                self.assertEqual(replayed.stdout, "")
                host_lines = [text + "\n" for text in replayed.stderr.splitlines() if text.startswith("zelvo-host:")]
                self.assertEqual(host_lines, [line])

    def test_a_captcha_answer_is_posted_only_as_given(self):
        link = site("http://{site}/disk/captcha.html")
        # On the command line, a line feed would add a field to the plug-in's post.
        given = self.resolve(link, "--captcha-answer", "3816\nextra=1")
        self.assertEqual((given.returncode, given.stdout), (64, ""), given.stderr)
        self.assertIn("--captcha-answer: the answer holds a control character (%00 to %1F, %7F)", given.stderr)
        # From a recording: refused where the plug-in asks, and nothing is posted.
        self.resolve(link, "--captcha-answer", "3816", "--record", self.path("captcha.har"))
        with open(self.path("captcha.har"), encoding="utf-8") as f:
            har = json.load(f)
        for label, answer in [("a line feed", "3816\nrep=0000"), ("a letter Windows-1251 lacks", "38\u263a16")]:
            with self.subTest(label):
                har["log"]["_captchaAnswers"] = [answer]
                with open(self.path("edited.har"), "w", encoding="utf-8") as f:
                    json.dump(har, f)
                replayed, connections = self.replay(self.path("edited.har"), "resolve", link)
                self.assertEqual(connections, [])
                self.assertEqual((replayed.returncode, replayed.stdout), (2, ""), replayed.stderr)
                self.assertIn("; nothing is posted", replayed.stderr)
                self.assertNotIn("not recorded: POST", replayed.stderr)

    def test_a_recording_is_this_runs_from_its_start(self):
        # A plug-in that dies before any request, taking zelvo-host with it (natively) or ending
        # the run (the DLL): the file at the path is this run's, not an older one.
        har = self.path("run.har")
        with open(har, "w") as f:
            f.write("an older run's recording")
        run = self.host("--plugin", self.misbehaving_plugin(), "--record", har, "resolve", SITE + "crash.html")
        self.assertNotEqual(run.returncode, 0, run.stderr)
        with open(har, encoding="utf-8") as f:
            log = json.load(f)["log"]
        self.assertEqual((log["entries"], log["_command"]), ([], ["resolve", SITE + "crash.html"]))

    def test_a_failed_run_is_recorded_whole(self):
        # Nothing listens on the address: the run fails on the network.
        self.service.terminate()
        self.service.wait(timeout=10)
        folder = self.path("archives")
        os.makedirs(folder)
        har = os.path.join(folder, "failed.har")
        live = self.host("--record", har, "resolve", site("http://{site}/disk/public.html"))
        self.assertEqual(live.returncode, 3, live.stderr)
        self.assertEqual(os.listdir(folder), ["failed.har"])
        with open(har, encoding="utf-8") as f:
            entries = json.load(f)["log"]["entries"]
        self.assertEqual([(e["request"]["method"], e["response"]["status"]) for e in entries], [("GET", 0)])
        self.assertIn("Couldn't connect to server", entries[0]["response"]["_error"])
        # Replayed, it fails the same way.
        replayed, connections = self.replay(har, "resolve", site("http://{site}/disk/public.html"))
        self.assertSameRun(live, replayed, connections)
        self.assertIn("as recorded", replayed.stderr)

    def test_a_recording_or_replay_that_cannot_be_is_refused_before_the_job(self):
        os.makedirs(self.path("a-folder"))
        os.mkfifo(self.path("fifo"))
        link = site("http://{site}/disk/public.html")
        cases = [
            # (label, arguments, the line)
            ("no folder", ["--record", self.path("no-such-folder/a.har"), "resolve", link],
             "cannot record into %s: its folder %s does not exist" % (self.path("no-such-folder/a.har"),
                                                                       self.path("no-such-folder"))),
            # Replaced, a device (/dev/null, say) would be gone for every program of the machine; a
            # FIFO stands for it here.
            ("a FIFO", ["--record", self.path("fifo"), "resolve", link],
             "cannot record into %s: it is a FIFO, not a file" % self.path("fifo")),
            ("a folder", ["--record", self.path("a-folder"), "resolve", link],
             "cannot record into %s: it is a folder, not a file" % self.path("a-folder")),
            ("an empty name", ["--record", "", "resolve", link], "--record: must name a file" + MORE),
            ("an empty archive name", ["--replay", "", "resolve", link], "--replay: must name a file" + MORE),
            ("another command", ["--record", self.path("a.har"), "options"], "--record and --replay go with resolve" + MORE),
        ]
        for label, arguments, line in cases:
            with self.subTest(label):
                live = self.host(*arguments) if "--record" in arguments else self.replay("", *arguments[2:])[0]
                self.assertEqual((live.returncode, live.stdout), (64, ""), live.stderr)
                self.assertEqual(live.stderr.splitlines(), ["zelvo-host: " + line])
                self.assertFalse(os.path.exists(self.path("a.har")))
        self.assertTrue(os.path.isdir(self.path("a-folder")))
        self.assertFalse(os.path.isfile(self.path("fifo")))

    def test_a_recording_keeps_each_exchange_as_it_completes(self):
        # The mirrors send slowly: the run is ended during the download, by a signal it handles
        # and by one it cannot, and what completed before is a whole archive, for the user's eyes
        # only.
        address = self.another_service("--file-pace", "200")
        link = site("http://{site}/disk/public.html")
        for number in (signal.SIGINT, signal.SIGKILL):
            with self.subTest(signal=number.name):
                har = self.path("interrupted-%s.har" % number.name)
                run = subprocess.Popen(self.command("--record", har, "--download", self.path("downloads"), "resolve",
                                                    link, service_at=address),
                                       env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                       preexec_fn=default_signals)
                try:
                    deadline = time.monotonic() + 60
                    def recorded():
                        try:
                            with open(har, encoding="utf-8") as f:
                                return [e["request"]["method"] for e in json.load(f)["log"]["entries"]]
                        except (OSError, ValueError):
                            return []  # not there yet, or caught in the middle of a write
                    while "HEAD" not in recorded():
                        self.assertLess(time.monotonic(), deadline, "the start link's exchange was never recorded")
                        time.sleep(0.05)
                    run.send_signal(number)
                    run.communicate(timeout=30)
                finally:
                    if run.returncode is None:
                        run.kill()
                        run.communicate()
                self.assertEqual(run.returncode, -number)
                with open(har, encoding="utf-8") as f:
                    log = json.load(f)["log"]
                self.assertEqual([e["request"]["method"] for e in log["entries"]], ["GET", "HEAD"])
                self.assertEqual(log["_command"], ["resolve", link])
                self.assertEqual(os.stat(har).st_mode & 0o777, 0o600)
        self.assertEqual([name for name in os.listdir(self.folder.name) if name.startswith(".zelvo-write")], [])

    def test_a_recording_on_a_full_disk_keeps_the_exchanges_before_and_says_so(self):
        # A small file system of its own, in a mount namespace of its own: the start, the page and
        # the start link's exchange fit, the file's 64 KiB do not.
        if dll_mode():
            self.skipTest("the host's own recording: the native run holds it")
        disk = os.environ.get("ZT_SMALL_DISK")
        if not disk:
            disk = self.path("small disk")
            os.makedirs(disk)
            in_mount_namespace(self, ["sh", "-c", 'mount -t tmpfs -o size=32k tmpfs "$ZT_SMALL_DISK" || exit %d; '
                                      'exec "$@"' % CANNOT_MOUNT, "sh"], ZT_SMALL_DISK=disk)
            return
        har = os.path.join(disk, "run.har")
        link = site("http://{site}/disk/public.html")
        run = self.host("--record", har, "--download", self.path("downloads"), "resolve", link)
        self.assertEqual(run.returncode, 4, run.stderr)
        self.assertEqual(run.stdout, site("http://a-{site}/f/public/file.bin#/Отчёт за 2026 год.zip|0|1\n"))
        with open(har, encoding="utf-8") as f:
            log = json.load(f)["log"]
        self.assertEqual([e["request"]["method"] for e in log["entries"]], ["GET", "HEAD"])
        self.assertEqual(log["_command"], ["resolve", link])
        self.assertEqual(run.stderr.splitlines()[-1],
                         "zelvo-host: the recording was not saved: cannot write %s: No space left on device "
                         "(it holds the first 2 exchanges)" % har)
        # A disk already full when the recording starts: one line, before the job, and no file.
        fill = os.open(os.path.join(disk, "fill"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fill, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fill)
        again = os.path.join(disk, "again.har")
        run = self.host("--record", again, "resolve", link)
        self.assertEqual((run.returncode, run.stdout), (64, ""), run.stderr)
        self.assertEqual(run.stderr, "zelvo-host: cannot write %s: No space left on device\n" % again)
        self.assertFalse(os.path.exists(again))

    def test_a_write_cut_short_leaves_the_recording_of_the_exchanges_before(self):
        # A file size limit lets the second entry in only in part: the text it replaced is put back,
        # and the archive reads with what came before. No mount namespace is needed for it.
        if dll_mode():
            self.skipTest("the limit would bind Wine's own files too")
        har = self.path("limited.har")
        link = site("http://{site}/disk/public.html")

        def limited():
            default_signals()
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        run = self.host("--record", har, "--download", self.path("downloads"), "resolve", link, preexec_fn=limited)
        self.assertEqual(run.returncode, 4, run.stderr)
        with open(har, encoding="utf-8") as f:
            log = json.load(f)["log"]
        self.assertEqual(log["_command"], ["resolve", link])
        self.assertEqual([e["request"]["method"] for e in log["entries"]], ["GET"])
        self.assertEqual(run.stderr.splitlines()[-1],
                         "zelvo-host: the recording was not saved: cannot write %s: File too large "
                         "(it holds the first 1 exchanges)" % har)

    def test_archives_that_cannot_be_read_are_refused_in_one_line(self):
        def archive(response=None, request=None, **log):
            entry = {"request": dict({"method": "GET", "url": site("http://{site}/disk/public.html")}, **(request or {})),
                     "response": dict({"status": 200, "content": {"text": "<html></html>"}}, **(response or {}))}
            return json.dumps({"log": dict({"entries": [entry]}, **log)}).encode()
        cases = [
            # (label, the file's bytes, words of the line)
            ("not JSON", b"<html></html>", "it is not an HTTP archive that zelvo-host reads: parse error"),
            # The parser quotes what it read last: bytes that a terminal may take for a control.
            ("bytes of no text", b'{"log": \xff\x9b}', "it is not an HTTP archive that zelvo-host reads: parse error"),
            ("no entries", b'{"log": {"version": "1.2"}}', "it is not an HTTP archive that zelvo-host reads: \"entries\" is missing or not a list"),
            ("entries null", b'{"log": {"entries": null}}', "it is not an HTTP archive that zelvo-host reads: \"entries\" is missing or not a list"),
            ("an entry without its address", archive(request={"url": None}), "entry 1: its request has no method or no url"),
            ("nested without end", b"[" * 100000 + b"]" * 100000, "it is nested deeper than an HTTP archive goes"),
            # Each value costs memory; past a million, a file of 64 MiB could take gigabytes.
            ("a million values", b'{"log": {"entries": [], "_x": [' + b",".join([b"{}"] * 1000000) + b"]}}",
             "it holds more values than an HTTP archive of a job does"),
            ("a body that is not base64", archive({"content": {"text": "!!!!", "encoding": "base64"}}),
             "entry 1: a body in base64 is not well formed"),
            ("base64 padded in the middle", archive({"content": {"text": "QU=D", "encoding": "base64"}}),
             "entry 1: a body in base64 is not well formed"),
            ("a charset this host does not read",
             archive({"content": {"text": "<p>x</p>", "mimeType": "text/html; charset=x-unknown"}}),
             "entry 1: a body is in the charset \"x-unknown\", which this host does not read"),
            # A header block with a line of the archive's own making would hand the plug-in headers
            # that no server sent.
            ("a line break in a header",
             archive({"headers": [{"name": "Location", "value": "http://a.example/\r\nSet-Cookie: x=1"}]}),
             "entry 1: a header value holds a line break or a NUL"),
            ("a colon in a header's name", archive({"headers": [{"name": "A:B", "value": "c"}]}),
             "entry 1: a header name holds a line break, a NUL or a colon"),
            ("a line break in the status text", archive({"statusText": "OK\r\nX: y"}),
             "entry 1: a header value holds a line break or a NUL"),
            ("headers that are no list", archive({"headers": {"name": "A"}}), "entry 1: the field \"headers\" is not a list"),
            # The plug-in reads options in Windows-1251, up to a NUL: they would reach it changed.
            ("an option with a NUL", archive(_options={"ZelvoDiskTrumo": {"NoDiscard_a": "1\u0000x"}}),
             "the option ZelvoDiskTrumo/NoDiscard_a holds a NUL or a letter that Windows-1251 lacks"),
            ("an option in another script", archive(_options={"ZelvoDiskTrumo": {"NoDiscard_a": "\u263a"}}),
             "the option ZelvoDiskTrumo/NoDiscard_a holds a NUL or a letter that Windows-1251 lacks"),
        ] + [("status %r" % status, archive({"status": status}),
              "entry 1: the field \"status\" is not a three-digit code, nor 0 for no response")
             for status in [-1, 99, 99999, 200.5, "200", 2 ** 64 - 1]]
        for label, content, words in cases:
            with self.subTest(label):
                with open(self.path("bad.har"), "wb") as f:
                    f.write(content)
                replayed, connections = self.replay(self.path("bad.har"), "resolve",
                                                    site("http://{site}/disk/public.html"))
                self.assertEqual((replayed.returncode, replayed.stdout), (64, ""), replayed.stderr)
                self.assertEqual(replayed.stderr.count("\n"), 1, replayed.stderr)
                self.assertIn("zelvo-host: cannot replay %s: %s" % (self.path("bad.har"), words), replayed.stderr)
        os.mkfifo(self.path("fifo.har"))
        with open(self.path("large.har"), "wb") as f:
            f.truncate((64 << 20) + 1)
        for name, words in [("fifo.har", "a FIFO, not a regular file"), ("large.har", "larger than 64 MiB")]:
            with self.subTest(name):
                replayed, _ = self.replay(self.path(name), "resolve", site("http://{site}/disk/public.html"))
                self.assertEqual(replayed.returncode, 64, replayed.stderr)
                self.assertEqual(replayed.stderr, "zelvo-host: cannot replay %s: %s\n" % (self.path(name), words))


if __name__ == "__main__":
    unittest.main()
