"""The download's progress line on a terminal: it fits the terminal's width, so that each update
overwrites the last, and a terminal too narrow for it gets none."""
import os
import re
import sys
import unittest

from harness import SITE, ServiceCase


class ProgressLine(ServiceCase):

    def test_the_progress_line_fits_the_terminal_or_is_left_out(self):
        self.address = self.another_service("--file-pace", "200")  # 16 pieces: about 3 s
        # columns, the words the widest update holds (None: no progress line at all)
        cases = [(1, None), (19, None), (24, " KiB of 64 KiB"), (80, " s left")]
        for columns, words in cases:
            with self.subTest(columns=columns):
                folder = self.path("downloads-%d" % columns)
                code, terminal, out, err = self.on_terminal("--download", folder, "resolve", SITE + "public.html",
                                                            answers=[], columns=columns, outputs_on_terminal=True)
                self.assertEqual(code, 0, terminal[-500:])
                self.assertEqual(len(os.listdir(folder)), 1)
                # Each update returns to the line's start, writes it and clears what was left.
                updates = re.findall("\r([^\r\n]*)\x1b\\[K", terminal)
                if words is None:
                    self.assertEqual(updates, [], terminal[-500:])
                    continue
                self.assertTrue(updates, terminal[-500:])
                self.assertLessEqual(max(len(update) for update in updates), columns - 1, updates)
                self.assertIn(words, max(updates, key=len))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
