"""Signals sent to zelvo-host alone, as timeout(1), a service manager or kill send them: the run
ends by that signal and leaves no process of the DLL's helper behind."""
import os
import signal
import subprocess
import time
import unittest

from harness import SITE, ServiceCase, default_signals


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue  # it ended meanwhile
        # "pid (command) state ppid ...": the command may hold blanks and parentheses.
        if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            found.append(int(name))
    return found


def alive(pid):
    """Still there, and not a zombie that only waits for its parent."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def maps(pid, path):
    try:
        with open("/proc/%d/maps" % pid) as f:
            return path in f.read()
    except OSError:
        return False


class Signals(ServiceCase):
    def test_dll_a_signal_to_the_host_alone_during_a_hung_call_ends_its_helper_too(self):
        self.dll_only()
        plugin = self.misbehaving_plugin()
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                host = subprocess.Popen(self.command("--plugin", plugin, "resolve", SITE + "hang.html"),
                                        env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, start_new_session=True,
                                        preexec_fn=default_signals)
                helpers = []
                try:
                    # The helper has loaded the plug-in, whose call for the link never returns.
                    deadline = time.monotonic() + 120
                    while not helpers or not maps(helpers[0], os.path.basename(plugin)):
                        self.assertIsNone(host.poll(), host.stderr.read() if host.poll() is not None else "")
                        self.assertLess(time.monotonic(), deadline, "the helper did not load the plug-in")
                        helpers = children(host.pid)
                        time.sleep(0.05)
                    host.send_signal(number)
                    _, err = host.communicate(timeout=60)
                    self.assertEqual(host.returncode, -number, err)
                    # Not a plug-in that hung or died: the run was ended from outside.
                    self.assertNotIn("the plug-in", err)
                    self.assertEqual([pid for pid in helpers if alive(pid)], [])
                finally:
                    for pid in [host.pid] + helpers:
                        if alive(pid):
                            os.kill(pid, signal.SIGKILL)
                    host.communicate()


if __name__ == "__main__":
    unittest.main()
