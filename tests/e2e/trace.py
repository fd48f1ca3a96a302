"""zelvo-host --trace: every export the host calls and every callback and service the plug-in calls,
one line each and in order, with arguments, replies and times; the same with both builds."""
import os
import re
import subprocess
import unittest

from harness import HOST, PLUGIN, SERVICE_HOST, SITE, ServiceCase, dll_mode, site

# The captcha run, as the trace shows it once its times, the captcha key and the reply's date
# are taken out (each replaced by text of the same length, so the cuts stay where they were).
# {folder} is the plug-in's folder as the plug-in names it and the trace quotes it, {picture} the
# picture request as the trace shows it.
CAPTCHA_TRACE = r'''PlgInit(HostGetPage, HostPostPage, HostLog, HostGetProc, HostSaveFile, HostSetResult, 0, "{folder}")
  HostGetProc("HTTPHead") = HTTPHead
  HostGetProc("ShowMsg") = ShowMsg
  HostGetProc("SimpleOptions") = SimpleOptions
  HostGetProc("GetOption") = GetOption
  HostGetProc("SetOption") = SetOption
  HostGetProc("WaitTime") = null
  HostGetProc("RelocationMode") = null
  HostGetProc("SetReferer") = null
  HostGetProc("GetHeaders") = null
  HostGetProc("GetLocation") = GetLocation
  HostGetProc("GetClipboard") = null
  HostGetProc("AddQuery") = null
  HostGetProc("ModQuery") = ModQuery
  HostGetProc("SetCookie") = null
  HostGetProc("GetCookie") = null
  HostGetProc("SetStatus") = null
  HostGetProc("ShowHAWindow") = ShowHAWindow
  HostGetProc("GetPicSize") = GetPicSize
  HostGetProc("PicToArr") = PicToArr
  HostGetProc("GifToArr") = null
  HostGetProc("ArrToPic") = ArrToPic
  HostGetProc("SetArrLen") = SetArrLen
  HostGetProc("GetVersion") = null
  HostGetProc("ProgName") = ProgName
  HostSetResult("{legacy}/disk/\x0a{site}/disk/|1359")
PlgInit returned
PlgGetDirectLink("http://{site}/disk/captcha.html")
  HostLog("Плагин ZelvoDiskTrumo. Версия 1.0 QRT. Автор: Trumo.")
  ModQuery("http://{site}/disk/captcha.html")
  HostGetPage("http://{site}/disk/captcha.html", reply) -> "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><title>Большой"... (447 bytes)
  HostGetPage("http://{site}/disk/getcapchaxml/", reply) -> "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\x0a<response><capcha url=\"http://{site}/disk/c"... (150 bytes)
  HostGetPage({picture}, reply) -> none
  GetPicSize("{folder}ZelvoDisk.gif", reply) -> "112|64"
  SetArrLen(slot(empty), 336, 64)
  PicToArr("{folder}ZelvoDisk.gif", slot, 112, 64)
  ArrToPic("{folder}ZelvoDisk.bmp", slot, 112, 64)
  SetArrLen(slot, 0, 0)
  ShowHAWindow("{folder}ZelvoDisk.gif|Введите текст с изображения:", 60, reply) -> "3816"
  HostPostPage("http://{site}/disk/captcha.html", "%simple%action=sendcapcha\x0akey=KKKKKKKKKKKKKKKK\x0arep=3816", reply) -> "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><title>Большой"... (445 bytes)
  GetOption("ZelvoDiskTrumo", "NoDiscard_a", "", reply) -> ""
  GetOption("ZelvoDiskTrumo", "NoDiscard_b", "", reply) -> ""
  GetOption("ZelvoDiskTrumo", "NoDiscard_c", "", reply) -> ""
  GetOption("ZelvoDiskTrumo", "NoDiscard_d", "", reply) -> ""
  GetOption("ZelvoDiskTrumo", "NoDiscard_e", "", reply) -> ""
  GetOption("ZelvoDiskTrumo", "NoDiscard_f", "", reply) -> ""
  GetOption("ZelvoDiskTrumo", "NoDiscard_g", "", reply) -> ""
  HTTPHead("http://{site}/disk/start/a-{site}/captcha/file.bin", reply) -> "HTTP/1.1 302 Found\x0d\x0aDate: DDDDDDDDDDDDDDDDDDDDDDDDDDDDD\x0d\x0aConnection: close\x0d\x0aLocation: http://a-zelvo"... (154 bytes)
  GetLocation(reply) -> "http://a-{site}/f/captcha/file.bin"
  HostLog("Скачиваю с подсети a-{site}")
  HostSetResult("http://a-{site}/f/captcha/file.bin#/Большой архив.iso|0|1")
PlgGetDirectLink returned
PlgDestroy()
PlgDestroy returned
'''

