"""Downloads that lose nothing: a second one takes a free name, files already in the folder stay as
they were, one that cannot be saved fails in one line, and whatever ends the run (a signal, a
plug-in that crashes once the file is complete) leaves the folder as it was or the finished file
in it."""
import fcntl
import os
import resource
import shutil
import signal
import sys
import unittest

from harness import HOST, SITE, ServiceCase, dll_mode, file_bytes


class Downloads(ServiceCase):
    def test_a_second_download_of_the_same_file_takes_a_free_name(self):
        for _ in range(2):
            result = self.resolve(SITE + "public.html", "--download", self.path("downloads"))
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("downloads"))),
                         ["Отчёт за 2026 год.zip", "Отчёт за 2026 год_1.zip"])
        self.assertIn("zelvo-host: saved %s (65548 bytes)" % self.path("downloads/Отчёт за 2026 год_1.zip"),
                      result.stderr)

    def test_files_already_in_the_folder_stay_as_they_were(self):
        # A file of the link's last segment, and one of the page's name.
        os.makedirs(self.path("downloads"))
        for name in ("file.bin", "Отчёт за 2026 год.zip"):
            with open(self.path("downloads/" + name), "wb") as f:
                f.write(b"mine: " + name.encode())
        result = self.resolve(SITE + "public.html", "--download", self.path("downloads"))
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in ("file.bin", "Отчёт за 2026 год.zip"):
            with open(self.path("downloads/" + name), "rb") as f:
                self.assertEqual(f.read(), b"mine: " + name.encode())
        with open(self.path("downloads/Отчёт за 2026 год_1.zip"), "rb") as f:
            self.assertEqual(f.read(), file_bytes("public"))
        self.assertEqual(len(os.listdir(self.path("downloads"))), 3)

    def test_a_download_that_cannot_be_saved_fails_in_one_line(self):
        if dll_mode():
            self.skipTest("the host's side alone: Wine would share the limits and the user")
        os.makedirs(self.path("downloads"))
        with open(self.path("a-file"), "w") as f:
            f.write("in the way")
        read_only = self.path("read-only")
        os.makedirs(read_only)
        os.chmod(read_only, 0o555)
        os.chmod(self.folder.name, 0o755)

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (16 * 1024, 16 * 1024))  # a disk that fills up

        def unprivileged():
            os.setgid(65534)
            os.setuid(65534)

        cases = [
            ("a file where the folder should be", self.path("a-file"), {}, 70, "not a folder"),
            ("a read-only folder", read_only, {"preexec_fn": unprivileged} if os.geteuid() == 0 else {}, 70,
             "Permission denied"),
            ("a full disk", self.path("downloads"), {"preexec_fn": small_files}, 4, "File too large"),
        ]
        for label, folder, popen, code, words in cases:
            with self.subTest(label):
                arguments = []
                if popen.get("preexec_fn") is unprivileged:
                    # The unprivileged run needs its own folders, and a host and plug-in it can
                    # reach: the build may sit in a folder that only its owner can enter.
                    for name in ("config", "cache"):
                        os.makedirs(self.path(name), exist_ok=True)
                        os.chown(self.path(name), 65534, 65534)
                    os.makedirs(self.path("programs"), exist_ok=True)
                    popen = dict(popen, executable=shutil.copy(HOST, self.path("programs")))
                    arguments = ["--plugin", shutil.copy(os.environ["ZT_NATIVE_PLUGIN"], self.path("programs"))]
                result = self.resolve(SITE + "public.html", *arguments, "--download", folder, **popen)
                self.assertEqual(result.returncode, code, result.stderr)
                failures = [line for line in result.stderr.splitlines() if line.startswith("zelvo-host: ")
                            and "direct link" not in line]
                self.assertEqual(len(failures), 1, result.stderr)
                self.assertIn(words, failures[0])
                self.assertNotIn("saved", result.stderr)
                if os.path.isdir(folder):
                    self.assertEqual(os.listdir(folder), [])

    # --- whatever ends the run, the download folder stays as it was ---

    def test_an_interrupted_download_leaves_the_folder_as_it_was(self):
        # As a user ends a run: Ctrl-C on the terminal (SIGINT to the whole foreground process
        # group, Wine's included), the terminal hanging up, or a kill.
        def ctrl_c(pid, master):
            os.write(master, b"\x03")

        def hang_up(pid, master):
            os.close(master)

        def kill(pid, master):
            os.kill(pid, signal.SIGTERM)

        cases = [("Ctrl-C", ctrl_c, signal.SIGINT), ("hang-up", hang_up, signal.SIGHUP),
                 ("kill", kill, signal.SIGTERM)]
        address = self.another_service("--file-pace", "400")  # 17 pieces: about 7 s
        for label, interrupt, number in cases:
            with self.subTest(label):
                folder, as_it_was = self.a_folder_of_the_users("downloads-" + label)
                with open(self.path("stderr-" + label), "w+") as err:
                    pid, master = self.start_on_terminal(
                        self.command("--download", folder, "resolve", SITE + "public.html", service_at=address), err)
                    status = self.interrupt_when_the_body_arrives(pid, master, folder, interrupt)
                    err.seek(0)
                    # The signal is raised again: the run ends as it would have without the cleanup.
                    self.assertEqual(os.waitstatus_to_exitcode(status), -number, err.read())
                as_it_was()

    def test_what_a_killed_run_left_goes_and_a_live_runs_file_stays(self):
        # A run killed in the middle of a download leaves its hidden file; a later run removes it,
        # never one that a live run holds (locked) or has just made (young), nor a file of the
        # user's whose name only looks alike.
        folder = self.path("downloads")
        os.makedirs(folder)
        files = {}
        for name, suffix in (("dead", "dEAd01"), ("held", "HeLd02"), ("young", "yOUng3"), ("notes", "notes.txt"),
                             ("bare", ""), ("seven", "abcdefg")):
            files[name] = os.path.join(folder, ".zelvo-download-" + suffix)
            with open(files[name], "wb") as f:
                f.write(b"part of a file")
            if name != "young":
                os.utime(files[name], (1, 1))
        held = os.open(files["held"], os.O_RDONLY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        result = self.resolve(SITE + "public.html", "--download", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(files["dead"]))
        for name in ("held", "young", "notes", "bare", "seven"):
            self.assertTrue(os.path.exists(files[name]), name)

    def test_a_plugin_that_crashes_in_its_success_hook_keeps_the_finished_download(self):
        # The download is complete when the hook runs: it takes the answer's name, beside what
        # the folder held, and no temporary file stays.
        folder, as_it_was = self.a_folder_of_the_users()
        plugin = self.misbehaving_plugin()
        if not dll_mode():
            # A sanitizer would take the crash first and end the run its own way.
            self.env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "handle_segv=0",
                                                              "handle_sigbus=0", "handle_sigill=0"]))
        def crash():
            result = self.host("--plugin", plugin, "--download", folder, "resolve", SITE + "late.html", timeout=60)
            self.assertTrue(result.stdout.endswith("#/late.bin|0|1\n"), result.stdout)  # the download began
            if dll_mode():
                self.assertEqual(result.returncode, 70, result.stderr)
                self.assertEqual(result.stderr.splitlines()[-1], "zelvo-host: the plug-in died (exit status 70)")
            else:
                # The native library crashes zelvo-host itself, which ends by the same signal.
                self.assertIn(result.returncode, (-signal.SIGSEGV, -signal.SIGILL, -signal.SIGBUS), result.stderr)
            return result

        result = crash()
        downloaded = os.path.join(folder, "late.bin")
        if not dll_mode():
            self.assertEqual(result.stderr.splitlines()[-1], "zelvo-host: the finished download is kept at " + downloaded)
        with open(downloaded, "rb") as f:
            self.assertEqual(f.read(), file_bytes("public"))
        # With that name taken (the user's own late.bin), the file takes a free one, or, where
        # zelvo-host itself crashed, stays under its temporary name, which the last line gives.
        with open(downloaded, "wb") as f:
            f.write(b"the user's")
        result = crash()
        if dll_mode():
            kept = os.path.join(folder, "late_1.bin")
        else:
            kept = result.stderr.splitlines()[-1].partition("zelvo-host: the finished download stays at ")[2]
            self.assertEqual(os.path.dirname(kept), folder, result.stderr)
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), file_bytes("public"))
        with open(downloaded, "rb") as f:
            self.assertEqual(f.read(), b"the user's")
        os.remove(kept)
        os.remove(downloaded)
        as_it_was()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
