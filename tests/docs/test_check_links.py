#!/usr/bin/env python3
"""check_links.py on made-up checkouts: a broken link or path is caught, a good one passes."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_links.py")

# Each checkout holds these files beside the README and the page under test.
SOURCES = {
    "plugin/Resolve.cpp": "",
    "tests/e2e/README.md": "# End-to-end cases\n",
    "docs/other.md": "# Другой файл\n\n## The options: `--options-file` and more\n\n## Notes\n\n## Notes\n",
}

# (what the case shows, docs/page.md's text, the problem expected in the output, or None)
CASES = [
    ("a link to a file", "[other](other.md)", None),
    ("a link to a folder", "[tests](../tests/e2e/)", None),
    ("a link up to the README", "[back](../README.md#readme)", None),
    ("a heading's anchor, markup dropped", "[o](other.md#the-options---options-file-and-more)", None),
    ("a Russian heading's anchor", "[o](other.md#другой-файл)", None),
    ("a repeated heading's second anchor", "[o](other.md#notes-1)", None),
    ("an anchor in the same file", "# Page\n\n[top](#page)", None),
    ("a link wrapped onto two lines", "[the other\nfile](other.md#notes)", None),
    ("another site's address", "[site](https://example.com/nowhere)", None),
    ("a link in a fenced block", "```\n[x](missing.md)\n```", None),
    ("a link in a code span", "`[x](missing.md)`", None),
    ("a source path that is there", "`plugin/Resolve.cpp` and `tests/e2e/`", None),
    ("a path the build makes", "`build/native/host/zelvo-host`", None),
    ("a path outside the checkout's folders", "`~/.cache/zelvo-host` and `$XDG_CACHE_HOME/x`", None),
    ("a missing file", "[gone](gone.md)", "docs/page.md:1: a link to a file that is not there: gone.md"),
    ("a missing anchor", "text\n[o](other.md#nothing)", "docs/page.md:2: an anchor that no heading of docs/other.md makes"),
    ("a third anchor of a heading twice", "[o](other.md#notes-2)", "an anchor that no heading"),
    ("a missing anchor here", "[o](#nowhere)", "an anchor that no heading of docs/page.md makes"),
    ("a link out of the checkout", "[o](../../outside.md)", "a link out of the checkout"),
    ("a link from the site's root", "[o](/README.md)", "a link from the site's root"),
    ("a source path that is not there", "`plugin/Gone.cpp`", "docs/page.md:1: a path that is not in the checkout: plugin/Gone.cpp"),
    ("a moved folder", "`tests/recordings/`", "a path that is not in the checkout: tests/recordings/"),
]


def make_checkout(root, page):
    files = dict(SOURCES, **{"README.md": "# Readme\n\n[page](docs/page.md)\n", "docs/page.md": page})
    for name, text in files.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class CheckLinks(unittest.TestCase):
    def test_each_link_and_path(self):
        for what, page, problem in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="проверка ссылок ") as folder:
                root = os.path.join(folder, "check out")
                make_checkout(root, page)
                run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
                if problem is None:
                    self.assertEqual((run.returncode, run.stdout.count("\n")), (0, 1), run.stdout)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertIn(problem, run.stdout)
                    self.assertEqual(len(run.stdout.splitlines()), 2, run.stdout)

    def test_a_broken_readme_link_is_caught(self):
        with tempfile.TemporaryDirectory() as folder:
            make_checkout(folder, "# Page\n")
            with open(os.path.join(folder, "README.md"), "a", encoding="utf-8") as f:
                f.write("\n[manual](docs/manual.md#options)\n")
            run = subprocess.run([sys.executable, CHECKER, folder], capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 1)
            self.assertIn("README.md:5: a link to a file that is not there: docs/manual.md#options", run.stdout)


if __name__ == "__main__":
    unittest.main()
