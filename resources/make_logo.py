#!/usr/bin/env python3
"""Writes logo.gif, the installer's animated logo: a navy orb inside a tilted
gold orbit, with a spark of light running once round the orbit.

GIF89a, 102 x 59, a 128-colour global table, 31 frames: the first is the
whole picture, the other 30 cover 97 x 55 pixels at (2, 2) and hold only the
pixels that change (the rest is the transparent index 74, which leaves the
picture beneath). Every frame: transparent index 74, disposal 1 (keep),
delays of 0, 30 or 40 ms; a NETSCAPE2.0 block loops for ever.

The GIF and LZW encoding is our own (no imaging library); the output is
the same byte for byte on every run. The scene renderer is shared with
make_icon.py.

Usage: python3 make_logo.py [OUTPUT]   (default: logo.gif beside this file)
"""
import math
import os
import struct
import sys

WIDTH, HEIGHT = 102, 59
COLOURS = 128
TRANSPARENT = 74
SUB_RECT = (2, 2, 97, 55)  # left, top, width, height of frames 2 to 31
STEPS = 30                 # spark positions, one per frame after the first
MATTE = (222, 220, 214)    # the light grey that edge pixels are blended with


# ---------------------------------------------------------------------------
# Scene: orb, orbit and spark, rendered with supersampling
# ---------------------------------------------------------------------------

def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


class Scene:
    """Geometry in pixels: orb centre and radius, orbit semi-axes, tilt and
    half thickness. Points of the orbit in its upper half lie behind the orb."""

    def __init__(self, cx, cy, radius, a, b, tilt_deg, half_thickness):
        self.cx, self.cy, self.r = cx, cy, radius
        self.a, self.b, self.t = a, b, half_thickness
        self.cos = math.cos(math.radians(tilt_deg))
        self.sin = math.sin(math.radians(tilt_deg))
        # Arc length along the orbit, so the spark runs at an even speed.
        n = 720
        self.arc = [0.0]
        prev = self.orbit_point(0.0)
        for i in range(1, n + 1):
            p = self.orbit_point(2 * math.pi * i / n)
            self.arc.append(self.arc[-1] + math.dist(prev, p))
            prev = p
        self.length = self.arc[-1]

    def orbit_point(self, angle):
        u, v = self.a * math.cos(angle), self.b * math.sin(angle)
        return (self.cx + u * self.cos - v * self.sin, self.cy + u * self.sin + v * self.cos)

    def arc_at(self, angle):
        f = (angle % (2 * math.pi)) / (2 * math.pi) * (len(self.arc) - 1)
        i = min(int(f), len(self.arc) - 2)
        return self.arc[i] + (self.arc[i + 1] - self.arc[i]) * (f - i)

    def angle_at(self, arc):
        arc %= self.length
        lo, hi = 0, len(self.arc) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            lo, hi = (mid, hi) if self.arc[mid] <= arc else (lo, mid)
        f = lo + (arc - self.arc[lo]) / (self.arc[hi] - self.arc[lo])
        return 2 * math.pi * f / (len(self.arc) - 1)

    def ring_hit(self, x, y):
        """(signed distance / half thickness, orbit angle) when (x, y) is on the band."""
        dx, dy = x - self.cx, y - self.cy
        u = dx * self.cos + dy * self.sin
        v = -dx * self.sin + dy * self.cos
        f = math.hypot(u / self.a, v / self.b)
        if f == 0:
            return None
        grad = math.hypot(u / (self.a * self.a), v / (self.b * self.b)) / f
        d = (f - 1) / grad
        if abs(d) > self.t:
            return None
        return d / self.t, math.atan2(v / self.b, u / self.a)

    def ring_colour(self, s, angle):
        front = math.sin(angle)  # 1 nearest the viewer, -1 farthest
        light = (1 - 0.5 * s * s) * (0.70 + 0.30 * front) - 0.12 * s
        colour = mix((96, 58, 6), (236, 176, 44), light / 0.75)
        return mix(colour, (255, 238, 160), (light - 0.78) / 0.25)

    def sphere_colour(self, x, y):
        nx, ny = (x - self.cx) / self.r, (y - self.cy) / self.r
        nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
        lx, ly, lz = -0.48, -0.62, 0.62
        norm = math.sqrt(lx * lx + ly * ly + lz * lz)
        lx, ly, lz = lx / norm, ly / norm, lz / norm
        diffuse = max(0.0, nx * lx + ny * ly + nz * lz)
        colour = mix((6, 10, 52), (34, 82, 196), diffuse ** 1.2)
        rim = (1 - nz) ** 3
        colour = mix(colour, (96, 160, 255), 0.55 * rim * (0.4 + 0.6 * max(0.0, ny)))
        # Specular: the reflection of the light towards the viewer.
        rz = 2 * diffuse * nz - lz
        colour = mix(colour, (236, 244, 255), max(0.0, rz) ** 28 * 1.1)
        return colour

    def spark_glow(self, arc, head):
        """Light of the spark at arc position `arc` of the band, head at `head`."""
        delta = (arc - head + self.length / 2) % self.length - self.length / 2
        glow = math.exp(-(delta / 2.8) ** 2)
        if delta < 0:  # the tail trails behind the head
            glow = max(glow, 0.75 * math.exp(delta / 9.0))
        return glow


