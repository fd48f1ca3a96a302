#!/usr/bin/env python3
"""A list of jobs through one loaded plug-in, measured against the emulator, side by side:

1. 200 links with the DLL and with the native library, per link after the first start (from
   the second job of a list of 201 to its summary): the DLL within 1.5x of the native library;
2. the DLL, one process per link against one list of 200: the list at least 5x faster per link;
3. zelvo-host's and the DLL helper's resident size after 200 and after 2,000 jobs of one list:
   within 10% of each other.

The links are non-captcha pages of every kind (a file, a password, a mirror, failures), resolved
without downloading. Run from the source tree after the native and win32 builds:
    python3 scripts/list-bench.py [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import scenarios  # noqa: E402


def links_of(service):
    kinds = {"public", "password", "utf8", "mirror-c", "deleted", "missing", "internal-error"}
    return [scenarios.link_with_password(case) for case in scenarios.listed(service) if case["name"] in kinds]


class Bench:
    def __init__(self, args, folder):
        self.args = args
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_CACHE_HOME=os.path.join(folder, "cache"))
        # A Wine prefix kept in the build folder, unless one is named: only its first start is slow.
        self.env.setdefault("ZELVO_WINEPREFIX", os.path.join(ROOT, "build", "win32", "list-bench-wine32"))
        self.folder = folder
        self.service = subprocess.Popen([args.service, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
        self.address = self.service.stdout.readline().split()[-1]
        self.links = links_of(args.service)

    def close(self):
        self.service.terminate()
        self.service.wait(timeout=10)

    def command(self, plugin, links):
        return [self.args.host, "--service-at", self.address, "--plugin", plugin, "resolve"] + links

    def seconds(self, plugin, count):
        """The best of the runs' wall-clock seconds for one list of `count` links."""
        links = [self.links[i % len(self.links)] for i in range(count)]
        best = None
        for _ in range(self.args.runs):
            started = time.monotonic()
            subprocess.run(self.command(plugin, links), env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=3600)
            took = time.monotonic() - started
            best = took if best is None else min(best, took)
        return best

    def per_link_after_start(self, plugin, count=200):
        """The best of the runs' seconds a link, from the start of the list's second job (the
        plug-in loaded and its first job done) to the summary, over the `count` jobs between."""
        links = [self.links[i % len(self.links)] for i in range(count + 1)]
        best = None
        for _ in range(self.args.runs):
            host = subprocess.Popen(self.command(plugin, links), env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
            second = ended = None
            for line in host.stderr:
                if line.startswith(b"zelvo-host: [2/"):
                    second = time.monotonic()
                elif line.startswith(b"zelvo-host: %d jobs: " % (count + 1)):
                    ended = time.monotonic()
            host.wait(timeout=600)
            took = (ended - second) / count
            best = took if best is None else min(best, took)
        return best

    def one_process_per_link(self, plugin, count):
        times = []
        for i in range(count):
            started = time.monotonic()
            subprocess.run(self.command(plugin, [self.links[i % len(self.links)]]), env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=600)
            times.append(time.monotonic() - started)
        return statistics.median(times)

    def resident(self, plugin, count, marks):
        """The resident kB of zelvo-host and of its descendants (the helper) as job `mark` starts,
        for each mark."""
        links = [self.links[i % len(self.links)] for i in range(count)]
        host = subprocess.Popen(self.command(plugin, links), env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        found = {}
        for line in host.stderr:
            for mark in marks:
                if line.startswith("zelvo-host: [%d/%d] " % (mark, count)):
                    found[mark] = (rss(host.pid), sum(rss(pid) for pid in descendants(host.pid)))
        host.wait(timeout=600)
        return found


def rss(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    children = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            children.append(int(name))
    return children + [grandchild for child in children for grandchild in descendants(child)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default=os.path.join(ROOT, "build/native/host/zelvo-host"))
    parser.add_argument("--service", default=os.path.join(ROOT, "build/native/service/zelvo-service"))
    parser.add_argument("--native", default=os.path.join(ROOT, "build/native/plugin/libZelvoDiskTrumo.so"))
    parser.add_argument("--dll", default=os.path.join(ROOT, "build/win32/plugin/ZelvoDiskTrumo.dll"))
    parser.add_argument("--runs", type=int, default=3, help="runs of each list; the best counts")
    parser.add_argument("--single", type=int, default=30, help="one-link runs of the DLL; the median counts")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        bench = Bench(args, folder)
        try:
            subprocess.run(bench.command(args.dll, [bench.links[0]]), env=bench.env, capture_output=True,
                           timeout=600)  # Wine's first start, not measured
            native = bench.per_link_after_start(args.native)
            dll = bench.per_link_after_start(args.dll)
            print("1. 200 links, per link after the first start: DLL %.5f s, native %.5f s: %.2fx (goal: at most 1.5x)"
                  % (dll, native, dll / native))
            single = bench.one_process_per_link(args.dll, args.single)
            listed = bench.seconds(args.dll, 200) / 200
            print("2. the DLL, one process per link (median of %d): %.4f s; one list of 200: %.5f s a link: %.1fx "
                  "faster (goal: at least 5x)" % (args.single, single, listed, single / listed))
            marks = bench.resident(args.dll, 2000, (201, 2000))
            (host200, helper200), (host2000, helper2000) = marks[201], marks[2000]
            print("3. resident kB after 200 and after 1,999 jobs of 2,000: zelvo-host %d -> %d (%+.1f%%), helper %d -> "
                  "%d (%+.1f%%) (goal: within 10%%)" % (host200, host2000, 100.0 * (host2000 - host200) / host200,
                                                      helper200, helper2000,
                                                      100.0 * (helper2000 - helper200) / max(helper200, 1)))
        finally:
            bench.close()


if __name__ == "__main__":
    main()
