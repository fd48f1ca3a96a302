#!/usr/bin/env python3
"""Checks a release as a user gets it, then runs the DLL inside it.

- The zip unpacks into an empty folder, where `sha256sum -c SHA256SUMS` accepts it and the DLL.
- It holds exactly the DLL, README.txt, LICENSE.txt and CHANGES.txt; the texts are for Notepad
  (CRLF, a byte-order mark on the Russian ones); README.txt gives the DLL's hash and the
  Windows it needs, Russian first.
- The DLL is the very file the win32 suite tested (with --signed: that file, signed), and passes
  the DLL check.
- The unpacked DLL passes the host's-view suite under 32-bit Wine and every end-to-end case,
  zelvo-host running it against the service emulator.

Usage: check_release.py --dist DIR --win32-build DIR --native-build DIR [--signed CERT]

Wine's 32-bit loader and its server are ZT_WINE32 and ZT_WINESERVER where the environment names
them, as the build names them for the end-to-end cases; else those of the folder the native build
was configured with (ZT_WINE_DIR).
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENTRIES = ["ZelvoDiskTrumo.dll", "README.txt", "LICENSE.txt", "CHANGES.txt"]


class Failed(Exception):
    pass


def check(condition, why):
    if not condition:
        raise Failed(why)


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    raise Failed("%s is not in %s's cache" % (name, build))


def wine(native):
    """Wine's 32-bit loader and its server: ZT_WINE32 and ZT_WINESERVER, as the environment or
    else the native build names them."""
    loader, server = os.environ.get("ZT_WINE32"), os.environ.get("ZT_WINESERVER")
    if not (loader and server):
        folder = cache_value(native, "ZT_WINE_DIR")
        loader, server = loader or os.path.join(folder, "wine"), server or os.path.join(folder, "wineserver")
    return loader, server


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_texts(folder, dll_hash):
    for name in ENTRIES[1:]:
        data = read(os.path.join(folder, name))
        check(b"\n" not in data.replace(b"\r\n", b""), "%s has a line end other than CRLF" % name)
        text = data.decode("utf-8-sig")
        check(data.startswith(b"\xef\xbb\xbf") == (not text.isascii()),
              "%s: a byte-order mark belongs on the texts with Russian, and only there" % name)
    readme = read(os.path.join(folder, "README.txt")).decode("utf-8-sig")
    for words in (dll_hash, "certutil -hashfile ZelvoDiskTrumo.dll SHA256", "Windows Vista", '"Trumo"',
                  '"1.0 QRT"', "http://ПАРОЛЬ@", "http://PASSWORD@", "ZelvoDisk1.html", "ZelvoDisk2.html"):
        check(words in readme, "README.txt does not say %r" % words)
    check(readme.index("Установка") < readme.index("Installing"), "README.txt: Russian comes first")
    licence = read(os.path.join(folder, "LICENSE.txt")).replace(b"\r\n", b"\n")
    check(licence.startswith(read(os.path.join(SOURCE, "LICENSE"))), "LICENSE.txt does not begin with LICENSE")
    check(b"winpthreads" in licence, "LICENSE.txt lacks the notices of the runtime inside the DLL")


def run(command, env=None, cwd=None, what=None):
    print("$", " ".join(command), flush=True)
    result = subprocess.run(command, env=env, cwd=cwd)
    check(result.returncode == 0, "%s failed (exit %d)" % (what or command[0], result.returncode))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--win32-build", required=True)
    parser.add_argument("--native-build", required=True)
    parser.add_argument("--signed", metavar="CERT", help="the DLL is signed with this certificate")
    args = parser.parse_args()
    win32, native = os.path.abspath(args.win32_build), os.path.abspath(args.native_build)
    wine32, wineserver = wine(native)

    version = cache_value(win32, "CMAKE_PROJECT_VERSION")
    zip_name = "ZelvoDiskTrumo-%s-win32.zip" % version
    check(os.path.isfile(os.path.join(args.dist, zip_name)), "the release folder has no %s" % zip_name)

    with tempfile.TemporaryDirectory() as folder:
        for name in (zip_name, "SHA256SUMS"):
            shutil.copy(os.path.join(args.dist, name), folder)
        with zipfile.ZipFile(os.path.join(folder, zip_name)) as archive:
            check(archive.namelist() == ENTRIES, "the zip holds %s" % archive.namelist())
            archive.extractall(folder)
        run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=folder, what="sha256sum -c SHA256SUMS")
        dll = os.path.join(folder, "ZelvoDiskTrumo.dll")
        dll_hash = hashlib.sha256(read(dll)).hexdigest()
        check_texts(folder, dll_hash)

        tested = os.path.join(win32, "plugin", "ZelvoDiskTrumo.dll")
        if args.signed:
            run(["osslsigncode", "verify", "-in", dll, "-CAfile", args.signed], what="osslsigncode verify")
            unsigned = os.path.join(folder, "unsigned.dll")
            run(["osslsigncode", "remove-signature", "-in", dll, "-out", unsigned], what="osslsigncode remove-signature")
            check(read(unsigned) == read(tested), "the signed DLL is not the tested DLL, signed")
            os.remove(unsigned)
        else:
            check(read(dll) == read(tested), "the zip's DLL is not the DLL the win32 suite tested (%s)" % tested)
        run(cache_value(win32, "ZT_CHECK_DLL").split(";") + ["--dll", dll, "--max-bytes", "262143"]
            + cache_value(win32, "ZT_EXPORTS").split(";"), what="the DLL check")

        # The host's-view suite, pointed at the unpacked file; a missing file must fail it, which
        # shows that the suite takes the file it is given.
        suite = ["ctest", "--test-dir", win32, "-R", "^zelvo_hostview_tests$", "--output-on-failure"]
        run(suite, env=dict(os.environ, ZT_PLUGIN_FILE=dll), what="the host's-view suite on the unpacked DLL")
        missing = subprocess.run(suite, env=dict(os.environ, ZT_PLUGIN_FILE=os.path.join(folder, "none.dll")),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(missing.returncode != 0, "the host's-view suite passed without its DLL")

        # Every end-to-end case, zelvo-host running the unpacked DLL through its 32-bit helper.
        shutil.copy(os.path.join(win32, "plugin", "zelvo-dll-helper.exe"), folder)
        env = dict(os.environ, ZT_PLUGIN=dll, ZT_REQUIRE_32BIT="1",
                   ZT_HOST=os.path.join(native, "host", "zelvo-host"),
                   # The cases that compare the DLL with the native library.
                   ZT_NATIVE_PLUGIN=os.path.join(native, "plugin", "libZelvoDiskTrumo.so"),
                   ZT_SERVICE=os.path.join(native, "service", "zelvo-service"),
                   ZT_SERVICE_HOST=cache_value(native, "ZT_SERVICE_HOST"),
                   ZT_LEGACY_HOST=cache_value(native, "ZT_LEGACY_HOST"),
                   ZT_WINE32=wine32, ZT_WINESERVER=wineserver,
                   ZELVO_WINEPREFIX=os.path.join(folder, "wine32"),
                   ZT_PLUGIN64=os.path.join(cache_value(native, "ZT_WIN64_BUILD"), "plugin", "ZelvoDiskTrumo.dll"),
                   ZT_CRASHING_PLUGIN=os.path.join(win32, "tests", "fixtures", "zelvo-crashing-plugin.dll"))
        try:
            scripts = os.path.join(SOURCE, "tests", "e2e")
            run([sys.executable, "-m", "unittest", "discover", "-s", scripts, "-t", scripts, "-p", "*.py"], env=env,
                what="the end-to-end cases on the unpacked DLL")
        finally:
            subprocess.run([wineserver, "-k"], env=dict(os.environ, WINEPREFIX=env["ZELVO_WINEPREFIX"]),
                           stderr=subprocess.DEVNULL)
    print("the release passed: %s, DLL SHA-256 %s" % (zip_name, dll_hash))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failed as failure:
        print("check_release: FAIL:", failure, file=sys.stderr)
        sys.exit(1)
