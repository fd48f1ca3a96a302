"""The plug-in's picture services with files and sizes that are not a small picture: every call
returns, and each refusal is one line that names the path or the size and why."""
import os
import sys
import unittest

from harness import SITE, ServiceCase, bmp, dll_mode


class PictureServices(ServiceCase):

    def test_picture_services_refuse_what_is_not_a_small_picture_in_one_line_each(self):
        plugin = self.misbehaving_plugin()
        folder = self.path("cache/zelvo-host")  # the plug-in's folder
        os.makedirs(folder)
        os.mkfifo(os.path.join(folder, "fifo.bmp"))
        os.mkdir(os.path.join(folder, "folder.bmp"))
        with open(os.path.join(folder, "huge.bmp"), "wb") as f:
            f.truncate(10 << 30)  # sparse: 10 GiB that take no room
        with open(os.path.join(folder, "small.bmp"), "wb") as f:
            f.write(bmp(2, 2))

        def refused(name, why):
            return "zelvo-host: refused the picture %s: %s" % (os.path.join(folder, name), why)
        cases = [
            # the plug-in's request, the host's line about it (None: served in silence), the reply
            ("size:{folder}fifo.bmp", refused("fifo.bmp", "a FIFO, not a regular file"), "(none)"),
            ("size:{folder}folder.bmp", refused("folder.bmp", "a folder, not a regular file"), "(none)"),
            ("size:{folder}huge.bmp", refused("huge.bmp", "larger than 4 MiB"), "(none)"),
            ("size:{folder}missing.bmp", refused("missing.bmp", "No such file or directory"),
             "(none)"),
            ("size:{folder}small.bmp", None, "2|2"),
            ("len:-1:5", "zelvo-host: refused a pixel array of -1 x 5 bytes: at most 50331648", "(none)"),
            ("len:65536:65536", "zelvo-host: refused a pixel array of 65536 x 65536 bytes: at most", "(none)"),
            ("read:2:2:{folder}small.bmp", "zelvo-host: refused to read a picture of 2 x 2 pixels: they take 12 "
             "bytes, and the pixel array holds 0", "(none)"),
            ("len:6:2", None, "(none)"),
            ("read:100000:100000:{folder}small.bmp", "zelvo-host: refused to read a picture of 100000 x 100000 "
             "pixels: at most 4096 x 4096", "(none)"),
            ("read:-1:2:{folder}small.bmp", "zelvo-host: refused to read a picture of -1 x 2 pixels", "(none)"),
            ("read:2:2:{folder}fifo.bmp", refused("fifo.bmp", "a FIFO, not a regular file"), "(none)"),
            ("read:2:2:{folder}small.bmp", None, "(none)"),
        ]
        # A first request that says nothing parts the run's own lines from the cases'.
        requests = ["len:0:0"] + [request for request, _, _ in cases]
        self.env["ZT_CRASHING_CALLS"] = "*".join(requests)
        result = self.resolve(SITE + "calls.html", "--plugin", plugin, timeout=120 if dll_mode() else 30)
        self.assertEqual(result.returncode, 2, result.stderr)
        # Each request's log line, and the host's lines said since the previous one's.
        answered = []
        lines = []
        for line in result.stderr.splitlines():
            if line.startswith("returned: "):
                request, _, reply = line[len("returned: "):].rpartition(" -> ")
                answered.append((request, lines, reply))
                lines = []
            elif line.startswith("zelvo-host: "):
                lines.append(line)
        self.assertEqual(len(answered), len(requests), result.stderr)
        for (request, words, reply), (logged, host_lines, got) in zip(cases, answered[1:]):
            with self.subTest(request):
                self.assertTrue(logged.endswith(request.split("{folder}")[-1]), (logged, request))
                self.assertEqual(got, reply)
                if words is None:
                    self.assertEqual(host_lines, [])
                else:
                    self.assertEqual(len(host_lines), 1, host_lines)
                    self.assertTrue(host_lines[0].startswith(words), (host_lines[0], words))

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