QUOTED = r'"(?:[^"\\]|\\.)*"'


def shown(text, limit=100):
    """An ASCII text as the trace quotes it: cut past the limit, then its whole size."""
    cut = text[:limit].replace("\\", "\\\\").replace('"', '\\"')
    return '"%s"' % cut + ("... (%d bytes)" % len(text) if len(text) > limit else "")


def as_on_terminal(trace):
    """A trace file's text with each text cut as the terminal's trace cuts it: a file keeps them
    whole. A letter, an escape (\\xHH, \\", \\\\) is one byte of the plug-in's code page."""
    def cut(match):
        letters = re.findall(r'\\x[0-9a-f]{2}|\\.|[^\\]', match.group(0)[1:-1])
        if len(letters) <= 100:
            return match.group(0)
        return '"%s"... (%d bytes)' % ("".join(letters[:100]), len(letters))
    return re.sub(QUOTED, cut, trace)


def normalised(trace):
    """The trace without what differs from run to run: the times, the captcha key, the date."""
    trace = re.sub(r" <\d+\.\d{6}>$", "", trace, flags=re.M)
    trace = re.sub(r"key=[0-9a-f]{16}", "key=" + "K" * 16, trace)
    trace = re.sub(r"Date: [A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT", "Date: " + "D" * 29, trace)
    if SERVICE_HOST != "zelvodisk.example":
        # Other names make the pages longer, and move the cuts: the cut texts are left out.
        trace = re.sub(QUOTED + r"\.\.\. \(\d+ bytes\)", '"..."', trace)
    return trace


