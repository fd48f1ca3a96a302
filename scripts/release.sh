#!/usr/bin/env bash
# Builds the release from a clean state: the win32 preset's DLL, built afresh in build/release,
# checked, and packed with its README, licence and changes into ZelvoDiskTrumo-VERSION-win32.zip
# beside SHA256SUMS (for `sha256sum -c`). The same commit gives the same zip, byte for byte.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: scripts/release.sh [--out DIR] [--sign KEY CERT] [--allow-dirty]

  --out DIR        where the zip and SHA256SUMS go (default: dist/ in the checkout); the folder
                   must be empty or hold only earlier releases, and lie outside build/release,
                   which every run removes
  --sign KEY CERT  sign the DLL with Authenticode (osslsigncode) before it is packed; the key is
                   PEM and not encrypted, the certificate PEM. A signature carries its time, so a
                   signed zip is not reproducible
  --allow-dirty    pack a checkout with uncommitted changes (its zip does not match its commit)

Outside a git checkout, SOURCE_DATE_EPOCH must give the sources' time. One run at a time: a
second waits for the first (the lock is build/release.lock).
EOF
}
fail() {
  echo "release.sh: $1" >&2
  exit "${2:-1}"
}

# Paths on the command line are the caller's; the build runs in the checkout this script is in.
source_dir=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
[ -f "$source_dir/CMakePresets.json" ] || fail "$source_dir is not the project's checkout"
out=$source_dir/dist
key= cert= allow_dirty=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --out) [ $# -ge 2 ] && [ -n "$2" ] || fail "--out needs a folder" 64
           out=$(realpath -m -- "$2"); shift 2 ;;
    --sign) [ $# -ge 3 ] || fail "--sign needs a key and a certificate" 64
            for file in "$2" "$3"; do
              [ -f "$file" ] && [ -r "$file" ] || fail "cannot read '$file' (--sign KEY CERT)" 66
            done
            key=$(realpath -- "$2") cert=$(realpath -- "$3"); shift 3 ;;
    --allow-dirty) allow_dirty=1; shift ;;
    *) fail "unknown argument '$1' (see --help)" 64 ;;
  esac
done
# Every run removes the build folder: a folder for the release inside it would go with it.
build=$(realpath -m -- "$source_dir/build")/release
case "$out/" in
  "$build"/*) fail "cannot put the release into $out: every run removes $build first; name a folder outside it" 64 ;;
esac

if [ -n "$key" ]; then
  command -v osslsigncode >/dev/null || fail "signing needs osslsigncode (apt-get install osslsigncode)" 69
  command -v openssl >/dev/null || fail "signing needs openssl (apt-get install openssl)" 69
  openssl x509 -in "$cert" -noout 2>/dev/null || fail "'$cert' is not a PEM certificate" 65
  key_public=$(openssl pkey -in "$key" -passin pass: -pubout 2>/dev/null) ||
    fail "'$key' is not a PEM private key without a pass phrase" 65
  [ "$key_public" = "$(openssl x509 -in "$cert" -noout -pubkey)" ] ||
    fail "the key '$key' does not belong to the certificate '$cert'" 65
fi

# The zip's entries carry the sources' time: the last commit's, or SOURCE_DATE_EPOCH.
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ]; then
  if [ $allow_dirty = 0 ] && { ! git -C "$source_dir" diff --quiet HEAD ||
                               [ -n "$(git -C "$source_dir" ls-files --others --exclude-standard)" ]; }; then
    fail "the checkout has uncommitted changes, so the zip would not match its commit (--allow-dirty packs it anyway)" 65
  fi
  : "${SOURCE_DATE_EPOCH:=$(git -C "$source_dir" log -1 --format=%ct)}"
fi
[ -n "${SOURCE_DATE_EPOCH:-}" ] || fail "$source_dir is not a git checkout: set SOURCE_DATE_EPOCH to the sources' time" 65
# A zip entry holds the years 1980 to 2107.
[[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]{1,10}$ ]] && [ "$SOURCE_DATE_EPOCH" -ge 315532800 ] &&
  [ "$SOURCE_DATE_EPOCH" -lt 4354819200 ] || fail "SOURCE_DATE_EPOCH '$SOURCE_DATE_EPOCH' is not a time from 1980 to 2107" 65
export SOURCE_DATE_EPOCH

# One run at a time: a second would remove the build folder from under the first. It waits, and says so.
command -v flock >/dev/null || fail "the lock needs flock (apt-get install util-linux)" 69
lock=${build%/release}/release.lock
{ mkdir -p -- "${build%/release}" && exec 9>>"$lock"; } 2>/dev/null || fail "cannot open the lock $lock" 73
if ! flock -n 9; then
  echo "release.sh: another release is being built in $source_dir; waiting for it to end ($lock)" >&2
  flock 9
fi

mkdir -p -- "$out" 2>/dev/null && [ -d "$out" ] && [ -w "$out" ] || fail "cannot write into $out" 73
for file in "$out"/* "$out"/.[!.]*; do
  [ -e "$file" ] || continue
  case "$(basename -- "$file")" in
    ZelvoDiskTrumo-*-win32.zip | SHA256SUMS) ;;
    *) fail "$out holds other files than releases; name an empty folder" 73 ;;
  esac
done

cd "$source_dir"
rm -rf -- "$build"
cmake --preset release >/dev/null
if ! log=$(cmake --build --preset release --target ZelvoDiskTrumo 2>&1); then
  printf '%s\n' "$log" >&2
  fail "the DLL did not build"
fi
# The folder and the signing files go by the environment: a CMake cache path would split at ";".
if ! log=$(ZT_RELEASE_OUT=$out ZT_SIGN_KEY=$key ZT_SIGN_CERT=$cert cmake --build --preset release --target release 2>&1); then
  printf '%s\n' "$log" | grep -E '^(pack\.py: |FAIL: )' >&2 || printf '%s\n' "$log" | tail -20 >&2
  fail "no release was made"
fi
printf '%s\n' "$log" | sed -n 's/^release: //p'