def render(scene, width, height, head_arc, samples=4, matte=MATTE):
    """RGB pixels, row by row, with the spark at `head_arc` (None: no spark).
    Pixels less than half covered are None (transparent); the others are
    blended with `matte` by their coverage (None: not blended)."""
    hx, hy, head_front = None, None, False
    if head_arc is not None:
        angle = scene.angle_at(head_arc)
        hx, hy = scene.orbit_point(angle)
        head_front = math.sin(angle) > 0
    pixels = []
    for py in range(height):
        for px in range(width):
            total, hits = [0.0, 0.0, 0.0], 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    colour = sample(scene, x, y, head_arc, hx, hy, head_front)
                    if colour is not None:
                        hits += 1
                        for c in range(3):
                            total[c] += colour[c]
            coverage = hits / (samples * samples)
            if coverage < 0.5:
                pixels.append(None)
                continue
            mean = [t / hits for t in total]
            if matte is not None:
                mean = [m * coverage + k * (1 - coverage) for m, k in zip(mean, matte)]
            pixels.append(tuple(int(round(m)) for m in mean))
    return pixels


def sample(scene, x, y, head_arc, hx, hy, head_front):
    ring = scene.ring_hit(x, y)
    in_sphere = (x - scene.cx) ** 2 + (y - scene.cy) ** 2 < scene.r * scene.r
    if ring is not None and (ring[1] > 0 or not in_sphere):  # front band, or back band beside the orb
        colour = scene.ring_colour(*ring)
        if head_arc is not None:
            glow = scene.spark_glow(scene.arc_at(ring[1]), head_arc)
            colour = mix(colour, (255, 252, 228), glow)
    elif in_sphere:
        colour = scene.sphere_colour(x, y)
    else:
        return None
    if head_front:
        # A four-pointed twinkle at the head, drawn only where the logo is
        # opaque already: disposal 1 cannot erase what a frame adds.
        dx, dy = abs(x - hx), abs(y - hy)
        ray = max(math.exp(-dx / 4.5 - (dy / 0.7) ** 2), math.exp(-dy / 3.5 - (dx / 0.7) ** 2))
        core = math.exp(-(dx * dx + dy * dy) / 3.0)
        colour = mix(colour, (255, 255, 250), max(ray, core))
    return colour


# ---------------------------------------------------------------------------
# Palette: median cut over the colours of every frame
# ---------------------------------------------------------------------------

def median_cut(histogram, count):
    """At most `count` colours for `histogram` {rgb: pixels}, deterministic."""
    boxes = [sorted(histogram.items())]
    while len(boxes) < count:
        best, best_range, best_channel = None, 0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for c in range(3):
                values = [rgb[c] for rgb, _ in box]
                spread = max(values) - min(values)
                if spread > best_range:
                    best, best_range, best_channel = i, spread, c
        if best is None:
            break
        box = sorted(boxes[best], key=lambda item: (item[0][best_channel], item[0]))
        half, running, cut = sum(n for _, n in box) / 2, 0, 1
        for j, (_, n) in enumerate(box[:-1]):
            running += n
            cut = j + 1
            if running >= half:
                break
        boxes[best:best + 1] = [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        weight = sum(n for _, n in box)
        palette.append(tuple(int(round(sum(rgb[c] * n for rgb, n in box) / weight))
                             for c in range(3)))
    return sorted(palette, key=lambda rgb: (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2], rgb))


def nearest(palette, rgb, cache, skip=None):
    """Index of the palette colour closest to `rgb`, never `skip`."""
    if rgb not in cache:
        cache[rgb] = min((i for i in range(len(palette)) if i != skip),
                         key=lambda i: sum((p - q) ** 2 for p, q in zip(palette[i], rgb)))
    return cache[rgb]


