#!/usr/bin/env python3
"""Writes orvalis.ico, the program's icon: the logo's orb and orbit, with
the spark in front, as one 32 x 32 image of 16 colours (4 bits per pixel,
a bottom-up BMP with its AND mask, inside an ICO directory).

Colour 0 is black: the masked pixels hold it, so that the XOR image leaves
the screen untouched there. The other 15 colours come from a median cut of
the picture (the renderer and the cut are make_logo.py's).

Usage: python3 make_icon.py [OUTPUT]   (default: orvalis.ico beside this file)
"""
import os
import struct
import sys

from make_logo import Scene, median_cut, nearest, render

SIZE = 32


def icon_picture():
    scene = Scene(cx=16.0, cy=16.0, radius=10.8, a=14.6, b=4.6, tilt_deg=-16.0, half_thickness=1.2)
    head = scene.arc_at(0.35)  # on the front band, right of the orb
    return render(scene, SIZE, SIZE, head, samples=6, matte=None)


def ico_bytes(pixels):
    histogram = {}
    for rgb in pixels:
        if rgb is not None:
            histogram[rgb] = histogram.get(rgb, 0) + 1
    colours = median_cut(histogram, 15)
    palette = [(0, 0, 0)] + colours + [(0, 0, 0)] * (15 - len(colours))
    cache = {}
    indices = [0 if rgb is None else nearest(palette, rgb, cache, 0) for rgb in pixels]

    xor = bytearray()   # 4 bits per pixel, rows bottom-up, 16 bytes each
    mask = bytearray()  # 1 bit per pixel (1 = transparent), rows of 4 bytes
    for y in reversed(range(SIZE)):
        row = indices[y * SIZE:(y + 1) * SIZE]
        xor += bytes(row[x] << 4 | row[x + 1] for x in range(0, SIZE, 2))
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (pixels[y * SIZE + x] is None)
        mask += struct.pack(">I", bits)

    # BITMAPINFOHEADER: the height counts the XOR image and the mask.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    quads = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    image = header + quads + xor + mask
    # ICONDIR, then one ICONDIRENTRY pointing just after it.
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "orvalis.ico")
    with open(out_path, "wb") as f:
        f.write(ico_bytes(icon_picture()))


if __name__ == "__main__":
    main()
