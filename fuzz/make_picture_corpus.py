#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_pictures: small pictures of each kind zelvo-host reads, and
hostile ones (sides over the cap, files cut short, headers that lie).

The JPEG seeds need cjpeg (Debian's libjpeg-turbo-progs). Run it again after changing a seed;
the seeds are kept in the repository.
"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "pictures")


def pixels(width, height):
    return [[((x * 37) & 0xFF, (y * 59) & 0xFF, ((x + y) * 13) & 0xFF) for x in range(width)] for y in range(height)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type=2, depth=8, rows=None, declared=None):
    w, h = declared or (width, height)
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    if rows is None:
        step = depth // 8
        rows = b"".join(b"\x00" + bytes(((x * 31 + y * 17 + c * 7) & 0xFF) for x in range(width)
                                        for c in range(channels * step)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def palette_png(width, height):
    plte = bytes(c for i in range(4) for c in (i * 60, 255 - i * 60, 128))
    rows = b"".join(b"\x00" + bytes((x + y) % 4 for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", plte) + chunk(b"tRNS", b"\x00") + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def lzw(indices, min_code_size):
    """GIF LZW without a dictionary: a clear code before the table would grow a code wider."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes, since_clear = [clear], 0
    for index in indices:
        if since_clear == (1 << width) - end - 2:
            codes.append(clear)
            since_clear = 0
        codes.append(index)
        since_clear += 1
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return bytes([min_code_size]) + blocks + b"\x00"


def gif(width, height, interlace=False, transparent=None, local=False, screen=None, frame=None):
    colours = bytes(c for i in range(4) for c in (i * 80, 200 - i * 50, 40 + i * 30))
    sw, sh = screen or (width, height)
    fw, fh = frame or (width, height)
    out = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x00 if local else 0x81, 0, 0)
    if not local:
        out += colours
    if transparent is not None:
        out += b"\x21\xf9\x04\x01\x00\x00" + bytes([transparent]) + b"\x00"
    out += b"\x21\xfe\x05hello\x00"  # a comment extension
    flags = (0x40 if interlace else 0) | (0x81 if local else 0)
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, fw, fh, flags)
    if local:
        out += colours
    out += lzw([(x * 3 + y) % 4 for y in range(height) for x in range(width)], 2)
    return out + b"\x3b"


def bmp(width, height, bits=24, top_down=False, declared=None, cut=0):
    row = (width * bits // 8 + 3) // 4 * 4
    body = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            line += bytes(((x * 11) & 0xFF, (y * 23) & 0xFF, 90)) + (b"\xff" if bits == 32 else b"")
        body += line + b"\x00" * (row - len(line))
    w, h = declared or (width, -height if top_down else height)
    head = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54)
    head += struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(body), 2835, 2835, 0, 0)
    data = head + bytes(body)
    return data[:len(data) - cut] if cut else data


def jpeg(width, height, *options):
    ppm = b"P6 %d %d 255\n" % (width, height) + bytes(c for row in pixels(width, height) for p in row for c in p)
    with tempfile.NamedTemporaryFile(suffix=".ppm") as source:
        source.write(ppm)
        source.flush()
        return subprocess.run(["cjpeg", *options, source.name], capture_output=True, check=True).stdout


def with_jpeg_size(data, width, height):
    """The JPEG with its frame header's sides replaced."""
    at = data.index(b"\xff\xc0") if b"\xff\xc0" in data else data.index(b"\xff\xc2")
    return data[:at + 5] + struct.pack(">HH", height, width) + data[at + 9:]


def main():
    os.makedirs(OUT, exist_ok=True)
    small_jpeg = jpeg(64, 48)
    progressive = jpeg(64, 48, "-progressive")
    seeds = {
        "png-rgb": png(12, 9),
        "png-grey-alpha": png(7, 5, colour_type=4),
        "png-rgba-16": png(5, 4, colour_type=6, depth=16),
        "png-palette-transparent": palette_png(9, 6),
        "png-tall": png(1, 4096, colour_type=0),
        "png-wide": png(4096, 1, colour_type=0),
        "png-huge-header": png(0, 0, rows=b"\x00", declared=(20000, 20000)),
        "png-over-cap": png(0, 0, rows=b"\x00", declared=(4097, 1)),
        "png-short-pixels": png(0, 0, rows=b"\x00" * 10, declared=(300, 300)),
        "gif": gif(10, 7),
        "gif-interlaced": gif(9, 11, interlace=True),
        "gif-transparent-local": gif(6, 6, transparent=2, local=True),
        "gif-huge-frame": gif(4, 4, frame=(65535, 65535)),
        "gif-huge-screen": gif(4, 4, screen=(65535, 65535)),
        "gif-cut": gif(10, 7)[:-12],
        "bmp-24": bmp(5, 3),
        "bmp-32-top-down": bmp(4, 4, bits=32, top_down=True),
        "bmp-huge": bmp(2, 2, declared=(100000, 100000)),
        "bmp-lowest-height": bmp(2, 2, declared=(2, -2147483648)),
        "bmp-cut": bmp(8, 8, cut=40),
        "jpeg": small_jpeg,
        "jpeg-progressive": progressive,
        "jpeg-grey": jpeg(16, 16, "-grayscale"),
        "jpeg-cut": small_jpeg[:len(small_jpeg) - 400],
        "jpeg-progressive-cut": progressive[:len(progressive) - 400],
        "jpeg-huge-header": with_jpeg_size(small_jpeg, 60000, 60000),
        "pnm-header": b"P6\n1 16777215\n255\n",
        "empty": b"",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
