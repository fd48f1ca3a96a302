#!/usr/bin/env bash
# A short demonstration on the built presets: the service emulator on a free loopback port, a
# handful of file pages resolved through zelvo-host, then the emulator stopped. The plug-in is the
# shipped 32-bit DLL under 32-bit Wine where this machine runs 32-bit programs, the native library
# elsewhere. Nothing here leaves loopback; configuration and downloads go to a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/native
work=$(mktemp -d)
service_out="$work/service.out"
"$bin/service/zelvo-service" --port 0 --quiet >"$service_out" &
service=$!
trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q listening "$service_out" && break; sleep 0.1; done
address=$(sed -n 's/^listening on \(127\.0\.0\.1:[0-9][0-9]*\)$/\1/p' "$service_out")
if [ -z "$address" ]; then
  # Without the emulator's port, zelvo-host would send the requests to the real hosts.
  echo "demo: the service emulator did not say where it listens; stopping here, nothing was sent" >&2
  exit 1
fi

echo "ZelvoDisk is a file-hosting service: each file has a page, and the plug-in turns the page's"
echo "link into a direct link for the download manager. Here a copy of the service runs on this"
echo "machine ($address) and zelvo-host plays the download manager."
echo
echo "== The file pages the emulated service offers (name, link, password, captcha text, fixed mirror, file name):"
"$bin/service/zelvo-service" --list | sed 's/^/   /'
link_of() { "$bin/service/zelvo-service" --list | awk -v name="$1" '$1 == name { print $2 }'; }

export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
. scripts/lib32.sh
plugin=$bin/plugin/libZelvoDiskTrumo.so
if can_run_32bit && [ -e build/win32/plugin/ZelvoDiskTrumo.dll ]; then
  plugin=build/win32/plugin/ZelvoDiskTrumo.dll
  # The Wine prefix of the end-to-end tests, made once for the build.
  export ZELVO_WINEPREFIX=${ZELVO_WINEPREFIX:-$(pwd)/$bin/e2e-wine32}
fi
echo
echo "== The plug-in: $plugin"

# One step: what it shows, then the host's log (the plug-in's lines in Russian, the host's own
# lines, with the meaning of each answer, starting with "zelvo-host:"), the answer and the exit code.
step() {
  local what=$1
  shift
  echo
  echo "== $what"
  echo "   \$ zelvo-host $*"
  local code=0
  "$bin/host/zelvo-host" --plugin "$plugin" --service-at "$address" "$@" >"$work/answer" 2>"$work/log" || code=$?
  sed 's/^/   log:    /' "$work/log"
  sed 's/^/   answer: /' "$work/answer"
  echo "   exit $code"
}

public=$(link_of public)
step "A public file: the direct link, and the file downloaded under the page's name" \
  --download "$work/downloads" resolve "$public"
step "The same file again: the first download is kept, the second takes a free name" \
  --download "$work/downloads" resolve "$public"
password=$(link_of password)
step "A file behind a password: the password goes in the link, before the host name" \
  resolve "${password/http:\/\//http://черепаха7@}"
step "A file behind a captcha: the picture is shown on a terminal, and answered here from the command line" \
  --captcha-answer 3816 resolve "$(link_of captcha)"
step "A deleted file: the plug-in answers with a failure, and the host says what it means" \
  resolve "$(link_of deleted)"

echo
echo "== The options form: the user unticks mirror c (box 3), so the plug-in avoids it from now on"
echo "   \$ printf '3\\n\\n' | zelvo-host options"
printf '3\n\n' | "$bin/host/zelvo-host" --plugin "$plugin" options 2>&1 | sed 's/^/   /'
step "The public file once more: its page names mirror c this time, so the plug-in loads the page again" \
  resolve "$public"
echo
echo "== Downloaded: $(ls "$work/downloads" | tr '\n' ' ')"
