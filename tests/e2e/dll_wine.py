"""The shipped DLL's start under 32-bit Wine: a DLL, a prefix or a code page that cannot serve is
refused in one line, and the prefix is prepared once, whatever interrupts its first start or waits
for it."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import HOST, PLUGIN, SITE, WINE32, ServiceCase


class DllWine(ServiceCase):
    def test_dll_refusals(self):
        self.dll_only()
        cases = [(os.environ.get("ZT_PLUGIN64", ""), "it is a 64-bit Windows DLL"),
                 (self.path("missing.dll"), "cannot load the plug-in")]
        for plugin, words in cases:
            with self.subTest(plugin):
                if not os.path.exists(plugin) and "missing" not in plugin:
                    self.skipTest("no 64-bit build at %r" % plugin)
                result = subprocess.run([HOST, "--plugin", plugin, "info"], env=self.env, capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode, 70, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)

    def test_dll_refuses_a_prefix_that_is_not_one(self):
        # A file, or a folder of the user's: refused in one line, and left as it was.
        self.dll_only()
        with open(self.path("a-file"), "w") as f:
            f.write("mine")
        os.makedirs(self.path("papers"))
        with open(self.path("papers/mine.txt"), "w") as f:
            f.write("mine")
        for prefix, words in ((self.path("a-file"), "is not a folder"), (self.path("papers"), "is not a Wine prefix")):
            with self.subTest(prefix):
                self.env["ZELVO_WINEPREFIX"] = prefix
                result = self.host("info", timeout=60)
                self.assertEqual(result.returncode, 70, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(words, result.stderr)
        with open(self.path("a-file")) as f:
            self.assertEqual(f.read(), "mine")
        self.assertEqual(os.listdir(self.path("papers")), ["mine.txt"])

    def test_dll_helper_refuses_another_code_page(self):
        self.dll_only()
        # Copies in a folder of ASCII letters: under the C locale Wine could not name a clone's folder
        # with Russian letters, and would never start the helper.
        folder = tempfile.mkdtemp(prefix="zelvo-code-page-", dir="/tmp")
        self.addCleanup(shutil.rmtree, folder)
        helper = shutil.copy(os.path.join(os.path.dirname(PLUGIN), "zelvo-dll-helper.exe"), folder)
        plugin = shutil.copy(PLUGIN, folder)
        env = dict(os.environ, LC_ALL="C", WINEDEBUG="-all", WINEPREFIX=os.environ["ZELVO_WINEPREFIX"])
        result = subprocess.run([WINE32, helper, plugin], env=env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn(b"refuse", result.stdout)
        self.assertIn(b"not 1251", result.stdout)

    def test_dll_a_temporary_folder_that_cannot_be_used_is_left_to_wine(self):
        # Wine would not start with it: it takes its own default, and the prefix is never blamed.
        self.dll_only()
        for folder in ("/nonexistent", self.path("a-file")):
            with self.subTest(folder):
                with open(self.path("a-file"), "w") as f:
                    f.write("in the way")
                self.env["TMPDIR"] = folder
                result = self.resolve(SITE + "public.html", timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("rm -rf", result.stderr)

    def test_dll_what_a_killed_first_start_left_beside_the_prefix_goes(self):
        # A run killed while it removed a broken prefix leaves PREFIX.broken-PID: a later run
        # removes it, under the prefix's lock.
        self.dll_only()
        leftover = os.environ["ZELVO_WINEPREFIX"] + ".broken-4242"
        mine = os.environ["ZELVO_WINEPREFIX"] + ".broken-keep"  # the user's, named alike
        for folder in (leftover, mine):
            os.makedirs(os.path.join(folder, "drive_c"))
            self.addCleanup(shutil.rmtree, folder, True)
        result = self.resolve(SITE + "public.html", timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(leftover))
        self.assertTrue(os.path.exists(mine))

    # --- the prefix, prepared once ---

    def test_dll_an_interrupted_first_start_never_breaks_a_later_run(self):
        self.dll_only()
        self.a_prefix_of_its_own()
        # Ctrl-C on the terminal at several moments of the first start.
        for seconds in (0.3, 1.5, 4):
            with self.subTest(seconds=seconds):
                pid, master = self.start_on_terminal(self.command("info"))
                time.sleep(seconds)
                os.write(master, b"\x03")
                deadline = time.monotonic() + 60
                while not os.waitpid(pid, os.WNOHANG)[0]:
                    if time.monotonic() > deadline:
                        os.kill(pid, signal.SIGKILL)
                        os.waitpid(pid, 0)
                        self.fail("Ctrl-C did not end the host")
                    time.sleep(0.05)
                os.close(master)
        result = self.host("info", timeout=170)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("version: 1.0 QRT", result.stdout)
        # Wine's own lines stay out of the user's way.
        self.assertEqual([line for line in result.stderr.splitlines() if not line.startswith("zelvo-host: ")], [],
                         result.stderr)

    def test_dll_a_second_run_says_it_waits_for_the_first_start(self):
        self.dll_only()
        self.a_prefix_of_its_own()
        first = subprocess.Popen(self.command("info"), env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.assertIn("preparing the 32-bit Wine prefix", first.stderr.readline())
        second = self.host("info", timeout=170)
        first.wait(timeout=170)
        first.stderr.close()
        self.assertEqual((first.returncode, second.returncode), (0, 0), second.stderr)
        self.assertIn("zelvo-host: waiting for another zelvo-host to prepare the Wine prefix", second.stderr)
        self.assertIn("version: 1.0 QRT", second.stdout)
        # A prefix that works is marked ready, one made before the mark existed too, so that later
        # runs neither prepare it nor wait for each other.
        mark = os.path.join(self.env["ZELVO_WINEPREFIX"], ".zelvo-ready")
        os.remove(mark)
        for _ in range(2):
            again = self.host("info", timeout=170)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertNotIn("zelvo-host: ", again.stderr)
            self.assertTrue(os.path.exists(mark))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
