"""Every path the plug-in names passes one rule before anything there is opened or looked at: it
writes in its own folder only, and reads there and in the download folder. Driven by the test
plug-in that misbehaves, with the native library and with the DLL, for every service that takes a
path."""
import os
import sys
import unittest

from harness import SITE, ServiceCase, bmp, dll_mode


# The services that take a path: the plug-in's request, with PATH for the path, and whether the
# service writes there.
SERVICES = [
    ("HostSaveFile", "save:PATH", True),
    ("HostGetPage", "get:PATH", True),
    ("ArrToPic", "write:2:2:PATH", True),
    ("GetPicSize", "size:PATH", False),
    ("PicToArr", "read:2:2:PATH", False),
    ("ShowHAWindow", "prompt:PATH|Code?", False),
]


class PluginPaths(ServiceCase):

    def snapshot(self, folder):
        """Every file below the folder with its bytes, links as their targets."""
        files = {}
        for root, folders, names in os.walk(folder):
            for name in names + [f for f in folders if os.path.islink(os.path.join(root, f))]:
                path = os.path.join(root, name)
                if os.path.islink(path):
                    files[path] = "-> " + os.readlink(path)
                else:
                    with open(path, "rb") as f:
                        files[path] = f.read()
        return files

    def test_every_path_the_plugin_names_passes_one_rule(self):
        plugin = self.misbehaving_plugin()
        folder = self.path("cache/zelvo-host")  # the plug-in's folder
        outside = self.path("outside")
        os.makedirs(folder)
        os.makedirs(outside)
        for where in (folder, outside):
            with open(os.path.join(where, "small.bmp"), "wb") as f:
                f.write(bmp(2, 2))
        os.symlink(outside, os.path.join(folder, "link"))
        wine = (lambda path: "Z:" + path.replace("/", "\\")) if dll_mode() else (lambda path: path)
        def inside(service, writes, prefix=""):
            """A file of the plug-in's folder: a new one of its own for a service that writes."""
            return prefix + service + ".bmp" if writes else "small.bmp"
        # The kinds of path, each for a service (its name keeps the files of one service apart). The
        # first three are served; a ".." is taken by the name, so that the answer says nothing of
        # whether the folder before it is there.
        served = ("inside", "through a folder that is there", "through a folder that is not")
        kinds = [
            ("inside", lambda service, writes: "{folder}" + inside(service, writes)),
            ("through a folder that is there",
             lambda service, writes: wine(outside + "/../cache/zelvo-host/" + inside(service, writes, "there-"))),
            ("through a folder that is not",
             lambda service, writes: wine(self.path("missing") + "/../cache/zelvo-host/" + inside(service, writes, "not-"))),
            ("..", lambda service, writes: "{folder}../../outside/small.bmp"),
            ("absolute", lambda service, writes: wine(os.path.join(outside, "small.bmp"))),
            ("a link out of the folder", lambda service, writes: "{folder}link/small.bmp"),
            ("a missing file outside", lambda service, writes: wine(os.path.join(outside, service + ".bmp"))),
        ]
        cases = []
        for service, request, writes in SERVICES:
            for kind, path in kinds:
                cases.append((service, kind, writes, request.replace("PATH", path(service, writes))))
        before = self.snapshot(outside)
        # A first request that says nothing parts the run's own lines from the cases'; it gives the
        # picture services a pixel block of 2 x 2.
        self.env["ZT_CRASHING_CALLS"] = "*".join(["len:6:2"] + [request for _, _, _, request in cases])
        result = self.resolve(SITE + "calls.html", "--plugin", plugin, "--captcha-answer", "abc",
                              timeout=120 if dll_mode() else 30)
        self.assertEqual(result.returncode, 2, result.stderr)
        # Each request's log line, and the host's lines said since the previous one's.
        answered = []
        lines = []
        for line in result.stderr.splitlines():
            if line.startswith("returned: "):
                answered.append((lines, line.rpartition(" -> ")[2]))
                lines = []
            elif line.startswith("zelvo-host: "):
                lines.append(line)
        self.assertEqual(len(answered), len(cases) + 1, result.stderr)
        stays = ": the plug-in's files stay in its folder " + os.path.realpath(folder)
        refusals = {}
        for (service, kind, writes, request), (host_lines, reply) in zip(cases, answered[1:]):
            with self.subTest(service=service, kind=kind):
                refused = [line for line in host_lines if line.startswith(
                    ("zelvo-host: refused to read /", "zelvo-host: refused to write /",
                     "zelvo-host: refused the plug-in's path "))]
                if kind in served:
                    self.assertEqual(refused, [], host_lines)
                    if service == "GetPicSize":
                        self.assertEqual(reply, "2|2")
                    if service == "ShowHAWindow":
                        self.assertEqual(reply, "abc")
                else:
                    # One line, and nothing else said: no reply, no word about the file.
                    self.assertEqual(host_lines, refused, host_lines)
                    self.assertEqual(len(refused), 1, host_lines)
                    verb = "write" if writes else "read"
                    self.assertTrue(refused[0].startswith("zelvo-host: refused to %s /" % verb), refused[0])
                    self.assertTrue(refused[0].endswith(stays), refused[0])
                    self.assertEqual(reply, "(none)")
                    refusals[service, kind] = refused[0]
        # A file that is there and one that is not are refused in the same words.
        for service, _, _ in SERVICES:
            with self.subTest(service=service, kind="existence"):
                there = refusals[service, "absolute"].replace(os.path.join(outside, "small.bmp"), "PATH")
                missing = refusals[service, "a missing file outside"].replace(
                    os.path.join(outside, service + ".bmp"), "PATH")
                self.assertEqual(there, missing)
        self.assertEqual(self.snapshot(outside), before)
        for service, _, writes in SERVICES:
            for prefix in ("", "there-", "not-"):
                self.assertEqual(os.path.exists(os.path.join(folder, prefix + service + ".bmp")),
                                 service in ("HostSaveFile", "ArrToPic"), prefix + service)

    def test_the_wine_prefix_in_the_plugins_folder_is_not_the_plugins_to_write(self):
        # Nor is the lock or a mark that zelvo-host keeps beside it: a plug-in that replaced the
        # lock would let two first starts make one prefix.
        if dll_mode():
            self.skipTest("the DLL's runs keep their prefix in the build folder")
        plugin = self.misbehaving_plugin()
        folder = self.path("cache/zelvo-host")
        # Named as it is (the folder itself) and through a link in the plug-in's folder, whose name
        # the lock and marks stand beside.
        elsewhere = self.path("elsewhere-prefix")
        os.makedirs(elsewhere)
        os.makedirs(os.path.join(folder, "wine32"))
        os.symlink(elsewhere, os.path.join(folder, "linked32"))
        for name, inside in (("wine32", os.path.join(folder, "wine32")), ("linked32", elsewhere)):
            with self.subTest(name):
                self.env["ZELVO_WINEPREFIX"] = os.path.join(folder, name)
                # A path that ends in a separator names a folder, never a file to write.
                paths = ["{folder}NAME", "{folder}NAME/", "{folder}NAME/.", "{folder}NAME/system.reg",
                         "{folder}NAME.lock", "{folder}NAME.making", "{folder}./NAME.broken-1",
                         "{folder}NAME.lock/"]
                requests = [request.replace("PATH", path.replace("NAME", name))
                            for _, request, writes in SERVICES if writes for path in paths]
                self.env["ZT_CRASHING_CALLS"] = "*".join(["len:6:2"] + requests)
                result = self.resolve(SITE + "calls.html", "--plugin", plugin, timeout=30)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.count("zelvo-host: refused to write "), len(requests), result.stderr)
                self.assertEqual(sorted(os.listdir(folder)), ["linked32", "wine32"])
                self.assertTrue(os.path.islink(os.path.join(folder, "linked32")))
                self.assertEqual(os.listdir(inside), [])

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
