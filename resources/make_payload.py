#!/usr/bin/env python3
"""Writes payload.zip, the pack that the installer carries and extracts:
13 deflated entries at the archive's root, in this order: "fond ecran.bmp"
(an 8-bit wallpaper), "fond musical.mid" (a short tune), "image 1.JPG" to
"image 10.JPG" (generated pictures) and "TALVEN.txt" (a French note in
Windows-1252). No folder entries, no archive comment, MS-DOS host, the
archive attribute, fixed dates and times.

Every picture is drawn from fixed seeds; the JPEG quality is the one that
brings the archive closest to TARGET_SIZE bytes. The bytes are the same on
every run with the same Pillow, libjpeg and zlib.

Usage: python3 make_payload.py [OUTPUT]   (default: payload.zip beside this file)
"""
import io
import math
import os
import random
import struct
import sys
import zipfile

from PIL import Image, ImageChops, ImageDraw, ImageFilter

TARGET_SIZE = 213457
PICTURE_SIZE = (400, 300)


# ---------------------------------------------------------------------------
# "fond ecran.bmp": night sky with the orb and its gold orbit
# ---------------------------------------------------------------------------

def vertical_gradient(size, top, bottom):
    w, h = size
    column = Image.new("RGB", (1, h))
    for y in range(h):
        t = y / (h - 1)
        column.putpixel((0, y), tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return column.resize(size)


def wallpaper():
    size = (640, 480)
    rng = random.Random(1201)
    image = vertical_gradient(size, (4, 8, 40), (30, 60, 140))
    draw = ImageDraw.Draw(image)
    for _ in range(160):
        x, y, r = rng.randrange(640), rng.randrange(330), rng.choice((0, 0, 0, 1))
        level = rng.randrange(150, 256)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=(level, level, min(255, level + 20)))
    cx, cy, radius = 320, 230, 110
    orbit = (cx - 260, cy - 60, cx + 260, cy + 60)
    draw.arc(orbit, 180, 360, fill=(120, 85, 25), width=5)  # the far side, behind the orb
    for i in range(radius, 0, -1):  # shaded orb: rings lighter towards the upper left
        t = 1 - i / radius
        shift = int(40 * t)
        colour = (int(10 + 60 * t), int(25 + 110 * t), int(90 + 150 * t))
        draw.ellipse((cx - i - shift, cy - i - shift, cx + i - shift, cy + i - shift), fill=colour)
    for width, colour in ((9, (150, 100, 20)), (5, (230, 175, 50)), (2, (255, 235, 150))):
        draw.arc(orbit, 0, 180, fill=colour, width=width)
    draw.rectangle((0, 430, 640, 480), fill=(6, 10, 36))
    return image.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def bmp_bytes(image):
    out = io.BytesIO()
    image.save(out, format="BMP")
    return out.getvalue()


# ---------------------------------------------------------------------------
# "fond musical.mid": a short tune, Standard MIDI File format 1
# ---------------------------------------------------------------------------

TICKS = 480  # per quarter note

# (pitch, quarter notes); pitch None is a rest. A waltz-like tune in G major.
MELODY = [
    (67, 1), (71, 1), (74, 1), (72, 2), (71, 1), (69, 1), (71, 1), (72, 1), (74, 3),
    (76, 1), (74, 1), (72, 1), (71, 2), (69, 1), (67, 1), (69, 1), (71, 1), (69, 3),
    (67, 1), (71, 1), (74, 1), (79, 2), (78, 1), (76, 1), (74, 1), (72, 1), (71, 3),
    (72, 1), (71, 1), (69, 1), (67, 1), (66, 1), (69, 1), (67, 3), (None, 3),
]
BASS = [43, 48, 43, 50, 48, 43, 38, 38, 43, 47, 45, 43, 48, 50, 43, 43]  # one note a bar


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events):
    """`events`: (delta ticks, message bytes); the end-of-track event is added."""
    body = b"".join(variable_length(delta) + message for delta, message in events)
    body += b"\x00\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def meta_text(kind, text):
    data = text.encode("ascii")
    return bytes([0xFF, kind]) + variable_length(len(data)) + data


def notes_track(channel, program, volume, notes):
    events = [(0, meta_text(0x03, "Orvalis")), (0, bytes([0xC0 | channel, program])),
              (0, bytes([0xB0 | channel, 7, volume]))]
    rest = 0
    for pitch, quarters in notes:
        length = quarters * TICKS
        if pitch is None:
            rest += length
            continue
        events.append((rest, bytes([0x90 | channel, pitch, 88])))
        events.append((length - 24, bytes([0x80 | channel, pitch, 0])))
        rest = 24
    return track(events)


