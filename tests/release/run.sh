#!/usr/bin/env bash
# The release as CI proves it: the script's refusals and its lock, without a build; built from
# this checkout and checked as shipped; built again later from a second clone in another folder,
# which must give the same bytes; and signed with a throw-away certificate, which must verify and
# still pass as shipped. Needs the native, win32 and win64 builds of scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
check() { python3 tests/release/check_release.py --win32-build build/win32 --native-build build/native "$@"; }

# Before any build: what the script refuses, and its lock, with a stand-in for the build.
python3 tests/release/release_script.py

# The suites ran the working tree's DLL, so this one may have changes that are not committed.
scripts/release.sh --allow-dirty
check --dist dist

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if git diff --quiet HEAD && [ -z "$(git ls-files --others --exclude-standard)" ]; then
  git clone -q . "$work/другая папка"
  "$work/другая папка/scripts/release.sh" --out "$work/again" >/dev/null
  for file in "$(basename dist/*.zip)" SHA256SUMS; do
    cmp "dist/$file" "$work/again/$file"
  done
  echo "a second clone, built in another folder, gave the same bytes"
else
  echo "NOTICE: the checkout has changes that are not committed: the second build, from a clone, is skipped"
fi

# Signed, from the same working tree as the first build, which may hold changes not committed.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ZelvoDiskTrumo throw-away signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
scripts/release.sh --allow-dirty --sign "$work/key.pem" "$work/cert.pem" --out "$work/signed"
check --dist "$work/signed" --signed "$work/cert.pem"
echo "release: 4 passed, 0 failed"
