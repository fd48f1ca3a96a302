#!/usr/bin/env python3
"""scripts/release.sh before it builds, without a build: it runs from a copy in a checkout of its
own, where a stand-in for cmake notes that the build began. An output folder that the run would
remove is refused before anything goes; a second run waits for the first.

  python3 tests/release/release_script.py
"""
import fcntl
import os
import shutil
import subprocess
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release.sh")
EARLIER = "ZelvoDiskTrumo-0.9-win32.zip"


class ReleaseScript(unittest.TestCase):

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        # As the script names it: the folder of the temporary files may be reached through a link.
        self.checkout = os.path.join(os.path.realpath(folder.name), "выпуск с пробелом")
        os.makedirs(os.path.join(self.checkout, "scripts"))
        shutil.copy(SCRIPT, os.path.join(self.checkout, "scripts"))
        open(os.path.join(self.checkout, "CMakePresets.json"), "w").close()
        tools = os.path.join(folder.name, "tools")
        os.makedirs(tools)
        self.began = os.path.join(folder.name, "cmake ran")
        with open(os.path.join(tools, "cmake"), "w") as f:
            f.write('#!/bin/sh\necho "$*" >> "%s"\n' % self.began)
        os.chmod(os.path.join(tools, "cmake"), 0o755)
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], SOURCE_DATE_EPOCH="1700000000")
        # What the last run built, with an earlier release in it.
        self.build = os.path.join(self.checkout, "build", "release")
        os.makedirs(os.path.join(self.build, "dist"))
        self.earlier = os.path.join(self.build, "dist", EARLIER)
        open(self.earlier, "w").close()

    def release(self, *arguments, **popen):
        return subprocess.Popen(["scripts/release.sh"] + list(arguments), cwd=self.checkout, env=self.env,
                                stdout=subprocess.DEVNULL, **popen)

    def test_an_out_folder_that_the_run_removes_is_refused_before_anything_goes(self):
        os.symlink(self.build, os.path.join(self.checkout, "a link"))
        cases = [
            # (label, --out, the folder the line names)
            ("in it", "build/release/dist", os.path.dirname(self.earlier)),
            ("the folder itself", "build/release/", self.build),
            ("through a link", "a link/dist", os.path.dirname(self.earlier)),
        ]
        for label, out, named in cases:
            with self.subTest(label):
                run = self.release("--out", out, stderr=subprocess.PIPE, text=True)
                _, stderr = run.communicate(timeout=30)
                self.assertEqual(run.returncode, 64, stderr)
                self.assertEqual(stderr, "release.sh: cannot put the release into %s: every run removes %s first; "
                                 "name a folder outside it\n" % (named, self.build))
                self.assertTrue(os.path.exists(self.earlier))
                self.assertFalse(os.path.exists(self.began))
        # A folder beside it is another.
        run = self.release("--out", "build/release-old")
        self.assertEqual(run.wait(timeout=30), 0)
        self.assertTrue(os.path.exists(self.began))

    def test_a_second_run_waits_for_the_first(self):
        with open(os.path.join(self.checkout, "build", "release.lock"), "w") as first:
            fcntl.flock(first, fcntl.LOCK_EX)
            stderr = os.path.join(os.path.dirname(self.began), "stderr")
            with open(stderr, "w") as f:
                second = self.release(stderr=f)
            self.addCleanup(lambda: second.poll() is None and (second.kill(), second.wait()))
            deadline = time.monotonic() + 30
            while not os.path.getsize(stderr) and second.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            with open(stderr) as f:
                self.assertEqual(f.read(), "release.sh: another release is being built in %s; waiting for it to end "
                                 "(%s)\n" % (self.checkout, os.path.join(self.checkout, "build", "release.lock")))
            time.sleep(0.5)
            self.assertIsNone(second.poll())
            self.assertTrue(os.path.exists(self.earlier))
            self.assertFalse(os.path.exists(self.began))
        # The first is done: the second goes on.
        self.assertEqual(second.wait(timeout=30), 0)
        self.assertFalse(os.path.exists(self.earlier))
        self.assertTrue(os.path.exists(self.began))


if __name__ == "__main__":
    unittest.main()
