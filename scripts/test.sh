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
failed=()
# A stage that fails is named again at the end, with its failed tests, since a long log is
# often read from its tail only.
stage_failed() {
  status=1
  failed+=("$1")
  # ctest keeps the failed tests of its last run in the build folder; the valgrind suite shares
  # the native one's.
  local build=${2:-}
  [ -n "$build" ] && [ -s "build/$build/Testing/Temporary/LastTestsFailed.log" ] &&
    failed+=("$(sed 's/^/  test /' "build/$build/Testing/Temporary/LastTestsFailed.log")")
  return 0
}
for preset in native valgrind sanitize win64; do
  echo "== $preset"
  build=$preset
  [ "$preset" = valgrind ] && build=native
  rm -f "build/$build/Testing/Temporary/LastTestsFailed.log"
  ctest --preset "$preset" || stage_failed "$preset" "$build"
done

echo "== win32"
rm -f build/win32/Testing/Temporary/LastTestsFailed.log
if can_run_32bit; then
  ctest --preset win32 || stage_failed win32 win32
else
  echo "NOTICE: this machine cannot run 32-bit programs ($wine32_loader does not start):"
  echo "NOTICE: the 32-bit runs are skipped, and the shipped DLL is checked from its file only."
  ctest --preset win32 -L dllfile || stage_failed win32 win32
  if [ "${ZT_REQUIRE_32BIT:-0}" = 1 ]; then
    echo "FAIL: ZT_REQUIRE_32BIT=1, and the 32-bit runs could not take place"
    stage_failed "win32 (no 32-bit runs)"
  fi
fi

echo "== release"
mkdir -p build
tests/release/run.sh 2>&1 | tee build/release-stage.log
if [ "${PIPESTATUS[0]}" != 0 ]; then
  stage_failed release
  failed+=("$(tail -3 build/release-stage.log | sed 's/^/  /')")
fi

# Nothing may depend on the default host names.
echo "== other-names"
rm -f build/other-names/Testing/Temporary/LastTestsFailed.log
{ cmake --preset other-names >/dev/null && cmake --build --preset other-names && ctest --preset other-names; } ||
  stage_failed other-names other-names

echo "== fuzz"
scripts/fuzz.sh "${ZT_FUZZ_SECONDS:-60}" || stage_failed fuzz

echo "== summary"
if [ $status = 0 ]; then
  echo "every stage passed"
else
  for line in "${failed[@]}"; do
    case $line in
      " "*) echo "$line" ;;
      *) echo "FAILED: $line" ;;
    esac
  done
fi
exit $status
