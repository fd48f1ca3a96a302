"""The programs as `cmake --install` leaves them, in a prefix whose name has a blank and Russian
letters, moved after the install: they run with the sources and the build trees hidden under
empty folders (a mount namespace of their own), the service, zelvo-host with the native library
and with the DLL, zelvo-inspect; each manual page shows every option of its program's --help; the
bash completion offers exactly the options and commands that zelvo-host --help lists.

Where mount namespaces are not permitted, the runs are skipped with a NOTICE line. Where 32-bit
programs cannot run, or this build does not install the DLL, the DLL's runs are skipped with one
too, unless ZT_REQUIRE_32BIT=1 makes that a failure.
"""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import scenarios  # noqa: E402

SOURCE = os.environ.get("ZT_SOURCE_DIR", "")
BUILD = os.environ.get("ZT_BUILD_DIR", "")
WIN32_BUILD = os.environ.get("ZT_WIN32_BUILD", "")
WINE32 = os.environ.get("ZT_WINE32") or "/usr/lib/wine/wine"
WINESERVER = os.environ.get("ZT_WINESERVER") or "/usr/lib/wine/wineserver"
WITH_DLL = os.environ.get("ZT_INSTALL_DLL", "OFF") not in ("OFF", "0", "")
PROGRAMS = ("zelvo-host", "zelvo-service", "zelvo-inspect")
COMPLETION_LIBRARY = "/usr/share/bash-completion/bash_completion"


def notice(text):
    print("NOTICE: " + text, flush=True)


def help_part(text, heading):
    """The entries of one part of a --help text ("Options:", "Subcommands:"), up to the next
    heading: the lines indented by two blanks (a longer indent continues an entry's text)."""
    lines, inside = [], False
    for line in text.splitlines():
        if line == heading:
            inside = True
        elif line and not line.startswith(" "):
            inside = False
        elif inside and re.match(r"  \S", line):
            lines.append(line)
    return lines


def help_options(text):
    return {name for line in help_part(text, "Options:") for name in line.split()[0].split(",")
            if name.startswith("-")}


def help_commands(text):
    return {line.split()[0] for line in help_part(text, "Subcommands:")}


def runs_32bit():
    try:
        return subprocess.run([WINE32, "--version"], capture_output=True, timeout=30).returncode == 0
    except OSError:
        return False


def namespaces_work():
    try:
        return subprocess.run(["unshare", "-rm", "--propagation", "private", "true"], capture_output=True,
                              timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


# --- inside the mount namespace: the installed programs, with the build out of sight ---

def hide(folders):
    """Empty, read-only folders over the given ones, the deepest first (an outer one would hide it)."""
    for folder in sorted({os.path.realpath(f) for f in folders if f}, key=len, reverse=True):
        if os.path.isdir(folder):
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k,mode=0555", "hidden", folder], check=True,
                           timeout=30)


def first_line(stream, seconds):
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else ""


