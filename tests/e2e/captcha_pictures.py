"""The captcha's picture and prompt: pictures from the network are bounded before they are
decoded and drawn, a refused one or a cancelled prompt posts nothing, typed blanks are dropped,
the BMP for the plug-in never follows a link planted in its folder, the question is asked on the
terminal whatever the outputs are, or not at all without one, and an answer is posted exactly as
given."""
import os
import resource
import struct
import sys
import unittest
import zlib

from harness import SITE, ServiceCase, dll_mode, file_bytes, pass_on, read_request, site

QUESTION = "Введите текст с изображения:"


def png(width, height, rows=None, declared=None):
    """A PNG of grey pixels; rows=False gives the header and a row's start alone. declared overrides
    the header's size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    w, h = declared or (width, height)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
    raw = b"".join(b"\x00" + bytes((x * 7 + y * 3) & 0xFF for x in range(width)) for y in range(height))
    out += chunk(b"IDAT", zlib.compress(b"\x00" if rows is False else raw, 9))
    return out + chunk(b"IEND", b"")


def plain_png(width, height):
    """A PNG of one colour, made fast at any size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    compressor = zlib.compressobj(9)
    row = b"\x00" + b"\x80" * width
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


class CaptchaPictures(ServiceCase):

    def picture_in_the_way(self, picture):
        """A loopback server in front of the emulator that answers the captcha picture's address
        with these bytes and passes every other request on. Returns its address and the list of
        request lines it passed on."""
        passed = []
        upstream_address = getattr(self, "emulator", self.address)
        self.emulator = upstream_address

        def respond(connection):
            with connection:
                head, body = read_request(connection)
                if not head:
                    return
                request_line = head.split("\r\n")[0]
                if " /disk/capcha/" in request_line:
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n"
                                       b"Content-Length: %d\r\n\r\n" % len(picture) + picture)
                    return
                passed.append(request_line)
                pass_on(connection, head, body, upstream_address)

        return self.serve_raw(respond), passed

    def test_refused_pictures_are_named_and_nothing_is_posted(self):
        cases = [
            ("a broken GIF", b"GIF89a stale", "a broken GIF"),
            ("a header of another kind", b"P6\n1 16777215\n255\n", "not a PNG, JPEG, GIF or BMP picture"),
            ("a header alone, huge", png(0, 0, rows=False, declared=(20000, 20000)), "the PNG is 20000 x 20000"),
            ("pixels over the cap", plain_png(5000, 5000), "the PNG is 5000 x 5000 pixels; at most 4096 x 4096"),
            ("a file over the cap", png(0, 0, rows=False, declared=(10, 10)) + b"\0" * (5 << 20), "larger than 4 MiB"),
        ]
        for what, picture, why in cases:
            with self.subTest(what):
                address, passed = self.picture_in_the_way(picture)
                result = self.resolve(SITE + "captcha.html", "--captcha-answer", "3816", service_at=address)
                self.assertFailure(result, "", code=2)
                refusals = [line for line in result.stderr.splitlines() if "refused the captcha picture" in line]
                self.assertEqual(len(refusals), 1, result.stderr)
                self.assertIn(why, refusals[0])
                self.assertFalse([line for line in passed if line.startswith("POST")], passed)
                self.assertNotIn("captcha answer was wrong", result.stderr)

    def test_a_picture_is_drawn_within_the_window(self):
        # Tall, wide and small pictures alike fit the window, a column and two lines to spare; a
        # window of one column draws nothing, and the answer is asked all the same.
        cases = [((2, 4000), 80), ((4000, 2), 80), ((40, 30), 80), ((40, 30), 1), ((40, 30), 2), ((4000, 4000), 3)]
        for (width, height), columns in cases:
            with self.subTest(size=(width, height), columns=columns):
                self.address, _ = self.picture_in_the_way(plain_png(width, height))
                code, terminal, out, err = self.on_terminal("resolve", SITE + "captcha.html", answers=[b"3816\n"],
                                                            columns=columns)
                self.assertEqual(code, 0, err)
                drawn = [line for line in terminal.splitlines() if "\u2580" in line]
                self.assertLessEqual(len(drawn), 22)  # the window has 24 lines
                self.assertTrue(all(line.count("\u2580") < max(columns, 2) for line in drawn), drawn[:2])
                self.assertEqual(bool(drawn), columns > 1)
                self.assertEqual(terminal.count(QUESTION), 1, terminal[-300:])

    def test_ctrl_d_at_the_captcha_prompt_posts_nothing(self):
        code, terminal, out, err = self.on_terminal("resolve", SITE + "captcha.html", answers=[b"\x04"])
        self.assertEqual(code, 2, err)
        self.assertEqual(out, "")
        self.assertIn("zelvo-host: the captcha prompt was cancelled; nothing is posted", err)
        self.assertNotIn("captcha answer was wrong", err)

    def test_blanks_around_a_captcha_answer_are_dropped(self):
        code, terminal, out, err = self.on_terminal("resolve", SITE + "captcha.html", answers=[b" \t3816 \n"])
        self.assertEqual(code, 0, err)
        result = self.resolve(SITE + "captcha.html", "--captcha-answer", " 3816 ")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("captcha answered from the command line: 3816\n", result.stderr)

    def test_the_pictures_never_follow_a_planted_link(self):
        # A link in the plug-in's folder, where it stores the picture it fetched or the BMP it
        # writes, is replaced by the file; the user's file it points at stays as it was.
        for name in ("ZelvoDisk.bmp", "ZelvoDisk.gif"):
            with self.subTest(name):
                folder = self.path("cache-%s/zelvo-host" % name)
                os.makedirs(folder)
                victim = self.path("victim-" + name)
                with open(victim, "wb") as f:
                    f.write(b"the user's file")
                os.symlink(victim, os.path.join(folder, name))
                result = self.resolve(SITE + "captcha.html", "--captcha-answer", "3816", "--plugin-dir", folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), b"the user's file")
                self.assertFalse(os.path.islink(os.path.join(folder, name)))

    def test_a_picture_that_cannot_be_stored_is_never_answered(self):
        # A full disk where the plug-in stores the picture: the job ends on the line that names
        # the disk's refusal, with nothing posted, not as a wrong code.
        if dll_mode():
            self.skipTest("the limit would bind Wine's own files too")

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (256, 256))

        result = self.resolve(SITE + "captcha.html", "--captcha-answer", "3816", preexec_fn=small_files)
        self.assertEqual((result.returncode, result.stdout), (2, ""), result.stderr)
        self.assertRegex(result.stderr, r"zelvo-host: cannot write \S*/ZelvoDisk\.gif: File too large\n")
        self.assertNotIn("wrong", result.stderr)

    # --- typed on the terminal, or given on the command line ---

    def test_captcha_typed_on_the_terminal(self):
        # Standard output and error go to files: the picture and the question still reach the
        # user, on the terminal; an empty line asks again.
        code, terminal, out, err = self.on_terminal("--download", self.path("downloads"), "resolve",
                                                    SITE + "utf8-captcha.html", answers=[b"\n", b"7150\n"],
                                                    columns=40)
        self.assertEqual(code, 0, err)
        # In a window of 40 columns the picture is scaled down to fit, not wrapped.
        widths = [line.count("\u2580") for line in terminal.splitlines() if "\u2580" in line]
        self.assertTrue(widths and max(widths) < 40, widths)
        self.assertEqual(terminal.count(QUESTION), 2, terminal)
        self.assertIn("\x1b[38;2;", terminal)  # the picture, drawn in colour
        self.assertNotIn(QUESTION, err)
        self.assertEqual(out, site("http://a-{site}/f/utf8-captcha/file.bin#/Карта города.pdf|0|1\n"))
        with open(self.path("downloads/Карта города.pdf"), "rb") as f:
            self.assertEqual(f.read(), file_bytes("utf8-captcha"))

    def test_a_captcha_prompt_ends_without_waiting(self):
        # Without any terminal the host does not ask at all (Ctrl-D at the prompt: above), and
        # posts nothing: the job ends without an answer, in one line that says why.
        result = self.resolve(SITE + "captcha.html", timeout=30)
        self.assertFailure(result, "", code=2)
        self.assertIn("zelvo-host: no terminal to ask for the captcha (give --captcha-answer with one link, or run "
                      "on a terminal); nothing is posted", result.stderr)
        self.assertNotIn("wrong", result.stderr)

    def test_form_answers_arrive_exactly_as_typed(self):
        cases = [
            ("3816", 0),
            ("x=3816", 1),
            ("3816&rep=3816", 1),
            ("3816&x=1", 1),
            ("38+16", 1),
            ("38%16", 1),
            (" 3816", 0),  # blanks around an answer are dropped
            ("3816 ", 0),
        ]
        for answer, code in cases:
            with self.subTest(answer=answer):
                result = self.resolve(SITE + "captcha.html", "--captcha-answer", answer)
                self.assertEqual(result.returncode, code, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
