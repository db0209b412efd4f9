#!/usr/bin/env python3
"""Draws the two pictures of the connection hint dialog as PNG files in resources/Data.

Hint_Transfer.png (236 x 164): the instrument's PC-transfer symbol, a laptop with an arrow
pointing at it. Hint_Display640.png (418 x 386): the instrument's display in its
PC-connection state. Plain shapes on white, written with zlib only.
"""
import pathlib
import struct
import zlib

WHITE, GREY, DARK, BLUE, SCREEN = (255, 255, 255), (190, 190, 190), (40, 40, 40), (20, 90, 200), (220, 235, 250)


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [[WHITE] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.rows[y]
            for x in range(max(0, x0), min(self.width, x1)):
                row[x] = colour

    def frame(self, x0, y0, x1, y1, colour, line=3):
        self.rect(x0, y0, x1, y0 + line, colour)
        self.rect(x0, y1 - line, x1, y1, colour)
        self.rect(x0, y0, x0 + line, y1, colour)
        self.rect(x1 - line, y0, x1, y1, colour)

    def arrow_down(self, cx, y0, y1, colour):
        self.rect(cx - 6, y0, cx + 6, y1 - 18, colour)
        for i in range(18):
            self.rect(cx - 18 + i, y1 - 18 + i, cx + 18 - i, y1 - 17 + i, colour)

    def png(self):
        raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in self.rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def transfer_symbol():
    c = Canvas(236, 164)
    c.rect(58, 70, 178, 140, DARK)        # laptop lid
    c.rect(64, 76, 172, 134, SCREEN)      # its screen
    c.rect(40, 140, 196, 152, GREY)       # keyboard base
    c.arrow_down(118, 6, 68, BLUE)        # arrow onto the laptop
    return c


def display_640():
    c = Canvas(418, 386)
    c.frame(10, 10, 408, 376, DARK, 6)    # instrument display
    c.rect(16, 16, 402, 60, BLUE)         # title bar
    c.rect(30, 26, 200, 50, WHITE)        # title text block
    c.arrow_down(209, 80, 170, BLUE)      # transfer to the PC in progress
    c.rect(129, 180, 289, 290, DARK)      # laptop lid
    c.rect(137, 188, 281, 282, SCREEN)
    c.rect(105, 290, 313, 306, GREY)
    return c


if __name__ == "__main__":
    out = pathlib.Path(__file__).resolve().parent / "Data"
    out.mkdir(exist_ok=True)
    (out / "Hint_Transfer.png").write_bytes(transfer_symbol().png())
    (out / "Hint_Display640.png").write_bytes(display_640().png())
