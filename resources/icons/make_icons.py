#!/usr/bin/env python3
"""Draws the main icon, one period of a sine over a grid of memory cells, as
32-bit RGBA PNGs in the six sizes the program ships. Standard library only:
run it again after changing the artwork and commit the PNGs."""

import math
import pathlib
import struct
import zlib

SIZES = (256, 128, 64, 48, 32, 16)
SUBSAMPLES = 4  # per axis: anti-aliasing by averaging 16 points a pixel

BACKGROUND = (24, 44, 84)
GRID = (70, 110, 170)
CURVE = (255, 176, 32)


def inside_rounded_square(u, v, radius=0.18):
    """u, v in 0..1; the icon's tile with rounded corners."""
    cu = min(max(u, radius), 1 - radius)
    cv = min(max(v, radius), 1 - radius)
    return (u - cu) ** 2 + (v - cv) ** 2 <= radius**2


def on_grid(u, v, size):
    """Lines of an 8 x 8 grid of memory cells inside a margin, at least one pixel wide."""
    margin, cells = 0.12, 8
    if not (margin <= u <= 1 - margin and margin <= v <= 1 - margin):
        return False
    half_width = max(0.5 / size, 0.006)
    step = (1 - 2 * margin) / cells
    du = (u - margin) / step
    dv = (v - margin) / step
    return (abs(du - round(du)) * step <= half_width) or (abs(dv - round(dv)) * step <= half_width)


def on_curve(u, v, size):
    """One sine period across the grid; the distance is the vertical one scaled by the slope."""
    margin = 0.12
    if not (margin <= u <= 1 - margin):
        return False
    phase = (u - margin) / (1 - 2 * margin) * 2 * math.pi
    amplitude = 0.36
    y = 0.5 - amplitude * math.sin(phase)
    slope = -amplitude * math.cos(phase) * 2 * math.pi / (1 - 2 * margin)
    distance = abs(v - y) / math.sqrt(1 + slope * slope)
    return distance <= max(1.1 / size, 0.035)


def pixel(x, y, size):
    totals = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            u = (x + (sx + 0.5) / SUBSAMPLES) / size
            v = (y + (sy + 0.5) / SUBSAMPLES) / size
            if not inside_rounded_square(u, v):
                continue
            colour = CURVE if on_curve(u, v, size) else GRID if on_grid(u, v, size) else BACKGROUND
            for i in range(3):
                totals[i] += colour[i]
            totals[3] += 1
    covered = totals[3]
    if covered == 0:
        return (0, 0, 0, 0)
    return tuple(round(c / covered) for c in totals[:3]) + (round(255 * covered / SUBSAMPLES**2),)


def png(size):
    rows = b"".join(b"\0" + bytes(c for x in range(size) for c in pixel(x, y, size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits a channel, RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    folder = pathlib.Path(__file__).resolve().parent
    for size in SIZES:
        (folder / f"quarnel_{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