# ---------------------------------------------------------------------------
# GIF writing: LZW, sub-blocks, blocks
# ---------------------------------------------------------------------------

def lzw_encode(indices, min_code_size):
    """Variable-width LZW codes, least significant bit first. A clear code
    starts the stream and follows every filling of the 4096-code table."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    bits, bit_count = 0, 0

    def emit(code, width):
        nonlocal bits, bit_count
        bits |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            bit_count -= 8

    width, next_code, table = min_code_size + 1, end + 1, {}
    emit(clear, width)
    prefix = indices[0]
    for pixel in indices[1:]:
        key = (prefix, pixel)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix, width)
        table[key] = next_code
        next_code += 1
        # The decoder learns each code one step later, hence ">" and not ">=".
        if next_code > (1 << width) and width < 12:
            width += 1
        if next_code == 4096:
            emit(clear, width)
            width, next_code, table = min_code_size + 1, end + 1, {}
        prefix = pixel
    emit(prefix, width)
    emit(end, width)
    if bit_count:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")


def gif_frame(rect, indices, delay_cs):
    left, top, width, height = rect
    control = struct.pack("<BBBBHBB", 0x21, 0xF9, 4, (1 << 2) | 1, delay_cs, TRANSPARENT, 0)
    descriptor = struct.pack("<BHHHHB", 0x2C, left, top, width, height, 0)
    min_code_size = 7  # 128 colours
    return control + descriptor + bytes([min_code_size]) + sub_blocks(lzw_encode(indices, min_code_size))


def write_gif(path, palette, frames):
    """`frames`: (rect, indices, delay in centiseconds) in order."""
    size_bits = (COLOURS.bit_length() - 2)  # 2^(n+1) entries
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", WIDTH, HEIGHT, 0x80 | (7 << 4) | size_bits, TRANSPARENT, 0)
    for rgb in palette:
        out += bytes(rgb)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\0"  # loop for ever
    for rect, indices, delay in frames:
        out += gif_frame(rect, indices, delay)
    out += b"\x3B"
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------------------
# The logo
# ---------------------------------------------------------------------------

def logo_scene():
    return Scene(cx=51.0, cy=29.5, radius=23.0, a=46.5, b=11.5, tilt_deg=-9.0, half_thickness=1.6)


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "logo.gif")
    scene = logo_scene()
    # Step 0 (and 30, the same picture) hides the spark behind the orb, so the
    # first frame is the plain logo; the spark then runs once round the orbit.
    start = scene.arc_at(-math.pi / 2)
    heads = [start + scene.length * k / STEPS for k in range(STEPS + 1)]
    pictures = [render(scene, WIDTH, HEIGHT, head) for head in heads]

    histogram = {}
    for picture in pictures:
        for rgb in picture:
            if rgb is not None:
                histogram[rgb] = histogram.get(rgb, 0) + 1
    colours = median_cut(histogram, COLOURS - 1)
    colours += [(0, 0, 0)] * (COLOURS - 1 - len(colours))
    palette = colours[:TRANSPARENT] + [MATTE] + colours[TRANSPARENT:]
    cache = {}
    indexed = [[TRANSPARENT if rgb is None else nearest(palette, rgb, cache, TRANSPARENT) for rgb in picture]
               for picture in pictures]

    # Frame 1 is whole; each later frame holds the pixels that differ from
    # the picture shown so far. Disposal 1 never erases a pixel, so every
    # picture must be opaque wherever the one before it was.
    frames = [((0, 0, WIDTH, HEIGHT), indexed[0], 0)]
    left, top, width, height = SUB_RECT
    shown = indexed[0]
    for step in range(1, STEPS + 1):
        target = indexed[step]
        changes = []
        for i, (old, new) in enumerate(zip(shown, target)):
            if old != new:
                assert new != TRANSPARENT and old != TRANSPARENT, "the silhouette must not change"
                x, y = i % WIDTH, i // WIDTH
                assert left <= x < left + width and top <= y < top + height, (x, y)
                changes.append(i)
        delta = [TRANSPARENT] * (width * height)
        for i in changes:
            x, y = i % WIDTH, i // WIDTH
            delta[(y - top) * width + (x - left)] = target[i]
        angle = scene.angle_at(heads[step])
        delay = 3 if math.sin(angle) > 0 else 4  # quicker across the front
        frames.append((SUB_RECT, delta, delay))
        shown = target
    write_gif(out_path, palette, frames)


if __name__ == "__main__":
    main()
