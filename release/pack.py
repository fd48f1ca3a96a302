#!/usr/bin/env python3
"""Packs the release: NAME.zip and SHA256SUMS in the output folder.

The zip holds ZelvoDiskTrumo.dll, README.txt, LICENSE.txt and CHANGES.txt, in that order. Its
bytes depend on its contents alone: every entry has the time of the last commit (or
SOURCE_DATE_EPOCH), the same permissions and the same compression. The texts are written for
Notepad: CRLF line ends, and a byte-order mark on the ones that hold Russian.

With ZT_SIGN_KEY and ZT_SIGN_CERT in the environment, the DLL is signed with osslsigncode first.
A signature carries its time, so a signed release is not reproducible; an unsigned one is.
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
ZIP_EPOCH = 315532800  # 1980-01-01, the earliest time a zip entry can hold


def for_notepad(text):
    crlf = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")
    return (b"\xef\xbb\xbf" + crlf) if not text.isascii() else crlf


def source_time(source):
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    result = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout.strip():
        sys.exit("pack.py: not a git checkout; set SOURCE_DATE_EPOCH to the sources' time")
    return int(result.stdout)


def signed(dll, key, cert):
    with tempfile.TemporaryDirectory() as folder:
        unsigned, out = os.path.join(folder, "unsigned.dll"), os.path.join(folder, DLL_NAME)
        with open(unsigned, "wb") as f:
            f.write(dll)
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                        "-n", "ZelvoDiskTrumo", "-in", unsigned, "-out", out], check=True, stdout=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


def write_atomically(path, data):
    folder = os.path.dirname(path)
    with tempfile.NamedTemporaryFile(dir=folder, delete=False) as f:
        f.write(data)
    os.chmod(f.name, 0o644)
    os.replace(f.name, path)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--dll", "--readme", "--license", "--changes", "--name", "--source", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    with open(args.dll, "rb") as f:
        dll = f.read()
    key, cert = os.environ.get("ZT_SIGN_KEY"), os.environ.get("ZT_SIGN_CERT")
    if key or cert:
        if not (key and cert):
            sys.exit("pack.py: signing needs both ZT_SIGN_KEY and ZT_SIGN_CERT")
        dll = signed(dll, key, cert)
    dll_hash = hashlib.sha256(dll).hexdigest()

    def text(path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    readme = text(args.readme)
    if "@ZT_DLL_SHA256@" not in readme:
        sys.exit("pack.py: the README has no place for the DLL's hash")
    entries = [(DLL_NAME, dll),
               ("README.txt", for_notepad(readme.replace("@ZT_DLL_SHA256@", dll_hash))),
               ("LICENSE.txt", for_notepad(text(args.license))),
               ("CHANGES.txt", for_notepad(text(args.changes)))]

    entry_time = time.gmtime(max(source_time(args.source), ZIP_EPOCH))[:6]
    os.makedirs(args.out, exist_ok=True)
    zip_path = os.path.join(args.out, args.name + ".zip")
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
    write_atomically(os.path.join(args.out, "SHA256SUMS"), sums.encode())
    print("%s: %d bytes, SHA-256 %s" % (zip_path, len(zip_bytes), hashlib.sha256(zip_bytes).hexdigest()))
    print("%s inside: %d bytes, SHA-256 %s%s" % (DLL_NAME, len(dll), dll_hash, " (signed)" if key else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