class Trace(ServiceCase):
    maxDiff = None

    def traced(self, page, *arguments, plugin=PLUGIN, service_at=None, trace=None):
        """Resolves the page with its trace written to a file; the result and the trace's text."""
        trace = trace or self.path("trace.txt")
        command = [HOST, "--service-at", service_at or self.address] + (["--plugin", plugin] if plugin else [])
        command += ["--plugin-dir", self.path("plugin"), "--trace=" + trace, *arguments, "resolve", SITE + page]
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120,
                                start_new_session=True)
        with open(trace, encoding="utf-8") as f:
            return result, f.read()

    def test_a_traced_captcha_run_shows_every_call_in_order(self):
        result, trace = self.traced("captcha.html", "--captcha-answer", "3816")
        self.assertEqual(result.returncode, 0, result.stderr)
        # A file keeps every text whole: a changed wording shows wherever it stands in the page.
        self.assertIn("Пожалуйста, введите число с картинки:", trace)
        trace = as_on_terminal(trace)
        # The trace shows what the plug-in names: the DLL names Windows paths.
        folder = self.path("plugin") + "/"
        if dll_mode():
            folder = "Z:" + folder.replace("/", "\\")
        picture = shown(site("http://{site}/disk/capcha/?key=") + "K" * 16 + "|" + folder + "ZelvoDisk.gif")
        expected = site(CAPTCHA_TRACE).replace("{folder}", shown(folder)[1:-1]).replace("{picture}", picture)
        self.assertEqual(normalised(trace), normalised(expected))
        # Nothing of it goes to standard error: that has the job log alone.
        self.assertNotIn("PlgInit", result.stderr)
        # It may hold a password: it is the user's alone, as a recording is, a file that was there
        # before too.
        self.assertEqual(os.stat(self.path("trace.txt")).st_mode & 0o777, 0o600)
        with open(self.path("old.txt"), "w") as f:
            f.write("an older trace")
        os.chmod(self.path("old.txt"), 0o644)
        self.traced("captcha.html", "--captcha-answer", "3816", trace=self.path("old.txt"))
        self.assertEqual(os.stat(self.path("old.txt")).st_mode & 0o777, 0o600)

    def test_dll_the_trace_reads_the_same_with_both_builds(self):
        self.dll_only()
        native_result, native = self.traced("captcha.html", "--captcha-answer", "3816",
                                            plugin=os.environ["ZT_NATIVE_PLUGIN"], trace=self.path("native.txt"))
        # A fresh emulator: the mirrors' rotation starts over, as for the first run.
        dll_result, dll = self.traced("captcha.html", "--captcha-answer", "3816", service_at=self.another_service(),
                                      trace=self.path("dll.txt"))
        self.assertEqual((native_result.returncode, dll_result.returncode), (0, 0), dll_result.stderr)
        self.assertIn("  ShowHAWindow(", dll)
        # The same calls, but for the paths: the DLL names the plug-in's folder as Windows does.
        folder = self.path("plugin") + "/"
        windows = shown("Z:" + folder.replace("/", "\\"))[1:-1]
        self.assertIn(windows, dll)
        self.assertEqual(normalised(dll).replace(windows, folder), normalised(native))

    def test_control_bytes_of_a_page_never_reach_the_trace_raw(self):
        # Into a file, and on standard error, where a terminal would act on them.
        for label, destination in [("file", "--trace=" + self.path("escape.txt")), ("standard error", "--trace")]:
            with self.subTest(label):
                command = self.command("--plugin-dir", self.path("plugin"), destination, "resolve",
                                       SITE + "escape-name.html")
                result = subprocess.run(command, env=self.env, capture_output=True, timeout=120,
                                        start_new_session=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                if label == "file":
                    with open(self.path("escape.txt"), "rb") as f:
                        trace = f.read()
                else:
                    trace = result.stderr
                page = [line for line in trace.split(b"\n") if line.startswith(b'  HostGetPage("http')]
                self.assertEqual(len(page), 1, trace)
                self.assertIn("<title>Файл\\x1b]0".encode(), page[0])
                self.assertIn(b"PlgDestroy returned", trace)
                self.assertEqual([byte for byte in trace if byte < 0x20 and byte != 0x0A or byte == 0x7F], [])

    def test_a_trace_file_that_cannot_be_written_ends_the_run_before_the_plugin(self):
        # A FIFO that no one reads would hold the run for good.
        os.mkfifo(self.path("fifo"))
        for path, why in [(self.path("missing/trace.txt"), "No such file or directory"),
                          (self.path("fifo"), "it is a FIFO that no one reads")]:
            with self.subTest(path):
                result = self.host("--trace=" + path, "resolve", SITE + "public.html", timeout=30)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr, "zelvo-host: cannot write the trace into %s: %s\n" % (path, why))

    def test_a_trace_file_replaces_a_link_at_its_path_and_writes_through_none(self):
        # It may hold a password: a link planted at its path, symbolic or hard, must not carry it
        # into the file the link names, nor overwrite that file.
        with open(self.path("mine.txt"), "w") as f:
            f.write("keep me\n")
        os.symlink("mine.txt", self.path("symbolic.txt"))
        os.link(self.path("mine.txt"), self.path("hard.txt"))
        os.symlink("nowhere.txt", self.path("dangling.txt"))
        for name in ["symbolic.txt", "hard.txt", "dangling.txt"]:
            with self.subTest(name):
                trace = self.path(name)
                result = self.host("--trace=" + trace, "resolve", SITE + "public.html")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertFalse(os.path.islink(trace))
                self.assertEqual(os.stat(trace).st_mode & 0o777, 0o600)
                with open(trace) as f:
                    self.assertIn("PlgGetDirectLink", f.read())
                with open(self.path("mine.txt")) as f:
                    self.assertEqual(f.read(), "keep me\n")
        self.assertFalse(os.path.exists(self.path("nowhere.txt")))

    def test_a_trace_that_fails_on_the_way_is_said_and_the_job_done(self):
        result = self.host("--trace=/dev/full", "resolve", SITE + "public.html")
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertRegex(result.stdout, site(r"^http://[a-g]-{site}/f/public/file.bin#/"))
        self.assertIn("zelvo-host: the trace could not be written into /dev/full (No space left on device); it "
                      "stops here\n", result.stderr)


if __name__ == "__main__":
    unittest.main()
