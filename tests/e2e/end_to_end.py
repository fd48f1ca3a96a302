"""End to end: zelvo-host resolving the emulator's scenarios, and what it does with their files,
the user's folders and the terminal."""
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

from harness import (HOST, LEGACY_HOST, PLUGIN, SERVICE, SERVICE_HOST, SITE, WINE32, ServiceCase, dll_mode,
                     file_bytes, offered_files, site)


class EndToEnd(ServiceCase):
    def test_downloads(self):
        # Each scenario whose page offers its file, as the emulator lists it: its link with the
        # password in it, the captcha's text, the mirror and the file's name; the public one by
        # the legacy name too, which the plug-in rewrites.
        # A name longer than a file name here is cut to fit, and one with control bytes is made
        # plain (folders_and_names.py).
        cases = [case for case in offered_files()
                 if len(case["file"].encode()) <= 255 and case["file"].isprintable()]
        for field in ("password", "captcha", "mirror"):
            self.assertTrue(any(field in case for case in cases), "no scenario with a " + field)
        for case in cases:
            if "password" in case:
                case["link"] = case["link"].replace("http://", "http://%s@" % case["password"], 1)
        public = next(case for case in cases if case["name"] == "public")
        cases.append(dict(public, link=site("http://{LEGACY}/disk/public.html")))
        for case in cases:
            with self.subTest(case["link"]):
                downloads = self.path("downloads-" + str(len(os.listdir(self.folder.name))))
                answer = ["--captcha-answer", case["captcha"]] if "captcha" in case else []
                # An emulator of its own, so that a rotating scenario names mirror a first.
                result = self.resolve(case["link"], *answer, "--download", downloads,
                                      service_at=self.another_service())
                mirror, name = case.get("mirror", "a"), case["file"]
                self.assertDownloaded(result, case["name"], mirror, name, downloads)
                self.assertTrue(result.stderr.startswith("Плагин ZelvoDiskTrumo. Версия 1.0 QRT. Автор: Trumo.\n"))
                self.assertIn(site("zelvo-host: direct link http://%s-{site}/f/%s/file.bin, file name %s")
                              % (mirror, case["name"], name), result.stderr)
                # Standard error is no terminal: no progress line.
                self.assertNotIn("\r", result.stderr)
                self.assertEqual(os.listdir(downloads), [name])
                # Only a link that was not the canonical one is reported as changed.
                self.assertEqual("the job's link is now" in result.stderr, LEGACY_HOST.lower() in case["link"].lower())
                # A page without a captcha may be loaded again for another mirror, and the log says so.
                self.assertEqual("Режим эмуляции Балмор.Бара." in result.stderr, "captcha" not in case)
                if "captcha" in case:
                    # The picture was fetched into the plug-in's folder and made a BMP by the host.
                    self.assertGreater(os.path.getsize(self.path("cache/zelvo-host/ZelvoDisk.bmp")), 1000)

    def test_captcha_typed_on_the_terminal(self):
        # Standard output and error go to files: the picture and the question still reach the
        # user, on the terminal; an empty line asks again.
        code, terminal, out, err = self.on_terminal("--download", self.path("downloads"), "resolve",
                                                    SITE + "utf8-captcha.html", answers=[b"\n", b"7150\n"],
                                                    columns=40)
        self.assertEqual(code, 0, err)
        # In a window of 40 columns the picture is scaled down to fit, not wrapped.
        widths = [line.count("\u2580") for line in terminal.splitlines() if "\u2580" in line]
        self.assertTrue(widths and max(widths) < 40, widths)
        self.assertEqual(terminal.count("Введите текст с изображения:"), 2, terminal)
        self.assertIn("\x1b[38;2;", terminal)  # the picture, drawn in colour
        self.assertNotIn("Введите текст с изображения:", err)
        self.assertEqual(out, site("http://a-{site}/f/utf8-captcha/file.bin#/Карта города.pdf|0|1\n"))
        with open(self.path("downloads/Карта города.pdf"), "rb") as f:
            self.assertEqual(f.read(), file_bytes("utf8-captcha"))

    def test_a_captcha_prompt_ends_without_waiting(self):
        # Without any terminal the host does not ask at all (Ctrl-D: captcha_pictures.py). The
        # plug-in then posts the empty answer and says the code was wrong, as it must.
        result = self.resolve(SITE + "captcha.html", timeout=30)
        self.assertFailure(result, "%Ошибка в вводе кода безопасности.")
        self.assertIn("there is no terminal to ask on", result.stderr)
        self.assertIn("zelvo-host: the captcha answer was wrong (or none was given)", result.stderr)

    def test_an_avoided_mirror_is_left_for_the_next(self):
        self.options(NoDiscard_a="0")
        result = self.resolve(SITE + "public.html", "--download", self.path("downloads"))
        self.assertDownloaded(result, "public", "b", "Отчёт за 2026 год.zip")
        self.assertIn(site("Отбрасываю ссылку: http://{site}/disk/start/a-{site}/public/file.bin"),
                      result.stderr)

    def test_a_mirror_that_cannot_be_avoided_is_used_after_three_attempts(self):
        self.options(NoDiscard_c="0")
        result = self.resolve(SITE + "mirror-c.html", "--download", self.path("downloads"))
        self.assertDownloaded(result, "mirror-c", "c", "Дистрибутив.iso")
        self.assertEqual(result.stderr.count("Отбрасываю ссылку:"), 2)
        self.assertIn("Обойти выбранные подсети не удалось.", result.stderr)

    def test_debug_mode_keeps_page_copies(self):
        result = self.resolve(SITE + "public.html", "--debug")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Имя файла: Отчёт за 2026 год.zip", result.stderr)
        with open(self.path("cache/zelvo-host/ZelvoDisk1.html"), "rb") as f:
            self.assertIn("Отчёт за 2026 год.zip".encode("cp1251"), f.read())
        self.assertIn("zelvo-host: debug mode: the plug-in's copies of the pages it read (ZelvoDisk*.html) are in "
                      + self.path("cache/zelvo-host/"), result.stderr)

    # --- answers that end the job ---

    def test_failure_answers(self):
        cases = [
            ("deleted", "%deleted%"),
            ("blocked", "%deleted%"),
            ("missing", "%notfound%"),
            ("internal-error", "%Внутренняя ошибка сервиса."),
            ("gateway-error", "%504 Gateway Time-out (шлюз не отвечает)."),
            ("password", "%Для скачивания файла требуется ввести ссылку содержащую пароль."),
        ]
        for scenario, answer in cases:
            with self.subTest(scenario):
                result = self.resolve(SITE + scenario + ".html")
                self.assertFailure(result, answer)
                # An English line says what the answer means.
                self.assertRegex(result.stderr.splitlines()[-1], r"^zelvo-host: [a-z]")
        self.assertIn("the service says the file was deleted or blocked", self.resolve(SITE + "deleted.html").stderr)
        self.assertIn("HTTP 404", self.resolve(SITE + "missing.html").stderr)

    def test_wrong_answers_to_challenges(self):
        cases = [
            (site("http://wrong@{site}/disk/password.html"), [], "%Ошибка в пароле."),
            (SITE + "captcha.html", ["--captcha-answer", "1111"], "%Ошибка в вводе кода безопасности."),
            (site("http://ключ42@{site}/disk/captcha-password.html"), ["--captcha-answer", "1111"],
             "%Ошибка в пароле или в вводе кода безопасности."),
            (site("http://wrong@{site}/disk/captcha-password.html"), ["--captcha-answer", "5027"],
             "%Ошибка в пароле или в вводе кода безопасности."),
        ]
        for link, arguments, answer in cases:
            with self.subTest(link=link, arguments=arguments):
                self.assertFailure(self.resolve(link, *arguments), answer)

    # --- the options form and the hooks ---

    def test_options_form_stores_the_checklist(self):
        result = self.host("options", stdin="1 3\n\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(site("1. [x] не отбрасывать http://*a-{site}."), result.stderr)
        with open(self.path("config/zelvo-host/options.ini")) as f:
            stored = f.read()
        self.assertIn("NoDiscard_a=0\nNoDiscard_b=1\nNoDiscard_c=0\n", stored)
        # Cancelling stores nothing and says so.
        result = self.host("options", stdin="2\nq\n")
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn("Данные не сохранены.", result.stdout)
        with open(self.path("config/zelvo-host/options.ini")) as f:
            self.assertEqual(f.read(), stored)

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
        with open(self.path("a-file"), "w") as f:
            f.write("in the way")
        store = self.path("a-file/options.ini")
        result = self.host("--options-file", store, "options", stdin="\n")
        self.assertEqual(result.returncode, 4, result.stderr)
        failures = [line for line in result.stderr.splitlines() if "not saved" in line]
        self.assertEqual(len(failures), 1, result.stderr)
        self.assertIn(store, failures[0])

    def test_error_hook_in_debug_mode(self):
        with open(self.path("page.html"), "w") as f:
            f.write("<h1>416 Requested Range Not Satisfiable</h1>")
        result = self.host("--debug", "on-error", "Downloaded html", self.path("page.html"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("СКОРЕЕ ВСЕГО ФАЙЛ УЖЕ ПОЛНОСТЬЮ СКАЧАН.", result.stderr)

    # --- the network failing under the plug-in ---

    def test_connection_refused(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        result = self.resolve(SITE + "public.html", service_at="127.0.0.1:%d" % port)
        self.assertNetworkFailure(result, "Couldn't connect to server")

    def test_timed_out(self):
        held = []
        address = self.serve_raw(held.append)  # accepted, never answered
        self.addCleanup(lambda: [c.close() for c in held])
        result = self.resolve(SITE + "public.html", "--timeout", "1", service_at=address)
        self.assertNetworkFailure(result, "Timeout was reached")

    def test_truncated_body(self):
        def respond(connection):
            connection.recv(4096)
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<html>cut short")
            connection.close()

        result = self.resolve(SITE + "public.html", service_at=self.serve_raw(respond))
        self.assertNetworkFailure(result, "Transferred a partial file")

    def test_connection_reset(self):
        def respond(connection):
            connection.recv(4096)
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            connection.close()  # with linger 0: a reset

        result = self.resolve(SITE + "public.html", service_at=self.serve_raw(respond))
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn(site("zelvo-host: GET http://{site}/disk/public.html: "), result.stderr)

    def test_error_statuses_and_oversized_replies(self):
        def respond_with(head):
            def respond(connection):
                connection.recv(4096)
                connection.sendall(head)
                connection.close()
            return respond

        cases = [
            # An error status is reported with its code; the body still goes to the plug-in.
            (b"HTTP/1.1 414 URI Too Long\r\nContent-Length: 5\r\n\r\nlong!", 2, "HTTP 414"),
            # A page dropped for its size never reached the plug-in: the request failed.
            (b"HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n", 3, "the reply is larger than 256 MiB; dropped"),
        ]
        for head, code, words in cases:
            with self.subTest(words):
                result = self.resolve(SITE + "public.html", service_at=self.serve_raw(respond_with(head)))
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(site("zelvo-host: GET http://{site}/disk/public.html: ") + words, result.stderr)
                self.assertEqual("zelvo-host: no answer" in result.stderr, code == 2, result.stderr)

    # --- downloads that lose nothing ---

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

    def test_a_stalled_download_times_out_and_a_slow_one_completes(self):
        cases = [
            ("stalled", ["--file-stall", "8192"], 4, "Timeout was reached"),
            ("slow", ["--file-pace", "150"], 0, "saved"),  # 16 pieces: over 2 s, longer than the timeout
        ]
        for label, service_options, code, words in cases:
            with self.subTest(label):
                address = self.another_service(*service_options)
                folder = self.path("downloads-" + label)
                result = self.resolve(SITE + "public.html", "--timeout", "1", "--download", folder,
                                      service_at=address)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(len(os.listdir(folder)), 1 if code == 0 else 0)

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

    def test_command_line_errors_name_what_is_wrong_and_send_nothing(self):
        requests = []
        address = self.serve_raw(requests.append)
        cases = [
            (["frobnicate"], "frobnicate"),
            (["--frobnicate", "info"], "--frobnicate"),
            (["resolve"], "LINK"),
            (["resolve", SITE + "public.html", "extra"], "extra"),
            (["on-error", "Downloaded html"], "FILE"),
            (["--download"], "--download"),
            (["--timeout", "0", "info"], "--timeout"),
            (["--timeout", "-5", "info"], "--timeout"),
            (["--timeout", "soon", "info"], "--timeout"),
            (["--service-at", "127.0.0.1", "info"], "--service-at"),
            (["--service-at", "127.0.0.1:0", "info"], "--service-at"),
            (["--service-at", "127.0.0.1:65536", "info"], "--service-at"),
            (["resolve", "ftp://%s/disk/public.html" % SERVICE_HOST], "LINK"),
            (["resolve", "file:///etc/hostname"], "LINK"),
            (["resolve", "http://elsewhere.invalid/disk/public.html"], "LINK"),
            ([], "command"),
        ]
        for arguments, words in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([HOST] + arguments, env=self.env, capture_output=True, text=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(result.stdout, "")
        # A bad link never reaches the network, even with a service to go to.
        result = self.host("resolve", "http://elsewhere.invalid/disk/public.html", service_at=address)
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertEqual(requests, [])

    def test_help_and_version(self):
        for flag in ("--help", "-h"):
            result = subprocess.run([HOST, flag], capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, 0)
            for words in ("resolve", "--download", "--timeout", "Exit codes", "\n  64 ", "\n  70 ",
                          "http://PASSWORD@", "standard input", "Downloaded html", "1024"):
                self.assertIn(words, result.stdout)
        result = self.host("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("zelvo-host 1.0", result.stdout)
        self.assertIn("Trumo|1.0 QRT", result.stdout)

    # --- requests stay on the web ---

    def test_local_files_are_never_read(self):
        # A stale picture in the plug-in's folder is gone first, so it is not shown as the new one.
        os.makedirs(self.path("cache/zelvo-host"))
        with open(self.path("cache/zelvo-host/ZelvoDisk.gif"), "wb") as f:
            f.write(b"GIF89a stale")
        result = self.resolve(SITE + "local-picture.html", "--captcha-answer", "4242")
        self.assertFailure(result, "%Ошибка в вводе кода безопасности.")
        self.assertIn("zelvo-host: refused GET file:///etc/hostname", result.stderr)
        self.assertFalse(os.path.exists(self.path("cache/zelvo-host/ZelvoDisk.gif")))
        self.assertNotIn("captcha answered", result.stderr)  # there was no picture to ask about

        # The plug-in never hands over a direct link that is not on the web.
        result = self.resolve(SITE + "local-file.html", "--download", self.path("downloads"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertIn("zelvo-host: no answer: ", result.stderr)
        self.assertEqual(os.listdir(self.path("downloads")), [])

    def test_with_service_at_no_request_leaves_for_another_host(self):
        result = self.resolve(SITE + "elsewhere.html", "--download", self.path("downloads"))
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("refused GET http://elsewhere.invalid/file.bin: with --service-at", result.stderr)
        self.assertNotIn("resolve host", result.stderr)

    # --- posts carry exactly what the plug-in sent ---

    def test_form_answers_arrive_exactly_as_typed(self):
        cases = [
            ("3816", 0),
            ("x=3816", 1),
            ("3816&rep=3816", 1),
            ("3816&x=1", 1),
            ("38+16", 1),
            ("38%16", 1),
            (" 3816", 0),  # blanks around an answer are dropped
            ("3816 ", 0),
        ]
        for answer, code in cases:
            with self.subTest(answer=answer):
                result = self.resolve(SITE + "captcha.html", "--captcha-answer", answer)
                self.assertEqual(result.returncode, code, result.stderr)

    # --- zelvo-service ---

    def test_service_ports(self):
        for port in ("70000", "-1", "x"):
            with self.subTest(port=port):
                result = subprocess.run([SERVICE, "--port", port], capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertNotIn("listening", result.stdout)
        # The port the emulator of this test holds is taken.
        result = subprocess.run([SERVICE, "--port", self.address.split(":")[1]], capture_output=True, text=True,
                                timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertNotIn("listening", result.stdout)
        self.assertIn("Address already in use", result.stderr)
        result = subprocess.run([SERVICE, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        for words in ("--port", "--mirrors", "--pages", "--quiet", "--list", "--file-pace", "--file-stall",
                      "password=TEXT", "captcha=TEXT"):
            self.assertIn(words, result.stdout)

    # --- the shipped DLL under 32-bit Wine ---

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
        helper = os.path.join(os.path.dirname(PLUGIN), "zelvo-dll-helper.exe")
        env = dict(os.environ, LC_ALL="C", WINEDEBUG="-all", WINEPREFIX=os.environ["ZELVO_WINEPREFIX"])
        result = subprocess.run([WINE32, helper, PLUGIN], env=env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn(b"refuse", result.stdout)
        self.assertIn(b"not 1251", result.stdout)

    def test_dll_that_crashes_ends_the_host_with_one_line(self):
        self.dll_only()
        result = self.host("--plugin", self.misbehaving_plugin(), "resolve", SITE + "public.html", timeout=60)
        self.assertEqual(result.returncode, 70, result.stderr)
        self.assertEqual(result.stderr.splitlines()[-1], "zelvo-host: the plug-in died (exit status 70)")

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
