#!/usr/bin/env python3
"""Packs the release: NAME.zip and SHA256SUMS in the output folder.

The zip holds ZelvoDiskTrumo.dll, README.txt, LICENSE.txt (the licence files one after the
other) and CHANGES.txt, in that order. Its bytes depend on its contents alone: every entry has
the sources' time (SOURCE_DATE_EPOCH), the same permissions and the same compression. The texts
are written for Notepad: CRLF line ends, and a byte-order mark on the ones that hold Russian.

ZT_RELEASE_OUT in the environment replaces --out. With ZT_SIGN_KEY and ZT_SIGN_CERT, the DLL is
signed with osslsigncode first; a signature carries its time, so a signed release is not
reproducible, and an unsigned one is.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zipfile

DLL_NAME = "ZelvoDiskTrumo.dll"
ZIP_TIMES = range(315532800, 4354819200)  # what a zip entry can hold: 1980 to 2107


class Refused(Exception):
    pass


def for_notepad(text):
    crlf = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")
    return (b"\xef\xbb\xbf" + crlf) if not text.isascii() else crlf


def source_time():
    """SOURCE_DATE_EPOCH, which scripts/release.sh sets from the last commit."""
    text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not (text.isdigit() and int(text) in ZIP_TIMES):
        raise Refused("SOURCE_DATE_EPOCH %r is not a time from 1980 to 2107 (scripts/release.sh sets it)" % text)
    return int(text)


def signed(dll, key, cert):
    with tempfile.TemporaryDirectory() as folder:
        unsigned, out = os.path.join(folder, "unsigned.dll"), os.path.join(folder, DLL_NAME)
        with open(unsigned, "wb") as f:
            f.write(dll)
        result = subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                                 "-n", "ZelvoDiskTrumo", "-in", unsigned, "-out", out],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace")
        if result.returncode != 0:
            why = (result.stderr.strip().splitlines() or ["exit %d" % result.returncode])[0]
            raise Refused("osslsigncode could not sign with %s and %s: %s" % (key, cert, why))
        with open(out, "rb") as f:
            return f.read()


def write_atomically(path, data):
    with tempfile.NamedTemporaryFile(dir=os.path.dirname(path), prefix=".release-", delete=False) as f:
        temporary = f.name
    try:
        with open(temporary, "wb") as f:
            f.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except OSError:
        os.unlink(temporary)
        raise


def main():
    parser = argparse.ArgumentParser()
    for option in ("--dll", "--readme", "--changes", "--name", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--license", required=True, nargs="+")
    args = parser.parse_args()
    out = os.environ.get("ZT_RELEASE_OUT") or args.out

    with open(args.dll, "rb") as f:
        dll = f.read()
    key, cert = os.environ.get("ZT_SIGN_KEY"), os.environ.get("ZT_SIGN_CERT")
    if key or cert:
        if not (key and cert):
            raise Refused("signing needs both ZT_SIGN_KEY and ZT_SIGN_CERT")
        dll = signed(dll, key, cert)
    dll_hash = hashlib.sha256(dll).hexdigest()

    def text(path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    readme = text(args.readme)
    if "@ZT_DLL_SHA256@" not in readme:
        raise Refused("the README has no place for the DLL's hash")
    entries = [(DLL_NAME, dll),
               ("README.txt", for_notepad(readme.replace("@ZT_DLL_SHA256@", dll_hash))),
               ("LICENSE.txt", for_notepad("\n\n".join(text(path) for path in args.license))),
               ("CHANGES.txt", for_notepad(text(args.changes)))]

    entry_time = time.gmtime(source_time())[:6]
    os.makedirs(out, exist_ok=True)
    zip_path = os.path.join(out, args.name + ".zip")
    with tempfile.SpooledTemporaryFile() as buffer:
        with zipfile.ZipFile(buffer, "w") as archive:
            for name, data in entries:
                info = zipfile.ZipInfo(name, entry_time)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = 3  # Unix, so that the mode below is what unpacking gives
                info.external_attr = 0o100644 << 16
                archive.writestr(info, data, compresslevel=9)
        buffer.seek(0)
        zip_bytes = buffer.read()
    write_atomically(zip_path, zip_bytes)

    sums = "%s  %s\n%s  %s\n" % (hashlib.sha256(zip_bytes).hexdigest(), os.path.basename(zip_path), dll_hash, DLL_NAME)
    write_atomically(os.path.join(out, "SHA256SUMS"), sums.encode())
    print("release: %s: %d bytes, SHA-256 %s" % (zip_path, len(zip_bytes), hashlib.sha256(zip_bytes).hexdigest()))
    print("release: %s inside: %d bytes, SHA-256 %s%s" % (DLL_NAME, len(dll), dll_hash, " (signed)" if key else ""))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Refused, OSError) as error:
        print("pack.py: %s" % error, file=sys.stderr)
        sys.exit(1)