def midi_bytes():
    tempo = 60_000_000 // 132  # microseconds per quarter note
    conductor = track([
        (0, meta_text(0x01, "Orvalis - fond musical")),
        (0, b"\xFF\x58\x04\x03\x02\x18\x08"),                     # 3/4
        (0, b"\xFF\x51\x03" + tempo.to_bytes(3, "big")),
    ])
    melody = notes_track(0, 73, 100, MELODY)                       # flute
    bass = notes_track(1, 48, 80, [(pitch, 3) for pitch in BASS])  # strings
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 3, TICKS)
    return header + conductor + melody + bass


# ---------------------------------------------------------------------------
# "image 1.JPG" to "image 10.JPG": generated pictures
# ---------------------------------------------------------------------------

def grain(image, rng, strength):
    """Adds film-like grain so that the pictures have some texture."""
    w, h = image.size
    noise = Image.frombytes("L", (w, h), rng.randbytes(w * h)).filter(ImageFilter.GaussianBlur(0.6))
    noise = Image.merge("RGB", (noise, noise, noise))
    return ImageChops.add(ImageChops.subtract(image, Image.new("RGB", (w, h), (strength,) * 3)),
                          ImageChops.multiply(noise, Image.new("RGB", (w, h), (2 * strength,) * 3)))


def ridge(rng, width, base, roughness):
    """A mountain line by midpoint displacement."""
    points = {0: base + rng.uniform(-roughness, roughness), width: base + rng.uniform(-roughness, roughness)}
    step, spread = width, roughness
    while step > 1:
        for x in range(0, width, step):
            mid = x + step // 2
            points[mid] = (points[x] + points[x + step]) / 2 + rng.uniform(-spread, spread)
        step //= 2
        spread *= 0.55
    return [(x, points[x]) for x in sorted(points)]


