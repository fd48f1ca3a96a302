"""Recording a run as an HTTP archive and replaying it without the network: every scenario of
the emulator gives the same answers replayed as live, the recordings of tests/recordings/ give
the answers they hold, and a request or an archive that cannot be answered ends in one line."""
import glob
import json
import os
import re
import subprocess
import unittest

from harness import HOST, PLUGIN, SERVICE, SERVICE_HOST, LEGACY_HOST, ServiceCase, site

RECORDINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recordings")


def scenarios():
    """Every scenario of the emulator: its name, link (with its password) and captcha answer."""
    listed = subprocess.run([SERVICE, "--list"], capture_output=True, text=True, check=True).stdout
    for line in listed.splitlines():
        fields = line.split(" name=")[0].split(" ")
        extra = dict(field.split("=", 1) for field in fields[2:])
        link = fields[1]
        if "password" in extra:
            link = link.replace("://", "://%s@" % extra["password"], 1)
        yield fields[0], link, extra.get("captcha")


class Recordings(ServiceCase):

    def replay(self, archive, *arguments):
        """zelvo-host answering from the archive, watched for every connection it makes. Returns
        the run and the inet addresses it connected to (a name looked up would be one, to port
        53)."""
        plugin = ["--plugin", PLUGIN] if PLUGIN else []
        trace = self.path("connections")
        run = subprocess.run(["strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=connect", "-o", trace, HOST, "--replay", archive]
                             + plugin + list(arguments), env=self.env, capture_output=True, text=True, timeout=120,
                             start_new_session=True)
        with open(trace) as f:
            return run, re.findall(r"connect\(\d+, \{sa_family=AF_INET6?, (.*?)\}", f.read())

    def assertSameRun(self, live, replayed, connections):
        self.assertEqual(connections, [])
        self.assertEqual((replayed.returncode, replayed.stdout), (live.returncode, live.stdout), replayed.stderr)

    def test_every_scenario_replays_as_it_was_recorded(self):
        live = {}
        for name, link, captcha in scenarios():
            answer = ["--captcha-answer", captcha] if captcha else []
            live[name] = self.host("--record", self.path(name + ".har"), *answer, "resolve", link)
        # Nothing answers any more: the archive must.
        self.service.terminate()
        self.service.wait(timeout=10)
        for name, link, _ in scenarios():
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
        for archive in archives:
            with self.subTest(recording=os.path.basename(archive)):
                with open(archive, encoding="utf-8") as f:
                    expected = json.load(f)["log"]["_expected"]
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

    def test_a_request_not_recorded_fails_in_one_line(self):
        link = site("http://{site}/disk/public.html")
        self.resolve(link, "--record", self.path("public.har"))
        cases = [
            # (label, link, the line)
            ("another page", site("http://{site}/disk/deleted.html"),
             site("zelvo-host: not recorded: GET http://{site}/disk/deleted.html\n")),
            # The page again, once more than it was recorded.
            ("a request repeated", link, None),
        ]
        for label, other, line in cases:
            with self.subTest(label):
                if line is None:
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

    def test_a_recording_without_a_folder_is_refused_before_the_job(self):
        live = self.resolve(site("http://{site}/disk/public.html"), "--record", self.path("no-such-folder/a.har"))
        self.assertEqual((live.returncode, live.stdout), (64, ""), live.stderr)
        self.assertEqual(live.stderr, "zelvo-host: cannot record into %s: its folder %s does not exist\n"
                         % (self.path("no-such-folder/a.har"), self.path("no-such-folder")))

    def test_archives_that_cannot_be_read_are_refused_in_one_line(self):
        entry = {"request": {"method": "GET", "url": site("http://{site}/disk/public.html")},
                 "response": {"status": 200, "content": {"text": "!!!!", "encoding": "base64"}}}
        cases = [
            # (label, the file's bytes, words of the line)
            ("not JSON", b"<html></html>", "it is not an HTTP archive this host can read: parse error"),
            ("no entries", b'{"log": {"version": "1.2"}}', "it is not an HTTP archive this host can read"),
            ("an entry without its address", json.dumps({"log": {"entries": [{"request": {"method": "GET"},
                                                                              "response": {}}]}}).encode(),
             "it is not an HTTP archive this host can read"),
            ("nested without end", b"[" * 100000 + b"]" * 100000, "it is nested deeper than an HTTP archive goes"),
            ("a body that is not base64", json.dumps({"log": {"entries": [entry]}}).encode(),
             "a body in base64 holds other characters"),
        ]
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
        for name, words in [("fifo.har", "it is a FIFO, not a file"), ("large.har", "it is larger than 64 MiB")]:
            with self.subTest(name):
                replayed, _ = self.replay(self.path(name), "resolve", site("http://{site}/disk/public.html"))
                self.assertEqual(replayed.returncode, 64, replayed.stderr)
                self.assertEqual(replayed.stderr, "zelvo-host: cannot replay %s: %s\n" % (self.path(name), words))


if __name__ == "__main__":
    unittest.main()
