#!/usr/bin/python3
"""Checks the five screen pictures in this folder (Python standard library only).

Run from anywhere:  python3 firmware/assets/check_pictures.py [FILE.bmp ...]

For each picture it parses the BMP headers and fails (exit status 1) unless the file is
exactly what lcd_putWallpaper expects and what make_pictures.py writes:
  'BM', file size 38518, pixel array at offset 118 (14 + 40 + 64), BITMAPINFOHEADER of 40
  bytes, width 320, height +240 (rows bottom-up), 1 plane, 4 bits per pixel, no
  compression, image size 38400, 16 colours, a grey palette from black (index 0) to white
  (index 15).
It also checks the areas the firmware draws over with black text on white: the clock line
at the top right on every picture, and the instruction box at the top left on the product
pages. Both must be plain white (palette index 15).
"""
import os
import struct
import sys

WIDTH, HEIGHT = 320, 240
ROW_BYTES = WIDTH // 2
IMAGE_SIZE = ROW_BYTES * HEIGHT          # 38400
PIXEL_OFFSET = 14 + 40 + 16 * 4          # 118
FILE_SIZE = PIXEL_OFFSET + IMAGE_SIZE    # 38518
WHITE_INDEX = 15

NAMES = ("MENU", "FRUTAS1", "FRUTAS2", "VERDURAS1", "VERDURAS2")
PRODUCT_PAGES = ("FRUTAS1", "FRUTAS2", "VERDURAS1", "VERDURAS2")

# Screen rectangles (x0, y0, x1, y1), inclusive, that must stay white.
CLOCK_AREA = (210, 5, 310, 24)   # the clock line: blanks from x 215, digits at y 7..22
BOX_AREA = (5, 5, 204, 54)       # the instruction box and its inside


def read_picture(path):
    """Parses a picture, asserts its format and returns its rows top to bottom as lists of
    palette indices (row 0 is the top of the screen)."""
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) == FILE_SIZE, f"{path}: {len(data)} bytes, expected {FILE_SIZE}"
    magic, size, res1, res2, offset = struct.unpack_from("<2sIHHI", data, 0)
    assert magic == b"BM", f"{path}: signature {magic!r}"
    assert size == FILE_SIZE, f"{path}: header file size {size}"
    assert (res1, res2) == (0, 0), f"{path}: reserved fields {res1}, {res2}"
    assert offset == PIXEL_OFFSET, f"{path}: pixel array offset {offset}"
    (hsize, width, height, planes, bpp, compression, image_size,
     _xppm, _yppm, colours, important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    assert hsize == 40, f"{path}: info header size {hsize}"
    assert (width, height) == (WIDTH, HEIGHT), f"{path}: {width}x{height}"
    assert planes == 1, f"{path}: planes {planes}"
    assert bpp == 4, f"{path}: {bpp} bits per pixel"
    assert compression == 0, f"{path}: compression {compression}"
    assert image_size == IMAGE_SIZE, f"{path}: image size {image_size}"
    assert colours == 16, f"{path}: {colours} colours"
    assert important in (0, 16), f"{path}: {important} important colours"
    for i in range(16):
        b, g, r, zero = data[54 + 4 * i: 58 + 4 * i]
        assert (b, g, r, zero) == (17 * i, 17 * i, 17 * i, 0), \
            f"{path}: palette entry {i} is {(r, g, b, zero)}"
    rows = []
    for stored in range(HEIGHT):          # the first stored row is the bottom of the screen
        start = PIXEL_OFFSET + stored * ROW_BYTES
        row = []
        for byte in data[start:start + ROW_BYTES]:
            row.extend((byte >> 4, byte & 0x0F))   # left pixel in the high nibble
        rows.append(row)
    rows.reverse()
    return rows


def assert_white(name, rows, area, what):
    x0, y0, x1, y1 = area
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            assert rows[y][x] == WHITE_INDEX, \
                f"{name}: {what} not plain white at ({x}, {y}): index {rows[y][x]}"


def check(path):
    name = os.path.splitext(os.path.basename(path))[0]
    rows = read_picture(path)
    assert_white(name, rows, CLOCK_AREA, "clock line")
    if name in PRODUCT_PAGES:
        assert_white(name, rows, BOX_AREA, "instruction box")
    # A picture that is one flat colour has lost its drawing.
    assert len({v for row in rows for v in row}) >= 8, f"{name}: fewer than 8 grey levels"
    return rows


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    paths = argv[1:] or [os.path.join(here, n + ".bmp") for n in NAMES]
    failed = False
    for path in paths:
        try:
            check(path)
            print(f"ok   {path}")
        except (AssertionError, OSError) as e:
            print(f"FAIL {e}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
