"""The pipe to the 32-bit DLL: a plug-in or helper that hangs, crashes or speaks frames too large
ends the run in one line; a path crosses between this machine and Windows exactly or is refused;
and the host's Cyrillic file names and the captcha's pixels cross it intact."""
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

from harness import PLUGIN, SITE, WINE32, ServiceCase, file_bytes

HELPER = os.path.join(os.path.dirname(PLUGIN), "zelvo-dll-helper.exe")


class DllPipe(ServiceCase):
    def host_lines(self, result):
        return [line for line in result.stderr.splitlines() if line.startswith("zelvo-host: ")]

    def test_dll_a_plugin_that_hangs_or_floods_the_pipe_ends_the_run_in_one_line(self):
        self.dll_only()
        plugin = self.misbehaving_plugin()
        self.env["ZELVO_DLL_SILENCE"] = "2"
        hung = "zelvo-host: the plug-in hung (nothing from it for 2 s while no request of its was in progress"
        cases = [
            # page, download folder, the last line's start, the file kept
            ("hang.html", None, hung, None),
            ("huge.html", None, "zelvo-host: the plug-in died (its helper broke the pipe's rules: a field of "
             "2147483632 bytes)", None),
            # The download is complete when the hook hangs: it keeps the answer's name.
            ("stuck.html", "downloads", hung, "late.bin"),
        ]
        for page, folder, line, kept in cases:
            with self.subTest(page):
                arguments = ["--download", self.path(folder)] if folder else []
                result = self.resolve(SITE + page, "--plugin", plugin, *arguments, timeout=90)
                self.assertEqual(result.returncode, 70, result.stderr)
                self.assertTrue(self.host_lines(result)[-1].startswith(line), result.stderr)
                if folder:
                    self.assertEqual(os.listdir(self.path(folder)), [kept])
                    with open(os.path.join(self.path(folder), kept), "rb") as f:
                        self.assertEqual(f.read(), file_bytes("public"))
                else:
                    self.assertEqual(len(self.host_lines(result)), 1, result.stderr)

    def test_dll_the_silence_limit_spares_a_request_in_progress(self):
        # The page takes longer than the limit: the host, not the plug-in, is busy meanwhile.
        self.dll_only()
        self.env["ZELVO_DLL_SILENCE"] = "1"

        def slow(connection):
            connection.recv(4096)
            time.sleep(3)
            connection.sendall(b"HTTP/1.1 414 URI Too Long\r\nContent-Length: 5\r\n\r\nlong!")
            connection.close()

        result = self.resolve(SITE + "public.html", service_at=self.serve_raw(slow), timeout=90)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("HTTP 414", result.stderr)
        self.assertNotIn("hung", result.stderr)

    def test_dll_helper_leaves_when_the_host_announces_an_oversized_frame(self):
        self.dll_only()
        env = dict(os.environ, LC_ALL="ru_RU.UTF-8", WINEDEBUG="-all", WINEPREFIX=os.environ["ZELVO_WINEPREFIX"])
        helper = subprocess.Popen([WINE32, HELPER, PLUGIN], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(helper.stdout.read(13), struct.pack("<II", 1, 5) + b"ready")
            # One field of 512 MiB announced, none of it sent; the pipe stays open.
            helper.stdin.write(struct.pack("<II", 1, 512 << 20))
            helper.stdin.flush()
            self.assertEqual(helper.wait(timeout=60), 3)
        finally:
            helper.kill()
            helper.wait()
            helper.stdin.close()
            helper.stdout.close()

    def test_dll_a_helper_that_ends_before_it_is_ready_gets_one_more_start(self):
        # A batch file in the helper's place, counting its starts: one that ends at once on its
        # first start and is the real helper after, and one that always ends at once. The helper
        # lies beside it, so that the batch file names no path that its code page might lack.
        self.dll_only()
        script = self.path("helper.bat")
        self.env["ZELVO_DLL_HELPER"] = script
        shutil.copy(HELPER, self.path("zelvo-dll-helper.exe"))
        real = '"%~dp0zelvo-dll-helper.exe" %*'
        cases = [
            # the batch file's lines after counting, the exit code
            (['if exist "%~dp0started" ' + real, 'echo x> "%~dp0started"', "exit /b 3"], 0),
            (["exit /b 3"], 70),
        ]
        for lines, code in cases:
            with self.subTest(lines[0]):
                for made in ("starts", "started"):
                    if os.path.exists(self.path(made)):
                        os.remove(self.path(made))
                with open(script, "w") as f:
                    f.write("\r\n".join(["@echo off", 'echo start>> "%~dp0starts"'] + lines) + "\r\n")
                result = self.resolve(SITE + "public.html", timeout=90)
                self.assertEqual(result.returncode, code, result.stderr)
                with open(self.path("starts")) as f:
                    self.assertEqual(len(f.readlines()), 2)
                # A second start that works is not the user's concern; two that fail are said.
                said = self.host_lines(result)
                self.assertEqual(len(said), 1, result.stderr)
                self.assertIn("direct link http://a-" if code == 0 else
                              "its helper ended before it was ready, on two starts (exit status 3, then exit "
                              "status 3); Wine could not start in the Wine prefix", said[0])
                # A prefix that served before is never the user's to remove for a start that failed.
                self.assertNotIn("rm -rf", result.stderr)
        # A prefix being made gets one start: a second would make it again.
        os.remove(self.path("starts"))
        self.a_prefix_of_its_own()
        result = self.resolve(SITE + "public.html", timeout=300)
        self.assertEqual(result.returncode, 70, result.stderr)
        with open(self.path("starts")) as f:
            self.assertEqual(len(f.readlines()), 1)
        said = self.host_lines(result)
        self.assertEqual(len(said), 2, result.stderr)
        self.assertIn("preparing the 32-bit Wine prefix", said[0])
        self.assertIn("its helper ended before it was ready (exit status 3); the Wine prefix", said[1])

    def test_dll_paths_reach_the_host_exactly_or_are_refused(self):
        self.dll_only()
        plugin = self.misbehaving_plugin()
        prefix = os.environ["ZELVO_WINEPREFIX"]
        folder = self.path("cache/zelvo-host")  # the plug-in's folder
        dos_folder = "Z:" + folder.replace("/", "\\") + "\\"
        work = self.path("work")  # the host's working folder
        os.makedirs(work)
        outside = os.path.join(os.path.dirname(prefix), "zelvo-escaped-%d.txt" % os.getpid())
        self.addCleanup(lambda: os.path.exists(outside) and os.remove(outside))
        cases = [
            # the plug-in's path, where it lands (None: refused), the refusal's words
            ("{folder}sub\\..\\.\\kept.txt", os.path.join(folder, "kept.txt"), None),
            ("{folder}..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\" + folder[1:] + "/deep.txt",
             os.path.join(folder, "deep.txt"), None),
            ("C:\\..\\..\\" + os.path.basename(outside), os.path.join(prefix, "drive_c", os.path.basename(outside)),
             None),
            ("Z:relative.txt", None, "a drive-relative path"),
            ("\\\\" + dos_folder[3:] + "unc.txt", None, "a network path"),
            ("\\rooted.txt", None, "it names no drive"),
            ("Q:\\undefined.txt", None, "the Wine prefix defines no drive Q:"),
        ]
        self.env["ZT_CRASHING_PATHS"] = "*".join(path for path, _, _ in cases)
        result = self.resolve(SITE + "paths.html", "--plugin", plugin, cwd=work, timeout=90)
        self.assertEqual(result.returncode, 2, result.stderr)
        for path, landed, words in cases:
            with self.subTest(path):
                given = path.replace("{folder}", dos_folder)
                refusal = "zelvo-host: refused the plug-in's path %s: %s" % (given, words)
                if landed:
                    # Where the host's own rules let it write, the file is exactly there.
                    if os.path.exists(landed):
                        with open(landed) as f:
                            self.assertEqual(f.read(), given)
                    self.assertNotIn("refused the plug-in's path " + given, result.stderr)
                else:
                    self.assertIn(refusal, result.stderr)
        self.assertTrue(os.path.exists(os.path.join(folder, "kept.txt")), result.stderr)
        self.assertFalse(os.path.exists(outside))
        self.assertEqual(os.listdir(work), [])
        self.assertFalse(os.path.exists(os.path.join(folder, "unc.txt")))

    def test_dll_a_folder_named_with_a_backslash_is_refused_in_one_line(self):
        # Windows reads a backslash as a separator: the DLL would name a/b instead.
        self.dll_only()
        os.makedirs(self.path("a"))
        for option in ("--plugin-dir", "--download"):
            with self.subTest(option):
                result = self.resolve(SITE + "public.html", option, self.path("a\\b"), timeout=90)
                self.assertEqual(result.returncode, 70, result.stderr)
                self.assertIn("a backslash cannot be part of a Windows path", self.host_lines(result)[-1])
                self.assertEqual(os.listdir(self.path("a")), [])
                # Refused before the job: nothing made, nothing fetched.
                self.assertFalse(os.path.exists(self.path("a\\b")))
                self.assertEqual(result.stdout, "")

    def test_dll_that_crashes_ends_the_host_with_one_line(self):
        self.dll_only()
        result = self.host("--plugin", self.misbehaving_plugin(), "resolve", SITE + "public.html", timeout=60)
        self.assertEqual(result.returncode, 70, result.stderr)
        self.assertEqual(result.stderr.splitlines()[-1], "zelvo-host: the plug-in died (exit status 70)")

    def test_dll_finds_the_hosts_cyrillic_file_names(self):
        self.dll_only()
        # A file of the page's name is already there: the DLL must see it, under Wine, as taken.
        os.makedirs(self.path("downloads"))
        mine = self.path("downloads/Отчёт за 2026 год.zip")
        with open(mine, "wb") as f:
            f.write(b"mine")
        result = self.resolve(SITE + "public.html", "--download", self.path("downloads"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(mine, "rb") as f:
            self.assertEqual(f.read(), b"mine")
        with open(self.path("downloads/Отчёт за 2026 год_1.zip"), "rb") as f:
            self.assertEqual(f.read(), file_bytes("public"))

    def test_dll_pictures_cross_the_pipe(self):
        self.dll_only()
        result = self.resolve(SITE + "captcha.html", "--captcha-answer", "3816")
        self.assertEqual(result.returncode, 0, result.stderr)
        # The BMP holds the picture's own pixels, not an empty block.
        with open(self.path("cache/zelvo-host/ZelvoDisk.bmp"), "rb") as f:
            pixels = f.read()[54:]
        self.assertGreater(len(set(pixels)), 8)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
