#!/usr/bin/env bash
# Builds the release from a clean state: the win32 preset's DLL, built afresh in build/release,
# checked, and packed with its README, licence and changes into dist/ZelvoDiskTrumo-VERSION-win32.zip
# beside SHA256SUMS (for `sha256sum -c`). The same commit gives the same zip, byte for byte.
#
#   scripts/release.sh                   # into dist/
#   scripts/release.sh --out DIR         # into DIR
#   scripts/release.sh --sign KEY CERT   # the DLL signed with Authenticode first (osslsigncode)
set -euo pipefail
cd "$(dirname "$0")/.."

out=dist
key= cert=
while [ $# -gt 0 ]; do
  case "$1" in
    --out) [ $# -ge 2 ] || { echo "release.sh: --out needs a folder" >&2; exit 64; }
           out=$2; shift 2 ;;
    --sign) [ $# -ge 3 ] || { echo "release.sh: --sign needs a key and a certificate" >&2; exit 64; }
            key=$(realpath -e "$2") && cert=$(realpath -e "$3") || { echo "release.sh: no such key or certificate" >&2; exit 66; }
            shift 3 ;;
    *) echo "release.sh: unknown argument '$1'" >&2; exit 64 ;;
  esac
done
if [ -n "$key" ] && ! command -v osslsigncode >/dev/null; then
  echo "release.sh: signing needs osslsigncode (apt-get install osslsigncode)" >&2
  exit 69
fi
mkdir -p "$out"
out=$(realpath "$out")

rm -rf build/release
rm -f "$out"/ZelvoDiskTrumo-*-win32.zip "$out/SHA256SUMS"
cmake --preset release -DZT_DIST_DIR="$out" >/dev/null
cmake --build --preset release --target ZelvoDiskTrumo
ZT_SIGN_KEY=$key ZT_SIGN_CERT=$cert cmake --build --preset release --target release