def sunset(draw, rng, w, h):
    for y in range(h // 2):
        t = y / (h / 2)
        draw.line((0, y, w, y), fill=(int(60 + 190 * t), int(40 + 90 * t), int(110 - 60 * t)))
    draw.ellipse((w * 0.6 - 30, h / 2 - 50, w * 0.6 + 30, h / 2 + 10), fill=(255, 210, 120))
    for y in range(h // 2, h):
        t = (y - h / 2) / (h / 2)
        draw.line((0, y, w, y), fill=(int(50 - 30 * t), int(50 - 20 * t), int(100 - 40 * t)))
    for _ in range(140):
        y = rng.uniform(h / 2, h)
        x = w * 0.6 + rng.gauss(0, 25 + (y - h / 2) * 0.4)
        half = rng.uniform(4, 20)
        draw.line((x - half, y, x + half, y), fill=(255, rng.randrange(150, 220), 110))


def mountains(draw, rng, w, h):
    for y in range(h):
        t = y / h
        draw.line((0, y, w, y), fill=(int(150 + 80 * t), int(190 + 50 * t), 245))
    for layer in range(5):
        shade = 160 - layer * 30
        line = ridge(rng, 512, h * (0.35 + layer * 0.13), 50 - layer * 6)
        polygon = [(x * w / 512, y) for x, y in line] + [(w, h), (0, h)]
        draw.polygon(polygon, fill=(shade // 2, shade - 20, shade))


def night(draw, rng, w, h):
    for y in range(h):
        t = y / h
        draw.line((0, y, w, y), fill=(int(5 + 25 * t), int(10 + 40 * t), int(40 + 90 * t)))
    for _ in range(400):
        x, y, level = rng.randrange(w), rng.randrange(h), rng.randrange(90, 256)
        draw.point((x, y), fill=(level, level, level))
    draw.ellipse((w / 2 - 60, h / 2 - 60, w / 2 + 60, h / 2 + 60), fill=(30, 70, 180))
    draw.ellipse((w / 2 - 45, h / 2 - 50, w / 2 + 20, h / 2 + 5), fill=(60, 120, 220))
    draw.arc((w / 2 - 150, h / 2 - 30, w / 2 + 150, h / 2 + 30), 0, 180, fill=(240, 190, 60), width=6)


def forest(draw, rng, w, h):
    draw.rectangle((0, 0, w, h), fill=(170, 210, 235))
    draw.rectangle((0, h * 0.7, w, h), fill=(70, 120, 50))
    for _ in range(70):
        x, base = rng.uniform(-20, w + 20), rng.uniform(h * 0.55, h * 0.95)
        height, half = rng.uniform(60, 150), rng.uniform(14, 30)
        green = (rng.randrange(10, 50), rng.randrange(70, 140), rng.randrange(20, 60))
        draw.polygon([(x, base - height), (x - half, base), (x + half, base)], fill=green)
        draw.rectangle((x - 3, base, x + 3, base + 10), fill=(90, 60, 30))


def bubbles(draw, rng, w, h):
    draw.rectangle((0, 0, w, h), fill=(20, 40, 90))
    for _ in range(90):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(5, 45)
        colour = (rng.randrange(40, 255), rng.randrange(80, 230), rng.randrange(150, 256))
        draw.ellipse((x - r, y - r, x + r, y + r), outline=colour, width=rng.randrange(1, 5))


def dunes(draw, rng, w, h):
    for y in range(h):
        t = y / h
        draw.line((0, y, w, y), fill=(int(250 - 40 * t), int(200 - 60 * t), int(140 - 70 * t)))
    for band in range(7):
        phase, amplitude = rng.uniform(0, 6.3), rng.uniform(8, 25)
        base = h * (0.4 + band * 0.09)
        line = [(x, base + amplitude * math.sin(x / rng.uniform(40, 90) + phase)) for x in range(0, w + 8, 8)]
        shade = 220 - band * 14
        draw.polygon(line + [(w, h), (0, h)], fill=(shade, int(shade * 0.72), int(shade * 0.4)))


def skyline(draw, rng, w, h):
    for y in range(h):
        t = y / h
        draw.line((0, y, w, y), fill=(int(20 + 60 * t), int(20 + 30 * t), int(60 + 40 * t)))
    x = 0
    while x < w:
        bw, bh = rng.randrange(20, 55), rng.randrange(60, 220)
        grey = rng.randrange(20, 60)
        draw.rectangle((x, h - bh, x + bw, h), fill=(grey, grey, grey + 15))
        for wy in range(h - bh + 6, h - 6, 10):
            for wx in range(x + 4, x + bw - 4, 8):
                if rng.random() < 0.45:
                    draw.rectangle((wx, wy, wx + 3, wy + 4), fill=(255, rng.randrange(190, 240), 120))
        x += bw + rng.randrange(0, 6)


def aurora(draw, rng, w, h):
    draw.rectangle((0, 0, w, h), fill=(5, 15, 35))
    for band in range(6):
        phase, base = rng.uniform(0, 6.3), rng.uniform(h * 0.15, h * 0.55)
        colour = (rng.randrange(20, 120), rng.randrange(150, 255), rng.randrange(100, 200))
        for x in range(w):
            y = base + 30 * math.sin(x / 60 + phase) + 10 * math.sin(x / 17 + 2 * phase)
            draw.line((x, y, x, y + rng.uniform(20, 60)), fill=colour)
    draw.rectangle((0, h * 0.85, w, h), fill=(10, 20, 25))


def flowers(draw, rng, w, h):
    draw.rectangle((0, 0, w, h * 0.35), fill=(140, 190, 240))
    draw.rectangle((0, h * 0.35, w, h), fill=(60, 140, 60))
    for _ in range(600):
        y = rng.uniform(h * 0.35, h)
        x, r = rng.uniform(0, w), 1 + (y - h * 0.35) / h * 8
        colour = rng.choice(((230, 50, 60), (250, 220, 60), (250, 250, 250), (180, 80, 200)))
        draw.ellipse((x - r, y - r, x + r, y + r), fill=colour)


def mosaic(draw, rng, w, h):
    tile = 25
    for ty in range(0, h, tile):
        for tx in range(0, w, tile):
            base = (rng.randrange(20, 120), rng.randrange(60, 160), rng.randrange(120, 256))
            draw.rectangle((tx, ty, tx + tile - 2, ty + tile - 2), fill=base)
            if rng.random() < 0.3:
                draw.ellipse((tx + 5, ty + 5, tx + tile - 7, ty + tile - 7), fill=(240, 190, 60))


PICTURES = [sunset, mountains, night, forest, bubbles, dunes, skyline, aurora, flowers, mosaic]


def pictures():
    images = []
    for number, paint in enumerate(PICTURES, start=1):
        rng = random.Random(4000 + number)
        image = Image.new("RGB", PICTURE_SIZE)
        paint(ImageDraw.Draw(image), rng, *PICTURE_SIZE)
        images.append(grain(image.filter(ImageFilter.SMOOTH), rng, 10))
    return images


def jpeg_bytes(image, quality):
    out = io.BytesIO()
    image.save(out, format="JPEG", quality=quality, optimize=False, progressive=False)
    return out.getvalue()


# ---------------------------------------------------------------------------
# "TALVEN.txt"
# ---------------------------------------------------------------------------

NOTE = """\
ORVALIS - pack de questions pour TALVEN
=======================================

Bienvenue dans Orvalis !

Ce pack ajoute au jeu de questions TALVEN une série complète consacrée au
ciel, aux planètes et aux voyages. Il a été installé dans le dossier
C:\\Program files\\TALVEN\\Orvalis\\ ; TALVEN le trouvera tout seul au
prochain démarrage.

Contenu du pack
---------------
- fond ecran.bmp : le fond d'écran du pack, à choisir dans les options
  d'affichage de TALVEN (rubrique « Thèmes »).
- fond musical.mid : la petite valse qui accompagne les parties ; on peut
  la couper à tout moment avec la touche F5.
- image 1.JPG à image 10.JPG : les illustrations des questions (coucher de
  soleil, montagnes, ciel étoilé, forêt, bulles, dunes, ville la nuit,
  aurore boréale, prairie fleurie et mosaïque).
- TALVEN.txt : ce petit mode d'emploi.

Comment jouer
-------------
1. Lancez TALVEN depuis le menu Démarrer (programmes > TALVEN) ou depuis
   le raccourci créé sur le bureau.
2. Choisissez « Orvalis » dans la liste des packs.
3. Répondez aux questions avant la fin du sablier : chaque bonne réponse
   rapporte des points, et les réponses rapides rapportent davantage.
4. Les questions illustrées affichent l'image correspondante ; regardez-la
   bien, la réponse s'y cache souvent.

Niveaux de difficulté
---------------------
- Débutant : les questions les plus simples, sans limite de temps.
- Confirmé : le sablier s'écoule en trente secondes.
- Expert : quinze secondes, et une mauvaise réponse coûte des points.

Astuces
-------
- Le joker « Éclair » élimine deux mauvaises réponses, une fois par partie.
- Le tableau des scores garde les dix meilleurs résultats de chaque joueur.
- Vous pouvez jouer à plusieurs : chacun son tour, le même écran.

Désinstallation
---------------
Supprimez simplement le dossier Orvalis dans le dossier de TALVEN, ainsi
que les raccourcis « TALVEN » si vous n'utilisez plus le jeu.

Un problème, une idée de question ? Écrivez à l'auteur grâce au bouton
« Ecrire à l'auteur » du programme d'installation, ou passez sur le site
web du pack. Toutes les suggestions sont les bienvenues.

Bon jeu, et bonne découverte du ciel d'Orvalis !
"""


def note_bytes():
    return NOTE.replace("\n", "\r\n").encode("cp1252")


# ---------------------------------------------------------------------------
# The archive
# ---------------------------------------------------------------------------

def archive(entries):
    """`entries`: (name, bytes) in order; dates 2026-12-01 from 10:00:00."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as zf:
        for number, (name, data) in enumerate(entries):
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 10, number * 2, (number * 14) % 60))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0        # MS-DOS
            info.create_version = 20
            info.extract_version = 20
            info.external_attr = 0x20     # archive attribute
            info.internal_attr = 0
            info.comment = b""
            info.extra = b""
            zf.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
        zf.comment = b""
    return out.getvalue()


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "payload.zip")
    head = [("fond ecran.bmp", bmp_bytes(wallpaper())), ("fond musical.mid", midi_bytes())]
    tail = [("TALVEN.txt", note_bytes())]
    images = pictures()

    def build(quality):
        names = ["image %d.JPG" % n for n in range(1, len(images) + 1)]
        return archive(head + list(zip(names, (jpeg_bytes(im, quality) for im in images))) + tail)

    best = min((build(q) for q in range(20, 96)), key=lambda data: abs(len(data) - TARGET_SIZE))
    with open(out_path, "wb") as f:
        f.write(best)


if __name__ == "__main__":
    main()
