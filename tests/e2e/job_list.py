"""A list of jobs through one loaded plug-in: links from the arguments, a file and standard input;
each job's header and failure lines; the JSON Lines report; the summary and the exit status; the
file of links done, resumed after Ctrl-C; retries after a network failure; captcha jobs with and
without a terminal; options saved between jobs; a plug-in that dies in the middle; a list recorded
and replayed."""
import http.client
import json
import os
import re
import resource
import select
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

from harness import (PLUGIN, SERVICE_HOST, SITE, ServiceCase, connections, default_signals, dll_mode, file_bytes,
                     offered_files, pass_on, read_terminal, read_request, site)
from scenarios import link_with_password

PUBLIC = SITE + "public.html"
ANSWER = re.compile(site(r"http://(.)-{site}/f/([^/]+)/file\.bin#/(.*)\|0\|1"))


def lines(text, prefix="zelvo-host: "):
    return [line[len(prefix):] for line in text.splitlines() if line.startswith(prefix)]


class JobList(ServiceCase):
    def relay(self, answer):
        """A loopback server that hands each request's path to answer(path, connection): "held"
        when it keeps the connection open, True when it answered, else the request goes on to
        this test's emulator."""
        upstream = self.address

        def respond(connection):
            head, body = read_request(connection)
            handled = answer(head.split(" ")[1], connection) if head else False
            if head and not handled:
                pass_on(connection, head, body, upstream)
            if handled != "held":
                connection.close()

        return self.serve_raw(respond)

    def test_links_come_from_the_arguments_a_file_and_standard_input(self):
        with open(self.path("links.txt"), "w") as f:
            f.write("# my links\n\n  %s  \r\n%s\n" % (SITE + "utf8.html", site("http://{legacy}/disk/deleted.html")))
        run = self.host("--input", self.path("links.txt"), "resolve", PUBLIC, SITE + "missing.html")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual([ANSWER.sub(r"\2 \3", line) for line in run.stdout.splitlines()],
                         ["public Отчёт за 2026 год.zip", "%notfound%", "utf8 Летние фотографии & видео.zip",
                          "%deleted%"])
        headers = [line for line in lines(run.stderr) if re.match(r"\[\d/4\] http", line)]
        self.assertEqual(headers, ["[1/4] " + PUBLIC, "[2/4] " + SITE + "missing.html", "[3/4] " + SITE + "utf8.html",
                                   site("[4/4] http://{legacy}/disk/deleted.html")])
        # Standard input, after a link of the command line.
        run = self.host("--input", "-", "resolve", SITE + "deleted.html", stdin="%s\n# done\n" % PUBLIC)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(len(run.stdout.splitlines()), 2, run.stdout)
        self.assertIn("[2/2] " + PUBLIC, run.stderr)
        # A line that is no link is refused with its number before anything runs.
        with open(self.path("bad.txt"), "w") as f:
            f.write("%s\n\nhttp://elsewhere.example/disk/x.html\n" % PUBLIC)
        run = self.host("--input", self.path("bad.txt"), "resolve")
        self.assertEqual((run.returncode, run.stdout), (64, ""), run.stderr)
        self.assertTrue(run.stderr.startswith("zelvo-host: --input %s line 3: must be an http" % self.path("bad.txt")),
                        run.stderr)
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        # No link at all is refused too.
        run = self.host("resolve")
        self.assertEqual(run.returncode, 64, run.stderr)

    def test_each_job_says_its_link_and_the_list_ends_in_a_summary(self):
        report = self.path("report.jsonl")
        links = [PUBLIC, SITE + "deleted.html", SITE + "missing.html", SITE + "utf8.html"]
        run = self.host("--report", report, "--download", self.path("downloads"), "resolve", *links)
        # The first failed job's code.
        self.assertEqual(run.returncode, 1, run.stderr)
        said = lines(run.stderr)
        self.assertIn("[2/4] failed: %s: the service says the file was deleted or blocked" % links[1], said)
        self.assertIn("[3/4] failed: %s: the service says there is no such file page" % links[2], said)
        self.assertEqual(said[-3:], ["4 jobs: 2 succeeded, 2 failed",
                                     "failed [2/4] %s: the service says the file was deleted or blocked" % links[1],
                                     "failed [3/4] %s: the service says there is no such file page" % links[2]])
        with open(report) as f:
            jobs = [json.loads(line) for line in f]
        self.assertEqual([(job["link"], job["outcome"], job["exit"]) for job in jobs],
                         [(links[0], "succeeded", 0), (links[1], "failed", 1), (links[2], "failed", 1),
                          (links[3], "succeeded", 0)])
        self.assertEqual(jobs[1]["answer"], "%deleted%")
        self.assertEqual((jobs[1]["file"], jobs[1]["size"]), (None, None))
        self.assertEqual(jobs[0]["file"], os.path.join(self.path("downloads"), "Отчёт за 2026 год.zip"))
        self.assertEqual(jobs[0]["size"], len(file_bytes("public")))
        self.assertTrue(all(job["seconds"] >= 0 for job in jobs))
        self.assertEqual(os.stat(report).st_mode & 0o777, 0o600)
        # Every job succeeded: 0; one link alone keeps its lines as they were, without a summary.
        run = self.host("resolve", PUBLIC, SITE + "utf8.html")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(lines(run.stderr)[-1], "2 jobs: 2 succeeded, 0 failed")
        run = self.host("resolve", SITE + "deleted.html")
        self.assertEqual((run.returncode, run.stdout), (1, "%deleted%\n"), run.stderr)
        self.assertNotIn("[1/1]", run.stderr)
        self.assertNotIn("jobs:", run.stderr)

    def test_every_scenario_in_one_list_answers_as_alone(self):
        cases = [case for case in offered_files() if len(case["file"].encode()) <= 255 and case["file"].isprintable()]
        links = [link_with_password(case) for case in cases]
        typed = [(case["captcha"] + "\n").encode() for case in cases if "captcha" in case]
        code, terminal, out, err = self.on_terminal("--download", self.path("downloads"), "resolve", *links,
                                                    answers=typed, timeout=150)
        self.assertEqual(code, 0, err)
        answers = [ANSWER.fullmatch(line) for line in out.splitlines()]
        self.assertEqual([(m.group(2), m.group(3)) for m in answers if m],
                         [(case["name"], case["file"]) for case in cases], out)
        for case in cases:
            with open(os.path.join(self.path("downloads"), case["file"]), "rb") as f:
                self.assertEqual(f.read(), file_bytes(case["name"]), case["name"])
        # Each captcha is asked under its own job's line.
        for number, case in enumerate(cases, 1):
            if "captcha" in case:
                heading = "[%d/%d] %s" % (number, len(cases), links[number - 1])
                self.assertIn(heading + "\r\n", terminal)
        self.assertEqual(lines(err)[-1], "%d jobs: %d succeeded, 0 failed" % (len(cases), len(cases)))

    def test_a_page_without_a_name_gives_no_earlier_jobs_name(self):
        def answer(path, connection):
            if path != "/disk/noname.html":
                return False
            host, port = self.address.rsplit(":", 1)
            upstream = http.client.HTTPConnection(host, int(port), timeout=30)
            upstream.request("GET", "/disk/public.html", headers={"Host": SERVICE_HOST})
            page = upstream.getresponse().read()
            upstream.close()
            page = re.sub(rb"<dl>.*?</dl>", b"", page, flags=re.S)
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1251\r\n"
                               b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(page) + page)
            return True

        run = self.host("--download", self.path("downloads"), "resolve", PUBLIC, SITE + "noname.html",
                        service_at=self.relay(answer))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(ANSWER.sub(r"\2 \3", run.stdout.splitlines()[1]), "public ")
        self.assertEqual(sorted(os.listdir(self.path("downloads"))), ["file.bin", "Отчёт за 2026 год.zip"])

    def test_captcha_jobs_without_a_terminal_end_in_one_line_and_the_list_goes_on(self):
        report = self.path("report.jsonl")
        run = self.host("--report", report, "resolve", SITE + "captcha.html", PUBLIC)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertEqual(len(run.stdout.splitlines()), 1, run.stdout)
        self.assertIn("[1/2] failed: %scaptcha.html: no terminal to ask for the captcha" % SITE, run.stderr)
        self.assertNotIn("POST", run.stderr)
        self.assertIn("2 jobs: 1 succeeded, 1 failed", run.stderr)
        # One answer cannot serve two captchas.
        run = self.host("--captcha-answer", "3816", "resolve", SITE + "captcha.html", PUBLIC)
        self.assertEqual((run.returncode, run.stdout), (64, ""), run.stderr)
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        self.assertIn("--captcha-answer answers one captcha", run.stderr)

    def test_ctrl_c_at_a_captcha_prompt_leaves_the_summary_on_lines_of_its_own(self):
        # The terminal echoes "^C" after the question, and what the host says next starts a line
        # of its own.
        code, terminal, _, _ = self.on_terminal("resolve", SITE + "captcha.html", PUBLIC, answers=[b"\x03"],
                                                outputs_on_terminal=True)
        self.assertEqual(code, 130, terminal[-500:])
        shown = terminal.split("\r\n")
        prompt = "Введите текст с изображения: ^C"
        self.assertIn(prompt, shown, terminal[-500:])
        self.assertEqual(shown[shown.index(prompt) + 1:],
                         ["zelvo-host: 2 jobs: 0 succeeded, 0 failed, 2 not run",
                          "zelvo-host: ended by a signal in job [1/2] %scaptcha.html: it and the 1 after it not run"
                          % SITE, ""])

    def test_a_network_failure_is_tried_again_and_a_verdict_is_not(self):
        tries = []

        def answer(path, connection):
            if path != "/disk/public.html":
                return False
            tries.append(path)
            if len(tries) > 2:
                return False
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            return True  # closed at once: the connection is reset

        address = self.relay(answer)
        run = self.host("--retry", "3", "resolve", PUBLIC, SITE + "deleted.html", service_at=address)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(len(tries), 3)
        said = lines(run.stderr)
        self.assertEqual([line for line in said if "trying again" in line],
                         ["[1/2] %s: trying again in 1 s (try 2 of 4)" % PUBLIC,
                          "[1/2] %s: trying again in 2 s (try 3 of 4)" % PUBLIC])
        self.assertEqual(ANSWER.sub(r"\2", run.stdout.splitlines()[0]), "public")
        self.assertEqual(run.stderr.count("GET %sdeleted.html" % SITE), 0)
        # Without --retry the failure stands, with its own code and its request named.
        tries.clear()
        run = self.host("resolve", PUBLIC, SITE + "deleted.html", service_at=address)
        self.assertEqual(run.returncode, 3, run.stderr)
        self.assertIn("[1/2] failed: %s: GET %s: " % (PUBLIC, PUBLIC), run.stderr)

    def test_done_links_are_skipped_and_an_interrupted_list_goes_on(self):
        done = self.path("done.txt")
        held = []

        def answer(path, connection):
            if path != "/disk/held.html":
                return False
            held.append(connection)  # never answered
            self.addCleanup(connection.close)
            return "held"

        address = self.relay(answer)
        links = [PUBLIC, SITE + "utf8.html", SITE + "held.html", SITE + "deleted.html"]
        out = open(self.path("stdout"), "w+")
        err = open(self.path("stderr"), "w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        pid, master = self.start_on_terminal(self.command("--done", done, "resolve", *links, service_at=address),
                                             stdout=out, stderr=err)
        status = None
        try:
            deadline = time.monotonic() + 90
            while not held:
                self.assertLess(time.monotonic(), deadline, "the third job made no request")
                if select.select([master], [], [], 0.1)[0]:
                    read_terminal(master)
                self.assertEqual(os.waitpid(pid, os.WNOHANG)[0], 0, "the host ended")
            os.write(master, b"\x03")  # Ctrl-C
            deadline = time.monotonic() + 30
            while status is None:
                self.assertLess(time.monotonic(), deadline, "the host did not end")
                if select.select([master], [], [], 0.1)[0]:
                    read_terminal(master)
                done_pid, wait = os.waitpid(pid, os.WNOHANG)
                if done_pid:
                    status = wait
        finally:
            os.close(master)
            if status is None:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
        err.seek(0)
        said = err.read()
        self.assertEqual(os.waitstatus_to_exitcode(status), 130, said)
        self.assertEqual(lines(said)[-2:], ["4 jobs: 2 succeeded, 0 failed, 2 not run",
                                            "ended by a signal in job [3/4] %s: it and the 1 after it not run"
                                            % links[2]])
        with open(done) as f:
            self.assertEqual(f.read().splitlines(), [PUBLIC, SITE + "utf8.html"])
        # Resumed: the done links are skipped, also by the legacy host name the build knows.
        legacy = site("http://{legacy}/disk/public.html")
        run = self.host("--done", done, "resolve", legacy, SITE + "utf8.html", SITE + "deleted.html")
        self.assertEqual((run.returncode, run.stdout), (1, "%deleted%\n"), run.stderr)
        self.assertIn("[1/3] %s: skipped, done before (%s)" % (legacy, done), run.stderr)
        self.assertEqual(lines(run.stderr)[-2], "3 jobs: 0 succeeded, 1 failed, 2 skipped as done before")

    def test_options_saved_between_jobs_count_from_the_next_job(self):
        # The second job's page is held until the options change, as if the user had saved the
        # options form meanwhile: the third job meets the new choice, the first did not.
        changed = threading.Event()

        def answer(path, connection):
            if path == "/disk/held.html":
                self.assertTrue(changed.wait(60))
            return False

        address = self.relay(answer)
        mirror = SITE + "mirror-c.html"
        host = subprocess.Popen(self.command("resolve", mirror, SITE + "held.html", mirror, service_at=address),
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, start_new_session=True)
        try:
            said = ""
            for line in host.stderr:
                said += line
                if line.startswith("zelvo-host: [2/3] "):
                    break
            self.options(NoDiscard_c="0")
            changed.set()
            out, err = host.communicate(timeout=60)
        finally:
            changed.set()
            if host.poll() is None:
                host.kill()
                host.communicate()
        said += err
        first, third = said.split("zelvo-host: [2/3] ")[0], said.split("zelvo-host: [3/3] ")[1]
        self.assertNotIn("Отбрасываю ссылку", first)
        self.assertIn("Отбрасываю ссылку", third)
        self.assertIn("Обойти выбранные подсети не удалось.", third)

    def test_a_plugin_that_dies_ends_the_list(self):
        plugin = self.misbehaving_plugin()
        if not dll_mode():
            self.env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "handle_segv=0",
                                                              "handle_sigbus=0", "handle_sigill=0"]))
        links = [SITE + "late1.html", SITE + "crash.html", SITE + "late2.html"]
        report = self.path("report.jsonl")
        run = self.host("--plugin", plugin, "--report", report, "resolve", *links)
        self.assertEqual(run.stdout, site("http://a-{site}/f/public/file.bin#/late.bin|0|1\n"))
        said = lines(run.stderr)
        with open(report) as f:
            reported = [(job["link"], job["outcome"], job["exit"]) for job in map(json.loads, f)]
        if dll_mode():
            self.assertEqual(run.returncode, 70, run.stderr)
            self.assertIn("[2/3] failed: %s: the plug-in died (exit status 70)" % links[1], said)
            self.assertIn("not run: 1 from [3/3] %s" % links[2], said)
            self.assertIn("3 jobs: 1 succeeded, 1 failed, 1 not run", said)
            # The job it died in has its line in the report too.
            self.assertEqual(reported, [(links[0], "succeeded", 0), (links[1], "failed", 70)])
        else:
            # The native library takes zelvo-host down with it: the summary is left first.
            self.assertIn(run.returncode, (-signal.SIGSEGV, -signal.SIGILL, -signal.SIGBUS), run.stderr)
            self.assertIn("3 jobs: 1 succeeded, 0 failed, 2 not run", said)
            self.assertIn("ended by a signal in job [2/3] %s: it and the 1 after it not run" % links[1], said)
            self.assertEqual(reported, [(links[0], "succeeded", 0)])
        self.assertNotIn("[3/3] " + links[2], said)

    def test_the_lists_files_keep_what_they_hold_and_each_has_its_own(self):
        deleted = SITE + "deleted.html"
        # A report is appended to, made its owner's alone, and never written through a link.
        report = self.path("report.jsonl")
        with open(report, "w") as f:
            f.write("my notes\n")
        os.chmod(report, 0o644)
        run = self.host("--report", report, "resolve", deleted)
        self.assertEqual(run.returncode, 1, run.stderr)
        with open(report) as f:
            self.assertEqual(f.readline(), "my notes\n")
            self.assertEqual(json.loads(f.readline())["link"], deleted)
        self.assertEqual(os.stat(report).st_mode & 0o777, 0o600)
        with open(self.path("mine.txt"), "w") as f:
            f.write("keep me\n")
        os.symlink("mine.txt", self.path("link"))
        os.mkfifo(self.path("fifo"))
        for path, why in [("link", "it is a symbolic link, which is not written through"),
                          ("fifo", "not a regular file")]:
            with self.subTest(report=path):
                run = self.host("--report", self.path(path), "resolve", deleted)
                self.assertEqual((run.returncode, run.stdout), (64, ""), run.stderr)
                self.assertIn("cannot write --report %s: %s" % (self.path(path), why), run.stderr)
        with open(self.path("mine.txt")) as f:
            self.assertEqual(f.read(), "keep me\n")
        # Two of the run's files at one place: refused before anything is read or written.
        with open(self.path("links.txt"), "w") as f:
            f.write(PUBLIC + "\n")
        os.link(self.path("links.txt"), self.path("same links.txt"))
        for first, second in [("--input", "--report"), ("--done", "--record"), ("--report", "--done"),
                              ("--trace", "--options-file"), ("--input", "--done")]:
            with self.subTest(files=(first, second)):
                names = {first: self.path("links.txt"), second: self.path("same links.txt")}
                run = self.host(*["%s=%s" % (option, name) for option, name in names.items()], "resolve", PUBLIC)
                self.assertEqual((run.returncode, run.stdout), (64, ""), run.stderr)
                self.assertIn("name the same file", run.stderr)
        with open(self.path("links.txt")) as f:
            self.assertEqual(f.read(), PUBLIC + "\n")
        # A done line counts when it is the link alone; a file without a final line break gets one
        # before the next; a link given twice runs once.
        done = self.path("done.txt")
        with open(done, "w") as f:
            f.write("failed: %s\n\t %s" % (PUBLIC, SITE + "utf8.html"))
        run = self.host("--done", done, "resolve", PUBLIC, site("http://{legacy}/disk/public.html?from=mail"),
                        SITE + "utf8.html")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(len(run.stdout.splitlines()), 1, run.stdout)
        self.assertIn("3 jobs: 1 succeeded, 0 failed, 2 skipped as done before", run.stderr)
        with open(done) as f:
            self.assertEqual(f.read().splitlines(), ["failed: " + PUBLIC, "\t " + SITE + "utf8.html", PUBLIC])
        # A line cut short by a file size limit is taken back: each file holds whole lines, and
        # the run says why.
        near_full = "#" + "x" * 4080 + "\n"
        for name in ("full report.jsonl", "full done.txt"):
            with open(self.path(name), "w") as f:
                f.write(near_full)

        def limited():
            default_signals()
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        run = self.host("--report", self.path("full report.jsonl"), "--done", self.path("full done.txt"),
                        "resolve", PUBLIC, preexec_fn=limited)
        self.assertEqual(run.returncode, 4, run.stderr)
        self.assertIn("cannot write --report %s: File too large" % self.path("full report.jsonl"), run.stderr)
        for name in ("full report.jsonl", "full done.txt"):
            with open(self.path(name)) as f:
                self.assertEqual(f.read(), near_full, name)
        # A link holding a control byte, a NUL among them, is no link.
        with open(self.path("nul.txt"), "wb") as f:
            f.write(PUBLIC.replace("public", "pub\0lic").encode() + b"\n")
        run = self.host("--input", self.path("nul.txt"), "resolve")
        self.assertEqual((run.returncode, run.stdout), (64, ""), run.stderr)
        self.assertIn("line 1: holds a control character", run.stderr)

    def test_a_list_recorded_replays_without_the_network(self):
        archive = self.path("list.har")
        links = [PUBLIC, SITE + "deleted.html", link_with_password(
            next(case for case in offered_files() if case["name"] == "password"))]
        # A job skipped as done before is none of the archive's: a replay runs the jobs that ran.
        with open(self.path("done.txt"), "w") as f:
            f.write(SITE + "utf8.html\n")
        live = self.host("--record", archive, "--done", self.path("done.txt"), "resolve", SITE + "utf8.html", *links)
        self.assertEqual(live.returncode, 1, live.stderr)
        self.assertIn("4 jobs: 2 succeeded, 1 failed, 1 skipped as done before", live.stderr)
        with open(archive, encoding="utf-8") as f:
            self.assertEqual(json.load(f)["log"]["_command"], ["resolve"] + links)
        self.service.terminate()
        self.service.wait(timeout=10)
        # With the links named, and without: the archive's own.
        for given in (links, []):
            with self.subTest(links=len(given)):
                plugin = ["--plugin", PLUGIN] if PLUGIN else []
                trace = self.path("connections")
                env = dict(self.env, ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                                         "detect_leaks=0"])))
                replayed = subprocess.run(["strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=connect", "-o", trace,
                                           self.command()[0], "--replay", archive] + plugin + ["resolve"] + given,
                                          env=env, capture_output=True, text=True, timeout=120,
                                          start_new_session=True)
                self.assertEqual(connections(trace)[0], [])
                self.assertEqual((replayed.returncode, replayed.stdout), (live.returncode, live.stdout),
                                 replayed.stderr)
                self.assertIn("3 jobs: 2 succeeded, 1 failed", replayed.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
