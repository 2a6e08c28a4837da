#!/usr/bin/env python3
"""Draws warning.png: a yellow warning triangle with a dark outline and a black exclamation
mark on a transparent background, 56 x 55 pixels, 8-bit RGBA, not interlaced.

Pure Python (zlib only) so that the image can be redrawn on any machine with python3:
    python3 App/Binary/draw_warning.py App/Binary/warning.png
The output is deterministic; running it again gives the same bytes.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 56, 55
SUBSAMPLES = 4  # per axis; 16 samples per pixel smooth the edges

YELLOW = (255, 204, 0)
OUTLINE = (51, 51, 51)
BLACK = (0, 0, 0)

# The sign is every point within CORNER_RADIUS of this inner triangle, so its corners are round.
TRIANGLE = [(28.0, 9.0), (7.5, 46.5), (48.5, 46.5)]
CORNER_RADIUS = 3.5
OUTLINE_WIDTH = 2.2

# Exclamation mark: a bar that narrows towards the bottom, and a round dot.
BAR_TOP, BAR_BOTTOM = (28.0, 19.0), (28.0, 35.0)
BAR_TOP_RADIUS, BAR_BOTTOM_RADIUS = 3.2, 2.2
DOT_CENTRE, DOT_RADIUS = (28.0, 42.0), 3.0


def segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy), t


def triangle_distance(p):
    """Signed distance to the triangle's edge: negative inside."""
    distance = min(segment_distance(p, TRIANGLE[i], TRIANGLE[(i + 1) % 3])[0] for i in range(3))
    inside = True
    for i in range(3):
        (ax, ay), (bx, by) = TRIANGLE[i], TRIANGLE[(i + 1) % 3]
        if (bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax) > 0:
            inside = False
    return -distance if inside else distance


def in_exclamation_mark(p):
    distance, t = segment_distance(p, BAR_TOP, BAR_BOTTOM)
    if distance <= BAR_TOP_RADIUS + (BAR_BOTTOM_RADIUS - BAR_TOP_RADIUS) * t:
        return True
    return math.hypot(p[0] - DOT_CENTRE[0], p[1] - DOT_CENTRE[1]) <= DOT_RADIUS


def sample(p):
    """Colour and alpha of one sample point, or None where the background shows."""
    d = triangle_distance(p) - CORNER_RADIUS
    if d > 0:
        return None
    if d > -OUTLINE_WIDTH:
        return OUTLINE
    return BLACK if in_exclamation_mark(p) else YELLOW


def pixel(x, y):
    red = green = blue = covered = 0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            colour = sample((x + (sx + 0.5) / SUBSAMPLES, y + (sy + 0.5) / SUBSAMPLES))
            if colour is not None:
                red += colour[0]
                green += colour[1]
                blue += colour[2]
                covered += 1
    if covered == 0:
        return (0, 0, 0, 0)
    alpha = round(255 * covered / (SUBSAMPLES * SUBSAMPLES))
    return (round(red / covered), round(green / covered), round(blue / covered), alpha)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes():
    rows = b""
    for y in range(HEIGHT):
        rows += b"\x00"  # filter type: none
        for x in range(WIDTH):
            rows += bytes(pixel(x, y))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: draw_warning.py OUTPUT.png")
    with open(sys.argv[1], "wb") as output:
        output.write(png_bytes())
