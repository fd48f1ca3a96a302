"""scripts/add-recording.py, which makes an HTTP archive a case of tests/recordings/: an archive
it cannot take is refused in one line, and a case it cannot write leaves the earlier one whole."""
import errno
import os
import resource
import subprocess
import sys
import unittest

from harness import ServiceCase, site

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "add-recording.py")


class AddRecording(ServiceCase):

    def add(self, *arguments, **popen):
        return subprocess.run([sys.executable, SCRIPT] + list(arguments), env=self.env, capture_output=True,
                              text=True, timeout=120, **popen)

    def test_archives_the_script_cannot_take_are_refused_in_one_line(self):
        link = site("http://{site}/disk/public.html")
        cases = [
            # (label, the file's bytes, the words after its name)
            ("nested without end", b"[" * 100000 + b"]" * 100000, "is nested deeper than an HTTP archive goes"),
            # Each value costs memory: past a million, a file of 64 MiB could take gigabytes.
            ("a million values", b'{"log": {"entries": [], "_x": [' + b",".join([b"{}"] * 500000) + b"]}}",
             "holds more values than an HTTP archive of a job does"),
            ("entries that are no list", b'{"log": {"entries": 5}}',
             'is not an HTTP archive: "entries" is missing or not a list'),
            ("an entry that is no object", b'{"log": {"entries": [5]}}', "is not an HTTP archive: entry 1 is not an object"),
            ("a request that is a text", b'{"log": {"entries": [{"request": "x"}]}}',
             "is not an HTTP archive: entry 1: its request is not an object"),
            ("a post's body that is a text", b'{"log": {"entries": [{"request": {"method": "POST", "postData": "x"}}]}}',
             "is not an HTTP archive: entry 1: its request's postData is not an object"),
            # An escape that writes half of a UTF-16 pair: no letter, and no UTF-8 holds it.
            ("a lone surrogate", b'{"log": {"entries": [], "_x": "\\ud800"}}',
             "is not an HTTP archive: a text holds \\ud800, half of a UTF-16 pair"),
        ]
        archive = self.path("an archive.har")
        for label, content, words in cases:
            with self.subTest(label):
                with open(archive, "wb") as f:
                    f.write(content)
                run = self.add(archive, link, "--into", self.path("cases"))
                self.assertEqual((run.returncode, run.stdout), (1, ""), run.stderr)
                self.assertEqual(run.stderr, "add-recording: %s %s\n" % (archive, words))
                self.assertFalse(os.path.exists(self.path("cases")))

    def test_a_case_that_cannot_be_written_leaves_the_earlier_one_whole(self):
        link = site("http://{site}/disk/public.html")
        archive = self.path("public.har")
        self.resolve(link, "--record", archive)
        added = self.add(archive, "--into", self.path("new"))
        self.assertEqual(added.returncode, 0, added.stderr)
        size = os.path.getsize(self.path("new/public.har"))
        # The disk takes one byte less than the case: the file holding the archive to replay fits.
        folder = self.path("cases")
        os.makedirs(folder)
        with open(os.path.join(folder, "public.har"), "w") as f:
            f.write("the earlier case\n")
        limit = size - 1
        run = self.add(archive, "--into", folder, "--force",
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual((run.returncode, run.stdout), (1, ""), run.stderr)
        self.assertEqual(run.stderr, "add-recording: cannot write %s: %s\n"
                         % (os.path.join(folder, "public.har"), os.strerror(errno.EFBIG)))
        self.assertEqual(os.listdir(folder), ["public.har"])
        with open(os.path.join(folder, "public.har")) as f:
            self.assertEqual(f.read(), "the earlier case\n")


if __name__ == "__main__":
    unittest.main()
