"""End to end: zelvo-service on a free loopback port, zelvo-host resolving its scenarios.

Every test starts its own service, so that the mirror rotation starts afresh, and gives the host
fresh configuration and cache folders. Nothing leaves loopback: the host sends every request for
the service's hosts to the emulator.

With ZT_PLUGIN set to the shipped 32-bit DLL, the host runs that DLL under 32-bit Wine instead of
the native library. Where 32-bit programs cannot run, those tests are skipped, unless
ZT_REQUIRE_32BIT=1 makes that a failure.
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

HOST = os.environ["ZT_HOST"]
SERVICE = os.environ["ZT_SERVICE"]
PLUGIN = os.environ.get("ZT_PLUGIN", "")
WINE32 = "/usr/lib/wine/wine"
# The host names this build was configured with.
SERVICE_HOST = os.environ.get("ZT_SERVICE_HOST", "zelvodisk.example")
LEGACY_HOST = os.environ.get("ZT_LEGACY_HOST", "zdisk.example")
SITE = "http://%s/disk/" % SERVICE_HOST


def site(text):
    """The text with {site} and {legacy} ({LEGACY} in capitals) as this build names them."""
    return text.replace("{site}", SERVICE_HOST).replace("{legacy}", LEGACY_HOST).replace(
        "{LEGACY}", LEGACY_HOST.upper())


def runs_32bit():
    try:
        return subprocess.run([WINE32, "--version"], capture_output=True, timeout=30).returncode == 0
    except OSError:
        return False


def dll_mode():
    return PLUGIN.endswith(".dll")


def file_bytes(scenario):
    line = ("ZelvoDisk test file: %s\n" % scenario).encode()
    data = b""
    while len(data) < 64 * 1024:
        data += line
    return data


class EndToEnd(unittest.TestCase):
    def setUp(self):
        if dll_mode() and not (os.path.exists(PLUGIN) and runs_32bit()):
            why = "the 32-bit DLL cannot run here (%s)" % PLUGIN
            if os.environ.get("ZT_REQUIRE_32BIT") == "1":
                self.fail(why + ", and ZT_REQUIRE_32BIT=1")
            self.skipTest(why)
        self.folder = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.path("config"), XDG_CACHE_HOME=self.path("cache"))
        self.service = subprocess.Popen([SERVICE, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
        first = self.service.stdout.readline()
        self.assertTrue(first.startswith("listening on 127.0.0.1:"), first)
        self.address = first.split()[-1]

    def tearDown(self):
        self.service.terminate()
        self.service.wait(timeout=10)
        self.service.stdout.close()
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def host(self, *arguments, service_at=None, stdin=None, timeout=60):
        plugin = ["--plugin", PLUGIN] if PLUGIN else []
        command = [HOST, "--service-at", service_at or self.address] + plugin + list(arguments)
        return subprocess.run(command, env=self.env, input=stdin, capture_output=True, text=True, timeout=timeout)

    def options(self, **values):
        os.makedirs(self.path("config/zelvo-host"), exist_ok=True)
        with open(self.path("config/zelvo-host/options.ini"), "w") as f:
            f.write("[ZelvoDiskTrumo]\n")
            for name, value in values.items():
                f.write("%s=%s\n" % (name, value))

    def resolve(self, link, *arguments, **kwargs):
        return self.host(*arguments, "resolve", link, **kwargs)

    def assertDownloaded(self, result, scenario, mirror, name):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, site("http://%s-{site}/f/%s/file.bin#/%s|0|1\n") % (mirror, scenario, name))
        self.assertIn(site("Скачиваю с подсети %s-{site}") % mirror, result.stderr)
        with open(self.path("downloads/" + name), "rb") as f:
            self.assertEqual(f.read(), file_bytes(scenario))

    def assertFailure(self, result, answer, code=1):
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertEqual(result.stdout, answer + "\n" if answer else "")

    # --- files that can be downloaded ---

    def test_public(self):
        result = self.resolve(SITE + "public.html", "--download", self.path("downloads"))
        self.assertDownloaded(result, "public", "a", "Отчёт за 2026 год.zip")
        self.assertTrue(result.stderr.startswith("Плагин ZelvoDiskTrumo. Версия 1.0 QRT. Автор: Trumo.\n"))
        self.assertIn("Режим эмуляции Балмор.Бара.", result.stderr)

    def test_legacy_host_link(self):
        result = self.resolve(site("http://{LEGACY}/disk/public.html"), "--download", self.path("downloads"))
        self.assertDownloaded(result, "public", "a", "Отчёт за 2026 год.zip")
        self.assertIn(site("the job's link is now http://{site}/disk/public.html"), result.stderr)

    def test_utf8_page(self):
        result = self.resolve(SITE + "utf8.html", "--download", self.path("downloads"))
        self.assertDownloaded(result, "utf8", "a", "Летние фотографии & видео.zip")

    def test_password(self):
        result = self.resolve(site("http://черепаха7@{site}/disk/password.html"), "--download",
                              self.path("downloads"))
        self.assertDownloaded(result, "password", "a", "Тайное письмо.rar")

    def test_captcha(self):
        result = self.resolve(SITE + "captcha.html", "--captcha-answer", "3816", "--download", self.path("downloads"))
        self.assertDownloaded(result, "captcha", "a", "Большой архив.iso")
        # The picture was fetched into the plug-in's folder and turned into a BMP by the host.
        self.assertTrue(os.path.getsize(self.path("cache/zelvo-host/ZelvoDisk.bmp")) > 1000)

    def test_captcha_typed_on_standard_input(self):
        result = self.resolve(SITE + "utf8-captcha.html", "--download", self.path("downloads"), stdin="7150\n")
        self.assertDownloaded(result, "utf8-captcha", "a", "Карта города.pdf")
        self.assertIn("Введите текст с изображения:", result.stderr)

    def test_captcha_and_password(self):
        result = self.resolve(site("http://ключ42@{site}/disk/captcha-password.html"), "--captcha-answer",
                              "5027", "--download", self.path("downloads"))
        self.assertDownloaded(result, "captcha-password", "a", "Семейные фото.7z")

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
                self.assertFailure(self.resolve(SITE + scenario + ".html"), answer)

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
        self.assertIn("Данные не сохранены.", result.stderr)
        with open(self.path("config/zelvo-host/options.ini")) as f:
            self.assertEqual(f.read(), stored)

    def test_error_hook_in_debug_mode(self):
        with open(self.path("page.html"), "w") as f:
            f.write("<h1>416 Requested Range Not Satisfiable</h1>")
        result = self.host("--debug", "on-error", "Downloaded html", self.path("page.html"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("СКОРЕЕ ВСЕГО ФАЙЛ УЖЕ ПОЛНОСТЬЮ СКАЧАН.", result.stderr)

    # --- the network failing under the plug-in ---

    def assertNetworkFailure(self, result, words):
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertIn(site("zelvo-host: the job failed on the network: GET http://{site}/disk/public.html"),
                      result.stderr)
        self.assertIn(words, result.stderr)

    def test_connection_refused(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        result = self.resolve(SITE + "public.html", service_at="127.0.0.1:%d" % port)
        self.assertNetworkFailure(result, "Couldn't connect to server")

    def serve_raw(self, respond):
        """A listener of our own that answers every connection with respond(connection)."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        self.addCleanup(listener.close)

        def run():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                respond(connection)

        threading.Thread(target=run, daemon=True).start()
        return "127.0.0.1:%d" % listener.getsockname()[1]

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
        self.assertIn("zelvo-host: the job failed on the network:", result.stderr)

    # --- the shipped DLL under 32-bit Wine ---

    def dll_only(self):
        if not dll_mode():
            self.skipTest("only for the 32-bit DLL")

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
        crashing = os.environ["ZT_CRASHING_PLUGIN"]
        self.env["ZELVO_DLL_HELPER"] = os.path.join(os.path.dirname(PLUGIN), "zelvo-dll-helper.exe")
        result = self.host("--plugin", crashing, "resolve", SITE + "public.html", timeout=60)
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
