#!/usr/bin/env bash
# Runs every test, as CI does: the native suite (end to end over loopback included), the same
# suite under valgrind and under AddressSanitizer and UndefinedBehaviorSanitizer (with the fuzz
# corpus once), the suite under 64-bit Wine against the real Win32 calls, and the shipped 32-bit
# DLL: checked from its file, and run by the suite under 32-bit Wine; then the release as it is
# shipped, the native build and its suite for other host names, and every fuzz target for
# ZT_FUZZ_SECONDS (default 60) each. Needs a build from scripts/setup.sh.
# ZT_REQUIRE_32BIT=1 makes a machine that cannot run 32-bit programs a failure, not a skip.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib32.sh

status=0
for preset in native valgrind sanitize win64; do
  echo "== $preset"
  ctest --preset "$preset" || status=1
done

echo "== win32"
if can_run_32bit; then
  ctest --preset win32 || status=1
else
  echo "NOTICE: this machine cannot run 32-bit programs ($wine32_loader does not start):"
  echo "NOTICE: the 32-bit runs are skipped, and the shipped DLL is checked from its file only."
  ctest --preset win32 -L dllfile || status=1
  if [ "${ZT_REQUIRE_32BIT:-0}" = 1 ]; then
    echo "FAIL: ZT_REQUIRE_32BIT=1, and the 32-bit runs could not take place"
    status=1
  fi
fi

echo "== release"
tests/release/run.sh || status=1

# Nothing may depend on the default host names.
echo "== other-names"
{ cmake --preset other-names >/dev/null && cmake --build --preset other-names && ctest --preset other-names; } ||
  status=1

echo "== fuzz"
scripts/fuzz.sh "${ZT_FUZZ_SECONDS:-60}" || status=1
exit $status
