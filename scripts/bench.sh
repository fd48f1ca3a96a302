#!/usr/bin/env bash
# Times whole jobs (one PlgGetDirectLink each, the host's replies ready in memory) two ways, then
# whole lists of them:
# 1. the native library under Google Benchmark, with the ratios of a job to one memchr pass over
#    its page, to glibc's iconv for UTF-8 pages, and of an adversarial page to its plain one;
#    then zelvo-host's reading of HTTP archives of the costliest shapes, up to 64 MiB, and its
#    recording of 300 and 1,000 exchanges and of a 100 MiB page (time and peak memory);
# 2. the shipped 32-bit DLL under 32-bit Wine (where this machine runs 32-bit programs), with the
#    bounds it is held to, a 400 MB page included;
# 3. a list of jobs through one loaded plug-in against the emulator (scripts/list-bench.py).
# Extra arguments go to Google Benchmark, after the default: --benchmark_repetitions=1 is quicker.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target zelvo_bench zelvo_archive_bench zelvo_recording_bench
build/native/bench/zelvo_bench --benchmark_repetitions=3 "$@"
echo
echo "zelvo-host reading HTTP archives of the costliest shapes (MiB after the name):"
build/native/bench/zelvo_archive_bench
echo
echo "zelvo-host recording a run (each case in a process of its own):"
build/native/bench/zelvo_recording_bench

. scripts/lib32.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target zelvo_job_timing
dll=build/win32/plugin/ZelvoDiskTrumo.dll
echo
echo "The shipped DLL, $dll ($(stat -c %s "$dll") bytes), under 32-bit Wine:"
if ! can_run_32bit; then
  echo "this machine cannot run 32-bit programs: no timing of the DLL"
  exit 0
fi
WINEPREFIX="$(pwd)/build/win32/wineprefix" LC_ALL=ru_RU.CP1251 WINEDEBUG=-all \
  "$wine32_loader" build/win32/bench/zelvo_job_timing.exe --large

# A list of jobs through one loaded plug-in: the DLL against the native library, a list against
# one process per link, and the resident sizes over 2,000 jobs.
cmake --build --preset native --target zelvo-host zelvo-service ZelvoDiskTrumo
cmake --build --preset win32 --target ZelvoDiskTrumo zelvo-dll-helper
echo
echo "A list of jobs through one loaded plug-in (scripts/list-bench.py):"
python3 scripts/list-bench.py
