"""The options file, the options form and what the plug-in's messages look like: the choices of
one form are saved whole or not at all, the file is read as Windows reads an INI file and kept in
its own form, what is not a small readable file is refused in one line, the form shows on the
terminal it reads from, and a cancel is not a success."""
import ctypes
import os
import pty
import resource
import select
import signal
import subprocess
import time
import unittest

from harness import SITE, ServiceCase, dll_mode, site

MIRRORS = "abcdefg"
NOT_SAVED = "Данные не сохранены."


def without_reading_others_files():
    """For a run started as root: without the capabilities that read any file, so that a file
    without read permission is one for it too."""
    libc = ctypes.CDLL(None, use_errno=True)
    for capability in (1, 2):  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
        libc.prctl(24, capability, 0, 0, 0)  # PR_CAPBSET_DROP: gone after exec


class OptionsFile(ServiceCase):
    def store(self):
        return self.path("config/zelvo-host/options.ini")

    def write_store(self, data):
        os.makedirs(os.path.dirname(self.store()), exist_ok=True)
        with open(self.store(), "wb") as f:
            f.write(data)

    def read_store(self):
        with open(self.store(), "rb") as f:
            return f.read()

    def choices(self, store=None):
        """The mirror options as the file holds them, names in any letter case: {letter: value}."""
        with open(store or self.store(), encoding="utf-8") as f:
            lines = f.read().splitlines()
        return {line[len("NoDiscard_")].lower(): line.split("=", 1)[1] for line in lines
                if line.lower().startswith("nodiscard_")}

    # --- one commit per form ---

    def test_options_under_a_file_size_limit_are_saved_whole_or_not_at_all(self):
        if dll_mode():
            self.skipTest("the limit would bind Wine's own files too")
        mine = b"; my notes\n[ZelvoDiskTrumo]\nNoDiscard_a=1\n"
        self.write_store(mine)
        limit = len(mine) + 30  # room for two more choices, not for six

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = self.host("options", stdin="1 7\n\n", preexec_fn=limited)
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("zelvo-host: the choices were not saved: ", result.stderr)
        self.assertEqual(self.read_store(), mine)
        self.assertEqual(os.listdir(os.path.dirname(self.store())), ["options.ini", "options.ini.lock"])

    def test_options_runs_at_the_same_time_leave_one_whole_set(self):
        # Each run rules out one mirror of its own, once every run has read the file and shows its
        # form; whichever saves last, its set is there whole.
        runs = [subprocess.Popen(self.command("options"), env=self.env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
                for _ in MIRRORS]
        for run in runs:
            self.addCleanup(run.stderr.close)
            self.addCleanup(run.kill)
            shown = b""
            while b"q cancels: " not in shown:
                self.assertTrue(select.select([run.stderr], [], [], 170)[0], shown)
                chunk = os.read(run.stderr.fileno(), 65536)
                self.assertTrue(chunk, shown)
                shown += chunk
        for number, run in enumerate(runs, 1):
            run.stdin.write(b"%d\n\n" % number)
            run.stdin.close()
        for run in runs:
            self.assertEqual(run.wait(timeout=170), 0, run.stderr.read())
        stored = self.choices()
        self.assertEqual(sorted(stored), list(MIRRORS), stored)
        self.assertEqual(sorted(stored.values()), ["0"] + ["1"] * 6, stored)

    # --- the file as Windows reads it, kept in its own form ---

    def test_options_file_read_as_windows_reads_it_and_kept_in_its_form(self):
        self.write_store("\ufeff; mine\r\n[zelvodisktrumo] ; the mirrors\r\nnodiscard_A = 0\r\n".encode())
        result = self.resolve(SITE + "public.html")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(site("http://b-{site}/")), result.stdout)  # a is avoided
        result = self.host("options", stdin="1 2\n\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        stored = self.read_store()
        self.assertTrue(stored.startswith("\ufeff; mine\r\n[zelvodisktrumo] ; the mirrors\r\n".encode()), stored)
        self.assertEqual(stored.count(b"["), 1, stored)
        self.assertEqual(stored.count(b"\n"), stored.count(b"\r\n"), stored)
        self.assertEqual(self.choices(), dict(a="1", b="0", c="1", d="1", e="1", f="1", g="1"))
        self.assertIn(b"\r\nnodiscard_A=1\r\n", stored)  # the key keeps its spelling

    def test_options_file_that_cannot_be_read_is_said_once_and_never_replaced(self):
        # A resolve goes on with the plug-in's defaults after one line; the form is refused
        # before it shows, and the file stays what it was.
        os.makedirs(self.path("config"))
        big = self.path("config/big.ini")
        with open(big, "wb") as f:
            f.write(b"[ZelvoDiskTrumo]\nNoDiscard_a=0\n" + b";" * (1 << 20))
        fifo = self.path("config/fifo.ini")
        os.mkfifo(fifo)
        unreadable = self.path("config/unreadable.ini")
        with open(unreadable, "w") as f:
            f.write("[ZelvoDiskTrumo]\nNoDiscard_a=0\n")
        os.chmod(unreadable, 0)
        cases = [(big, "larger than 1 MiB"), (fifo, "a FIFO, not a regular file"),
                 ("/dev/zero", "a device, not a regular file"), (self.path("config"), "a folder, not a regular file"),
                 (unreadable, "Permission denied")]
        for store, words in cases:
            with self.subTest(store=store):
                line = "cannot read %s: %s" % (store, words)
                # A service of its own, whose rotation starts at mirror a.
                result = self.host("--options-file", store, "resolve", SITE + "public.html", timeout=60,
                                   service_at=self.another_service(), preexec_fn=without_reading_others_files)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith(site("http://a-{site}/")), result.stdout)
                said = [said for said in result.stderr.splitlines() if store in said]
                self.assertEqual(said, ["zelvo-host: %s; the plug-in's defaults are used" % line], result.stderr)
                result = self.host("--options-file", store, "options", stdin="1\n\n", timeout=60,
                                   preexec_fn=without_reading_others_files)
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertEqual(result.stderr.splitlines(), ["zelvo-host: the choices cannot be saved: " + line])
        self.assertEqual(os.path.getsize(big), 31 + (1 << 20))
        self.assertTrue(os.path.exists(fifo) and not os.path.isfile(fifo))
        self.assertEqual(os.stat(unreadable).st_mode & 0o777, 0)
        self.assertEqual(sorted(os.listdir(self.path("config"))), ["big.ini", "fifo.ini", "unreadable.ini"])

    # --- the form ---

    def test_options_form_answers_and_cancels(self):
        # Saved: the checklist was shown, and the choices are stored, a line each in the mirrors'
        # order.
        for typed in ("1 3\n\n", "1 3\r\n\r\n"):
            with self.subTest(typed=typed):
                if os.path.exists(self.store()):
                    os.remove(self.store())
                result = self.host("options", stdin=typed)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(site("1. [x] не отбрасывать http://*a-{site}."), result.stderr)
                self.assertEqual(self.choices(), dict(a="0", b="1", c="0", d="1", e="1", f="1", g="1"))
                self.assertIn(b"NoDiscard_a=0\nNoDiscard_b=1\nNoDiscard_c=0\n", self.read_store())
        saved = self.read_store()
        # Not saved: nothing is stored, and one line says why; a file there stays as it was.
        cases = [
            ("2\n", "the input ended before the empty line that saves; nothing was saved"),
            ("2\nq\n", "the form was cancelled; nothing was saved"),
            ("q\r\n", "the form was cancelled; nothing was saved"),
        ]
        for typed, line in cases:
            for before in (None, saved):
                with self.subTest(typed=typed, stored_before=before is not None):
                    if before is None:
                        os.remove(self.store())
                    else:
                        self.write_store(before)
                    result = self.host("options", stdin=typed)
                    self.assertEqual(result.returncode, 5, result.stderr)
                    if before is None:
                        self.assertFalse(os.path.exists(self.store()))
                    else:
                        self.assertEqual(self.read_store(), before)
                    self.assertEqual(result.stdout, NOT_SAVED + "\n")
                    said = [said for said in result.stderr.splitlines() if said.startswith("zelvo-host: ")]
                    self.assertEqual(said, ["zelvo-host: " + line], result.stderr)

    def test_options_form_shows_on_the_terminal_it_reads_from(self):
        # Standard input is the terminal, standard error a file: the checklist is on the terminal.
        err = open(self.path("stderr"), "w+")
        self.addCleanup(err.close)
        pid, master = pty.fork()
        if pid == 0:
            os.dup2(err.fileno(), 1)
            os.dup2(err.fileno(), 2)
            os.execve(self.command("options")[0], self.command("options"), self.env)
        seen = b""
        done = 0
        deadline = time.monotonic() + 120
        try:
            while b"q cancels: " not in seen:
                self.assertLess(time.monotonic(), deadline, "the terminal shows: %r" % seen[-300:])
                if select.select([master], [], [], 0.5)[0]:
                    seen += os.read(master, 65536)
            os.write(master, b"1 3\n\n")
            while not done:
                self.assertLess(time.monotonic(), deadline, "the host still runs")
                if select.select([master], [], [], 0.5)[0]:
                    try:
                        seen += os.read(master, 65536)
                    except OSError:
                        pass
                done, status = os.waitpid(pid, os.WNOHANG)
        finally:
            if not done:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            os.close(master)
        err.seek(0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, err.read())
        self.assertIn(site("1. [x] не отбрасывать http://*a-{site}.").encode(), seen)
        self.assertEqual(self.choices(), dict(a="0", b="1", c="0", d="1", e="1", f="1", g="1"))

    def test_options_keep_what_others_wrote_and_say_where_they_went(self):
        os.makedirs(self.path("config/zelvo-host"))
        store = self.path("config/zelvo-host/options.ini")
        with open(store, "w") as f:
            f.write("; my notes\n[Other]\nkey = kept\n[ZelvoDiskTrumo]\nMine=1\nNoDiscard_a=1\n")
        result = self.host("options", stdin="1 x 9\n\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('zelvo-host: ignored "x"', result.stderr)
        self.assertIn('zelvo-host: ignored "9"', result.stderr)
        self.assertIn("A ticked box allows the mirror", result.stderr)
        self.assertIn("zelvo-host: the choices were saved in " + store, result.stderr)
        with open(store) as f:
            stored = f.read()
        for line in ("; my notes", "[Other]", "key = kept", "Mine=1", "NoDiscard_a=0", "NoDiscard_g=1"):
            self.assertIn(line + "\n", stored)

    def test_options_that_cannot_be_saved_say_so_once(self):
        # A folder the user named is never made: a mistake in its name would scatter the options.
        with open(self.path("a-file"), "w") as f:
            f.write("in the way")
        for folder in (self.path("a-file"), self.path("missing/folder")):
            with self.subTest(folder):
                store = os.path.join(folder, "options.ini")
                result = self.host("--options-file", store, "options", stdin="1\n\n")
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertEqual(result.stderr.splitlines(),
                                 ["zelvo-host: the choices cannot be saved: there is no folder %s for %s" % (folder, store)])
                self.assertFalse(os.path.exists(self.path("missing")))

    # --- the plug-in's messages and answers, readable ---

    def test_about_and_info_are_readable(self):
        result = self.host("about")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[0], "Плагин ZelvoDiskTrumo. Версия 1.0 QRT. Автор: Trumo.")
        self.assertIn('Части "пароль@" и "/имя" не являются обязательными.\n', result.stdout)
        self.assertNotIn("message", result.stderr)
        result = self.host("info")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, site("link mask: {legacy}/disk/\nlink mask: {site}/disk/\n"
                                             "author: Trumo\nversion: 1.0 QRT\n"))


if __name__ == "__main__":
    unittest.main()
