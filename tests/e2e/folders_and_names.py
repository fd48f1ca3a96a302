"""The user's folders, the names that pages give, and what reaches standard output and the
terminal: a finished download stays in the folder the user named, whatever the page or the
plug-in proposes, and nothing from the network is printed raw to a person."""
import json
import os
import shutil
import subprocess
import sys
import unittest
import urllib.parse
from pathlib import Path

from harness import CANNOT_MOUNT, HOST, SITE, ServiceCase, dll_mode, file_bytes, in_mount_namespace

# A folder with a memory card's naming rules, over a folder of the disk (FUSE): Debian's fusepy
# is a package of the system's own Python.
FAT_NAMES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "fat_names.py")
SYSTEM_PYTHON = "/usr/bin/python3"


class FoldersAndNames(ServiceCase):
    def saved(self, folder):
        return {name: Path(folder, name).read_bytes() for name in os.listdir(folder)}

    def test_a_folder_that_windows_1251_cannot_name_keeps_the_download(self):
        # The plug-in sees the folder with "?" for the letters its code page lacks; a folder of
        # that name, which anyone could make, must not receive the file.
        for name in ("Téléchargements", "Über"):
            with self.subTest(name):
                folder = self.path(name)
                decoy = self.path(name.replace("é", "??").replace("Ü", "?"))
                os.makedirs(decoy)
                result = self.resolve(SITE + "public.html", "--download", folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.saved(folder), {"Отчёт за 2026 год.zip": file_bytes("public")})
                self.assertEqual(os.listdir(decoy), [])

    def test_a_plugin_folder_the_plugin_cannot_name_is_refused_before_the_job(self):
        # Its files would land in another folder: one named with "?", or the path after a "|"
        # that the plug-in's picture requests put between the address and the path.
        os.makedirs(self.path("work"))
        for folder, why in (("Über", "Windows-1251"), ("pd|x", '"|"')):
            with self.subTest(folder):
                result = self.resolve(SITE + "captcha.html", "--captcha-answer", "3816", "--plugin-dir",
                                      self.path(folder), cwd=self.path("work"))
                self.assertEqual(result.returncode, 70, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn("the plug-in's folder %s cannot be used: " % self.path(folder), result.stderr)
                self.assertIn(why, result.stderr)
                self.assertEqual(os.listdir(self.path("work")), [])
                self.assertFalse(os.path.exists(self.path(folder)))

    def test_a_relative_download_folder_is_the_one_below_the_working_folder(self):
        # The success hook checks names in the folder it is given: a DLL must get a whole path.
        os.makedirs(self.path("work"))
        result = self.resolve(SITE + "public.html", "--download", "downloads", cwd=self.path("work"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("refused", result.stderr)
        self.assertEqual(self.saved(self.path("work/downloads")), {"Отчёт за 2026 год.zip": file_bytes("public")})

    def test_a_name_longer_than_the_file_system_takes_is_cut_and_the_file_kept(self):
        # 270 bytes in UTF-8, a legal name on Windows: the stem loses its end, on a letter's
        # boundary, and the extension stays; the second download's "_1" fits as well.
        downloads = self.path("downloads")
        for _ in range(2):
            result = self.resolve(SITE + "long-name.html", "--download", downloads)
            self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(self.saved(downloads))
        self.assertEqual(len(names), 2, names)
        for name in names:
            self.assertLessEqual(len(name.encode()), 255, name)
            self.assertTrue(name.startswith("Протокол заседания оченьочень"), name)
            self.assertEqual(self.saved(downloads)[name], file_bytes("long-name"))
        self.assertTrue(names[0].endswith("_1.zip") or names[1].endswith("_1.zip"), names)
        self.assertTrue(all(name.endswith(".zip") for name in names), names)

    def test_a_name_the_file_system_refuses_is_said_and_the_download_kept_as_download(self):
        # A memory card's file system: no hard links, no rename that refuses to replace, and a
        # name of more than 255 UTF-16 letters refused although its bytes are within the limit.
        if dll_mode():
            self.skipTest("the host's own naming: the native run holds it")
        card = os.environ.get("ZT_CARD")
        if not card:
            def skip(why):
                print("NOTICE: %s: %s; the case is skipped" % (self.id(), why), file=sys.stderr)
                self.skipTest(why)
            if not os.path.exists("/dev/fuse"):
                skip("no /dev/fuse")
            try:
                probe = subprocess.run([SYSTEM_PYTHON, "-c", "try: import fusepy\nexcept ImportError: import fuse"],
                                       capture_output=True, timeout=30)
            except OSError as error:
                probe = error
            if getattr(probe, "returncode", 1) != 0:
                skip("%s cannot import fusepy (python3-fusepy)" % SYSTEM_PYTHON)
            backing, card = self.path("backing"), self.path("card")
            os.makedirs(backing)
            os.makedirs(card)
            in_mount_namespace(self, [SYSTEM_PYTHON, FAT_NAMES, "--timeout", "60", backing, card, "--"],
                               ZT_CARD=card)
            return
        public = SITE + "public.html"
        for _ in range(2):
            result = self.resolve(public, "--download", card)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.saved(card), {"Отчёт за 2026 год.zip": file_bytes("public"),
                                            "Отчёт за 2026 год_1.zip": file_bytes("public")})
        # The same page naming its file with 300 Cyrillic letters, from a recording.
        har = self.path("public.har")
        result = self.resolve(public, "--record", har, "--download", self.path("elsewhere"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(har, encoding="utf-8") as f:
            text = f.read()
        long_name = "Ж" * 300 + ".zip"
        text = text.replace("Отчёт за 2026 год.zip", long_name)
        archive = json.loads(text)
        for entry in archive["log"]["entries"]:
            # The page's length as it was sent, in Windows-1251.
            content = entry["response"]["content"]
            for header in entry["response"]["headers"]:
                if header["name"].lower() == "content-length" and content.get("text") and "encoding" not in content:
                    header["value"] = str(len(content["text"].encode("cp1251")))
        with open(har, "w", encoding="utf-8") as f:
            json.dump(archive, f, ensure_ascii=False)
        result = subprocess.run([HOST, "--replay", har, "--download", card, "resolve", public], env=self.env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("zelvo-host: cannot name the download %s/%s: File name too long\n" % (card, long_name),
                      result.stderr)
        self.assertIn("zelvo-host: saved %s/download (%d bytes)" % (card, len(file_bytes("public"))), result.stderr)
        self.assertEqual(self.saved(card), {"Отчёт за 2026 год.zip": file_bytes("public"),
                                            "Отчёт за 2026 год_1.zip": file_bytes("public"),
                                            "download": file_bytes("public")})

    def test_passwords_as_a_browser_copies_them(self):
        # Percent-encoded, as a browser's address bar copies a link, the password arrives
        # decoded; one that cannot be read from the link is refused before any request.
        encoded = urllib.parse.quote("черепаха7")
        result = self.resolve("http://%s@%s" % (encoded, SITE[len("http://"):]) + "password.html")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("/f/password/file.bin#/Тайное письмо.rar|0|1", result.stdout)
        for link, words in (("http://че#ре@" + SITE[7:] + "password.html", "%23"),
                            ("http://a%40b@" + SITE[7:] + "password.html", 'cannot hold "@"'),
                            # The plug-in reads a password in an http link only.
                            ("https://черепаха7@" + SITE[7:] + "password.html",
                             "a password goes in an http link (http://PASSWORD@" + SITE[7:] + "password.html)"),
                            # A NUL would cut the link short in the plug-in, on another host; a line
                            # feed would add a field to the post.
                            ("http://127.0.0.1:8080%00@" + SITE[7:] + "password.html", "control character"),
                            ("http://ab%0Aextra%3Dx@" + SITE[7:] + "password.html", "control character")):
            with self.subTest(link):
                result = self.resolve(link)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)

    def test_control_bytes_in_a_page_never_reach_the_terminal_raw(self):
        # The page's name holds ESC ] 0;title BEL ESC [2J: the plug-in makes them "_", and whatever
        # the answer holds reaches a program as the plug-in gave it and a person with nothing raw.
        # (A Location with control bytes: network.py.)
        link = SITE + "escape-name.html"
        answer = "/f/escape-name/file.bin#/Файл_]0;title__[2J.bin|0|1"
        result = self.resolve(link)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(answer, result.stdout)
        self.assertNotRegex(result.stderr, "[\x00-\x08\x0b-\x1f\x7f]")
        code, shown, _, _ = self.on_terminal("resolve", link, answers=[], outputs_on_terminal=True)
        self.assertEqual(code, 0, shown)
        self.assertNotIn("\x1b", shown)
        self.assertNotIn("\x07", shown)
        self.assertIn(answer, shown)

    def test_standard_output_closed_or_gone(self):
        link = SITE + "public.html"
        # Closed: the answer would go into whatever the host opened first, a socket perhaps.
        result = subprocess.run(self.command("resolve", link), env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60,
                                start_new_session=True, preexec_fn=lambda: os.close(1))
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertIn("standard output is closed", result.stderr)
        # A reader that went away: the same honest failure with the native library and the DLL,
        # and not a death by SIGPIPE.
        read, write = os.pipe()
        os.close(read)
        result = subprocess.run(self.command("resolve", link), env=self.env, stdout=write, stderr=subprocess.PIPE,
                                text=True, timeout=60, start_new_session=True)
        os.close(write)
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("cannot write the answers to standard output", result.stderr)

    def test_the_failed_download_hook_reads_a_bounded_regular_file(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for path, why in (("/dev/zero", "a device, not a regular file"), (fifo, "a FIFO, not a regular file"),
                          (self.folder.name, "a folder, not a regular file"),
                          (self.path("none"), "No such file or directory")):
            with self.subTest(path):
                result = self.host("--debug", "on-error", "Downloaded html", path, timeout=20)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertIn("cannot read %s: %s" % (path, why), result.stderr)
        big = self.path("big")
        with open(big, "wb") as f:
            f.truncate(2 << 20)
        result = self.host("--debug", "on-error", "Downloaded html", big)
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertIn("larger than 1 MiB", result.stderr)

    def test_a_refused_link_is_shown_as_it_was_given(self):
        # A blank or a carriage return pasted with the link must show in the refusal.
        for link, shown in ((" " + SITE + "public.html", '" http://'), (SITE + "public.html\r", '.html\\x0d"')):
            with self.subTest(link):
                result = self.resolve(link)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertIn(shown, result.stderr)
                self.assertNotIn("\r", result.stderr)

    def test_an_empty_download_folder_is_a_usage_error(self):
        result = self.resolve(SITE + "public.html", "--download", "")
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertIn("--download: must name a folder", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_the_plugins_files_stay_in_its_folder(self):
        # A plug-in writes its own files in its folder, and nowhere else: not beside it, not through
        # a link planted in it, not in the download folder among the user's files.
        folder = self.path("cache/zelvo-host")
        os.makedirs(folder)
        os.makedirs(self.path("elsewhere"))
        os.symlink(self.path("elsewhere"), os.path.join(folder, "link"))
        downloads, as_it_was = self.a_folder_of_the_users()
        plugin = self.misbehaving_plugin()
        wine = (lambda path: "Z:" + path.replace("/", "\\")) if dll_mode() else (lambda path: path)
        kept = "{folder}kept.txt"
        # The last asks for a local file, a request that is refused, to be stored over the user's.
        refused = ["{folder}../beside.txt", wine(self.path("elsewhere/absolute.txt")), "{folder}link/through.txt",
                   wine(os.path.join(downloads, "mine.txt")), "get:" + wine(os.path.join(downloads, "mine.txt")), ""]
        if not dll_mode():
            # The default Wine prefix lies in the plug-in's folder, and is not the plug-in's to write.
            self.env["ZELVO_WINEPREFIX"] = os.path.join(folder, "wine32")
            os.makedirs(self.env["ZELVO_WINEPREFIX"])
            refused.append("{folder}wine32/system.reg")
        self.env["ZT_CRASHING_PATHS"] = "*".join([kept] + refused)
        result = self.resolve(SITE + "paths.html", "--plugin", plugin, "--download", downloads, timeout=90)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertTrue(os.path.exists(os.path.join(folder, "kept.txt")), result.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["kept.txt", "link"] + ([] if dll_mode() else ["wine32"]))
        self.assertFalse(os.path.exists(os.path.join(folder, "wine32", "system.reg")))
        self.assertEqual(os.listdir(self.path("elsewhere")), [])
        self.assertFalse(os.path.exists(self.path("cache/beside.txt")))
        as_it_was()
        self.assertEqual(result.stderr.count("zelvo-host: refused to write "), len(refused), result.stderr)
        self.assertIn("zelvo-host: refused to write an empty path: ", result.stderr)

    def test_the_folders_follow_the_xdg_rules_and_never_the_working_folder(self):
        # A relative XDG value is ignored; without a usable HOME the password database's home
        # folder stands in, and where there is none the run says so, rather than write its files,
        # or a Wine prefix, in the working folder.
        work = self.path("work")
        home = self.path("home")
        os.makedirs(work)
        os.makedirs(home)
        base = {name: value for name, value in self.env.items()
                if name not in ("HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME")}
        programs = self.path("programs")
        os.makedirs(programs)
        host = shutil.copy(HOST, programs)
        # The folders are the host's own: the native library serves both builds' runs.
        plugin = ["--plugin", shutil.copy(os.environ["ZT_NATIVE_PLUGIN"], programs)]

        def nobody():  # whose home in the password database is no folder
            os.setgid(65534)
            os.setuid(65534)

        os.chmod(self.folder.name, 0o755)
        os.chmod(work, 0o777)
        cases = [
            # (label, environment, run as nobody, the folder the plug-in's files go to, or the line)
            ("relative XDG values", dict(HOME=home, XDG_CACHE_HOME="cache", XDG_CONFIG_HOME="config"), False,
             os.path.join(home, ".cache/zelvo-host")),
            ("no HOME, no home", {}, True, "no folder for the plug-in's files"),
            ("an empty HOME", dict(HOME=""), True, "no folder for the plug-in's files"),
            ("a relative HOME", dict(HOME="home"), True, "no folder for the plug-in's files"),
        ]
        if os.geteuid() != 0:
            cases = cases[:1]
        for label, env, as_nobody, outcome in cases:
            with self.subTest(label):
                result = subprocess.run([host, "--service-at", self.address] + plugin + ["info"], cwd=work,
                                        env=dict(base, **env), capture_output=True, text=True, timeout=120,
                                        preexec_fn=nobody if as_nobody else None)
                if outcome.startswith("/"):
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(os.path.isdir(outcome), result.stderr)
                else:
                    self.assertEqual(result.returncode, 70, result.stderr)
                    self.assertEqual(result.stderr, "zelvo-host: %s: HOME is not a folder here, nor is the home "
                                     "folder of the password database (set HOME, or give --plugin-dir)\n" % outcome)
                self.assertEqual(os.listdir(work), [])

    def test_a_plugin_file_that_is_no_library_is_refused_without_waiting(self):
        # A FIFO would block the loader for good.
        fifo = self.path("plugin.so")
        os.mkfifo(fifo)
        result = self.host("--plugin", fifo, "info", timeout=20)
        self.assertEqual(result.returncode, 70, result.stderr)
        self.assertIn("cannot load the plug-in %s: not a regular file" % fifo, result.stderr)

    def test_the_success_hook_alone_says_why_it_proposes_nothing(self):
        with open(self.path("finished.zip"), "wb") as f:
            f.write(b"PK")
        result = self.host("on-success", self.path("finished.zip"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("no name proposed: the hook proposes the name of the page that a job of this run read",
                      result.stderr)

    def test_a_page_without_an_answer_says_what_that_means(self):
        result = self.resolve(SITE + "local-file.html")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("zelvo-host: no answer: the page was not a file page", result.stderr)

    def test_a_plugin_named_without_a_folder_is_the_file_in_the_working_folder(self):
        # Named as a system library, so that a search of the library path would find another file.
        work = self.path("work")
        os.makedirs(work)
        shutil.copy(os.environ["ZT_NATIVE_PLUGIN"], os.path.join(work, "libm.so.6"))
        result = self.host("--plugin", "libm.so.6", "info", cwd=work)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("author: Trumo", result.stdout)

    def test_a_plugin_folder_that_cannot_be_used_fails_before_the_job(self):
        with open(self.path("a-file"), "w") as f:
            f.write("in the way")
        result = self.resolve(SITE + "captcha.html", "--plugin-dir", self.path("a-file"))
        self.assertEqual(result.returncode, 70, result.stderr)
        self.assertEqual(result.stderr, "zelvo-host: the plug-in's folder %s cannot be used: not a folder\n"
                         % self.path("a-file"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
