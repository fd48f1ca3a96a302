"""scripts/add-recording.py, which makes an HTTP archive a case of tests/recordings/: a case it
cannot write leaves the earlier one whole."""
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