def inside(prefix, work, plugins):
    """Runs the installed programs in `work` and prints what each gave, as JSON."""
    os.chdir(work)
    hide([SOURCE, BUILD, WIN32_BUILD])
    binary = os.path.join(prefix, "bin")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"),
               ZELVO_WINEPREFIX=os.path.join(work, "wine32"))
    for name in ("ZELVO_DLL_HELPER", "ZT_PLUGIN"):
        env.pop(name, None)
    results = {"hidden": [os.listdir(f) for f in (SOURCE, BUILD) if os.path.isdir(f)]}

    def run(key, command, **options):
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120,
                                start_new_session=True, **options)
        results[key] = [result.returncode, result.stdout, result.stderr]

    service = subprocess.Popen([os.path.join(binary, "zelvo-service"), "--port", "0", "--quiet"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = first_line(service.stdout, 30)
        results["service"] = line
        if not line.startswith("listening on 127.0.0.1:"):
            return results
        address = line.split()[-1]
        plain = [s for s in scenarios.listed(os.path.join(binary, "zelvo-service"))
                 if "file" in s and "password" not in s and "captcha" not in s]
        results["file"] = plain[0]["file"]
        host = [os.path.join(binary, "zelvo-host"), "--service-at", address]
        for plugin in plugins:
            downloads = os.path.join(work, "downloads-" + os.path.basename(plugin))
            chosen = ["--plugin", plugin] if plugin != "native" else []
            run("resolve " + plugin, host + chosen + ["--debug", "--download", downloads, "resolve", plain[0]["link"]])
            results["downloaded " + plugin] = sorted(os.listdir(downloads)) if os.path.isdir(downloads) else []
        page = os.path.join(env["XDG_CACHE_HOME"], "zelvo-host", "ZelvoDisk1.html")
        run("inspect", [os.path.join(binary, "zelvo-inspect"), page])
    finally:
        service.terminate()
        service.wait(timeout=10)
        if len(plugins) > 1:
            # The prefix's server ends, and saves the registry, before the prefix is removed.
            subprocess.run([WINESERVER, "-k"], env=env, capture_output=True, timeout=60)
            subprocess.run([WINESERVER, "-w"], env=env, capture_output=True, timeout=60)
    return results


# --- outside: the install, and the checks ---

def remove(folder):
    # Wine's server may still be writing the prefix's registry as it ends: a few tries.
    for _ in range(50):
        shutil.rmtree(folder, ignore_errors=True)
        if not os.path.exists(folder):
            return
        time.sleep(0.2)
    shutil.rmtree(folder)


class InstalledTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="установка ")
        cls.addClassCleanup(remove, cls.folder)
        installed = os.path.join(cls.folder, "префикс с пробелом")
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", installed], capture_output=True,
                                text=True, timeout=120)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        # Nothing of the prefix it was installed for may be needed where it is now.
        cls.prefix = os.path.join(cls.folder, "перенесённая установка")
        os.rename(installed, cls.prefix)


    def path(self, *names):
        return os.path.join(self.prefix, *names)

    def help_of(self, program):
        result = subprocess.run([self.path("bin", program), "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_installed_programs_run_without_the_build(self):
        if not namespaces_work():
            notice("mount namespaces are not permitted here (unshare -rm): the installed programs' runs "
                   "without the build in sight are skipped")
            self.skipTest("no mount namespaces")
        plugins = ["native"]
        dll = self.path("share", "zelvo-host", "ZelvoDiskTrumo.dll")
        if not WITH_DLL:
            # A build that runs no DLL at all (the one for other host names): nothing to require.
            notice("this build runs no DLL (ZT_E2E_DLL is off): the installed DLL's runs are skipped")
        elif os.path.exists(dll) and runs_32bit():
            plugins += ["dll", os.path.join(self.folder, "в другой папке", "ZelvoDiskTrumo.dll")]
            os.makedirs(os.path.dirname(plugins[-1]))
            shutil.copy(dll, plugins[-1])
        else:
            why = "this build installs no DLL" if not os.path.exists(dll) else "32-bit programs cannot run here"
            if os.environ.get("ZT_REQUIRE_32BIT") == "1":
                self.fail(why + ", and ZT_REQUIRE_32BIT=1")
            notice(why + ": the installed DLL's runs are skipped")
        work = os.path.join(self.folder, "рабочая папка")
        os.mkdir(work)
        result = subprocess.run(["unshare", "-rm", "--propagation", "private", sys.executable, "-B",
                                 os.path.abspath(__file__), "--inside", self.prefix, work, json.dumps(plugins)],
                                capture_output=True, text=True, timeout=170)
        self.assertEqual(result.returncode, 0, result.stderr)
        results = json.loads(result.stdout)
        self.assertEqual(results["hidden"], [[] for _ in results["hidden"]])
        self.assertTrue(results["service"].startswith("listening on 127.0.0.1:"), results)
        for plugin in plugins:
            with self.subTest(plugin=plugin):
                code, out, err = results["resolve " + plugin]
                self.assertEqual(code, 0, err)
                self.assertEqual(results["downloaded " + plugin], [results["file"]], err)
        code, out, err = results["inspect"]
        self.assertEqual(code, 0, out + err)

    def test_manual_pages_show_every_option(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = subprocess.run(["man", "-E", "ascii", "-l", self.path("share", "man", "man1", program + ".1")],
                                      env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8", MANPAGER="cat"),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(page.returncode, 0, page.stderr)
                shown = set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", page.stdout))
                options = help_options(self.help_of(program))
                self.assertTrue(options)
                self.assertEqual(options - shown, set(), page.stdout)

    def complete(self, *words, cwd):
        """What the installed completion offers for zelvo-host WORDS, the last being the one completed."""
        line = " ".join(("zelvo-host",) + words)
        script = ('source "$0"; source "$1"; COMP_LINE="$2"; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(zelvo-host "${@:3}"); '
                  'COMP_CWORD=$(($# - 2)); _zelvo_host zelvo-host "${COMP_WORDS[COMP_CWORD]}" '
                  '"${COMP_WORDS[COMP_CWORD-1]}"; printf "%s\\n" "${COMPREPLY[@]}"')
        env = dict(os.environ, PATH=self.path("bin") + os.pathsep + os.environ["PATH"])
        result = subprocess.run(["bash", "-c", script, COMPLETION_LIBRARY,
                                 self.path("share", "bash-completion", "completions", "zelvo-host"), line] + list(words),
                                env=env, cwd=cwd, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return {word for word in result.stdout.split("\n") if word}

    def test_completion_offers_what_help_lists(self):
        if not os.path.exists(COMPLETION_LIBRARY):
            self.fail(COMPLETION_LIBRARY + " is missing: scripts/setup.sh installs bash-completion")
        help_text = self.help_of("zelvo-host")
        options, commands = help_options(help_text), help_commands(help_text)
        self.assertIn("--plugin", options)
        self.assertIn("resolve", commands)
        with tempfile.TemporaryDirectory() as cwd:
            os.mkdir(os.path.join(cwd, "папка с пробелом"))
            open(os.path.join(cwd, "запись.har"), "w").close()
            both = {"папка с пробелом", "запись.har"}
            cases = [
                (("-",), options),
                (("",), commands),
                (("--timeout", "5", ""), commands),
                (("--timeout", "5", "--"), {o for o in options if o.startswith("--")}),
                (("--download", ""), {"папка с пробелом"}),
                (("--plugin-dir", "п"), {"папка с пробелом"}),
                (("--record", ""), both),
                (("--trace=",), both),
                (("--plugin", ""), {"native", "dll"} | both),
                (("--plugin", "d"), {"dll"}),
                (("--timeout", ""), set()),
                (("--trace", ""), commands),
                (("resolve", ""), both),
                (("--debug", "resolve", "--ti"), {"--timeout"}),
            ]
            for words, offered in cases:
                with self.subTest(words=words):
                    self.assertEqual(self.complete(*words, cwd=cwd), offered)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        print(json.dumps(inside(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))))
    else:
        unittest.main()
