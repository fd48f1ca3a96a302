"""zelvo-host resolving the emulator's scenarios: each one's file, by any link a user may give; the
mirrors the options rule out; the answers that end a job, in the plug-in's words and the host's;
the debug copies and the failed-download hook; and the command line itself."""
import os
import subprocess
import sys
import unittest

from harness import HOST, LEGACY_HOST, SERVICE_HOST, SITE, ServiceCase, offered_files, site


class Resolving(ServiceCase):
    # --- each scenario's file, and the mirrors the options rule out ---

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

    # --- debug mode, and the failed-download hook ---

    def test_debug_mode_keeps_page_copies(self):
        result = self.resolve(SITE + "public.html", "--debug")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Имя файла: Отчёт за 2026 год.zip", result.stderr)
        with open(self.path("cache/zelvo-host/ZelvoDisk1.html"), "rb") as f:
            self.assertIn("Отчёт за 2026 год.zip".encode("cp1251"), f.read())
        self.assertIn("zelvo-host: debug mode: the plug-in's copies of the pages it read (ZelvoDisk*.html) are in "
                      + self.path("cache/zelvo-host/"), result.stderr)

    def test_error_hook_in_debug_mode(self):
        with open(self.path("page.html"), "w") as f:
            f.write("<h1>416 Requested Range Not Satisfiable</h1>")
        result = self.host("--debug", "on-error", "Downloaded html", self.path("page.html"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("СКОРЕЕ ВСЕГО ФАЙЛ УЖЕ ПОЛНОСТЬЮ СКАЧАН.", result.stderr)

    # --- the command line ---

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
            # What the parser would misread: the empty value would take the command as the answer,
            # and a flag's value would count as the flag.
            (["--captcha-answer=", "resolve", SITE + "captcha.html"], '--captcha-answer=: no value after "="'),
            (["--debug=abc", "info"], "--debug takes no value"),
            (["--debug=2", "info"], "--debug takes no value"),
            (["resolve", "http://a@b@%s/disk/password.html" % SERVICE_HOST], 'a password cannot hold "@"'),
            (["on-success", self.path("missing.bin")], "on-success: %s is no finished download" % self.path("missing.bin")),
            (["--replay", self.path("x.har"), "--service-at", "127.0.0.1:1", "resolve", SITE + "public.html"],
             "--replay answers from its archive alone: --service-at"),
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
            # Each option's line names its value, and nothing runs into it.
            self.assertNotIn("Excludes", result.stdout)
        result = self.host("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("zelvo-host 1.0", result.stdout)
        self.assertIn("Trumo|1.0 QRT", result.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
