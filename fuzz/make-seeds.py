#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: small inputs made here, their ZIP
records and legacy streams by the test kit's writer and encoders (zipkit,
which ORVALIS_ZIPKIT names, else build/native's).

  fuzz/make-seeds.py                       rewrites fuzz/corpus/<target>/seed-*
  fuzz/make-seeds.py --fixtures DIR OUT    writes decoder-target seeds cut out
                                           of the archives under DIR into OUT
                                           (for a campaign; never into the repo)
"""
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------------------
# ZIP records and legacy streams: the test kit's writer and encoders, through
# zipkit (ORVALIS_ZIPKIT names it; else the native preset's)
# ---------------------------------------------------------------------------

ZIPKIT = os.environ.get("ORVALIS_ZIPKIT") or \
    os.path.join(HERE, "..", "build", "native", "tools", "zipkit", "zipkit")


class Entry:
    """An entry as zipkit writes it; `stored` None: the data itself for
    method 0, the kit's encoding for methods 1-6."""

    def __init__(self, name, data=b"", method=0, stored=None, flags=0, descriptor=None,
                 host=0, attrs=0, comment=b"", crc=None, local_sizes=True, shrink_clears=False,
                 offset=None):
        self.name = name if isinstance(name, bytes) else name.encode("latin-1")
        self.data = data
        self.method = method
        self.stored = stored
        self.flags = flags
        self.descriptor = descriptor  # None, "sig" or "nosig"
        self.host = host
        self.attrs = attrs
        self.comment = comment
        self.crc = crc
        self.local_sizes = local_sizes
        self.shrink_clears = shrink_clears
        self.offset = offset

    def recipe_line(self, work, number):
        def saved(kind, data):
            path = os.path.join(work, f"{kind}{number}")
            with open(path, "wb") as f:
                f.write(data)
            return path
        fields = {"name-hex": self.name.hex(), "method": self.method, "flags": self.flags,
                  "host": self.host, "attributes": self.attrs, "data": saved("d", self.data)}
        if self.comment:
            fields["comment-hex"] = self.comment.hex()
        if self.stored is not None:
            fields["compressed"] = saved("c", self.stored)
        if self.descriptor:
            fields["descriptor"] = self.descriptor
        if not self.local_sizes:
            fields["local-sizes"] = 0
        if self.crc is not None:
            fields["crc"] = f"{self.crc:08x}"
        if self.shrink_clears:
            fields["shrink-clears"] = 1
        if self.offset is not None:
            fields["offset"] = self.offset
        return "\t".join(f"{k}={v}" for k, v in fields.items())


def run_zipkit(entries, archive_fields=None, stream=False):
    with tempfile.TemporaryDirectory() as work:
        lines = [e.recipe_line(work, i) for i, e in enumerate(entries)]
        if archive_fields:
            lines.insert(0, "\t".join(["archive"] + [f"{k}={v}" for k, v in
                                                      archive_fields(work).items()]))
        out = os.path.join(work, "out")
        subprocess.run([ZIPKIT] + (["--stream"] if stream else []) + [out],
                       input="".join(line + "\n" for line in lines), text=True, check=True)
        with open(out, "rb") as f:
            return f.read()


def build_zip(entries, prefix=b"", comment=b""):
    def archive(work):
        fields = {}
        if prefix:
            fields["prefix"] = os.path.join(work, "prefix")
            with open(fields["prefix"], "wb") as f:
                f.write(prefix)
        if comment:
            fields["comment-hex"] = comment.hex()
        return fields
    return run_zipkit(entries, archive)


def encoded(method, data, flags=0, shrink_clears=False):
    """The kit's stream of a legacy method (implode's variant in `flags`)."""
    return run_zipkit([Entry("s", data, method, flags=flags, shrink_clears=shrink_clears)],
                      stream=True)


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()


# ---------------------------------------------------------------------------
# Bit writer (least significant bit first), for GIF's LZW
# ---------------------------------------------------------------------------

class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        self.acc |= (value & ((1 << count) - 1)) << self.n
        self.n += count
        while self.n >= 8:
            self.out.append(self.acc & 255)
            self.acc >>= 8
            self.n -= 8

    def done(self):
        if self.n:
            self.out.append(self.acc & 255)
        self.acc = self.n = 0
        return bytes(self.out)


# ---------------------------------------------------------------------------
# Seeds
# ---------------------------------------------------------------------------

TEXT = (b"Orvalis: questions et reponses, encore et encore. " * 12 +
        bytes(range(256)) + b"\x90\x90\x00\x90" * 8)


def legacy_entries():
    small = TEXT[:700]
    entries = [Entry("shrunk.txt", small, 1),
               Entry("shrunk-clear.txt", small, 1, shrink_clears=True, crc=0)]
    for factor in range(1, 5):
        entries.append(Entry("reduced%d.txt" % factor, small, 1 + factor))
    for flags in (0, 2, 4, 6):
        entries.append(Entry("imploded%d.txt" % flags, small, 6, flags=flags))
    return entries


def archive_seeds():
    deflated = raw_deflate(TEXT)
    seeds = {
        "stored": build_zip([Entry("a.txt", b"hello, world\n"), Entry("empty", b"")]),
        "deflated": build_zip([Entry("d.txt", TEXT, 8, deflated)]),
        "deflate-levels": build_zip(
            [Entry("l%d" % level, TEXT, 8, raw_deflate(TEXT, level)) for level in (0, 1, 9)] +
            [Entry("fixed", TEXT, 8, raw_deflate(TEXT, 6, zlib.Z_FIXED))]),
        "descriptor": build_zip([
            Entry("sig", TEXT, 8, deflated, descriptor="sig", local_sizes=False),
            Entry("nosig", TEXT, 8, deflated, descriptor="nosig", local_sizes=False),
            Entry("stored-sig", b"stored data", descriptor="sig")]),
        "folders": build_zip([Entry("dir/", host=0, attrs=16), Entry("dir/sub/file.txt", b"x"),
                              Entry("dir\\back.txt", b"y")]),
        "refused": build_zip([Entry("enc", b"secret", 8, raw_deflate(b"secret"), flags=1),
                              Entry("m7", b"z", 7, b"z"), Entry("m9", b"z", 9, b"z"),
                              Entry("m99", b"z", 99, b"z"), Entry("ok", b"ok")]),
        "bad-crc": build_zip([Entry("c", TEXT, 8, deflated, crc=0x12345678),
                              Entry("s", b"abc", crc=1)]),
        "sfx": build_zip([Entry("x.txt", b"sfx payload")],
                         prefix=b"MZ" + struct.pack("<HH", 16, 1) + b"\0" * 10),
        "comments": build_zip([Entry("c1", b"1", comment=b"file comment"), Entry("c2", b"2")],
                              comment=b"archive comment " * 20),
        "unix-dupes": build_zip([Entry("a/b/c.txt", b"first", host=3, attrs=0x81A40000),
                                 Entry("a/b/c.txt", b"second", host=3)]),
        "legacy": build_zip(legacy_entries()),
        "empty-archive": build_zip([]),
        "truncated": build_zip([Entry("t", TEXT, 8, deflated)])[:300],
    }
    return seeds


def windowed_directory(name_length, count, vary):
    """A bare directory (no local headers: the walk never reads them) of
    `count` records spanning 64000 bytes or more, so that it is walked through
    the 64000-byte window; with `vary`, names of varying length, so that
    records straddle the window's ends at different points."""
    entries = []
    for i in range(count):
        length = name_length + (i * 37 % 61 if vary else 0)
        entries.append(Entry(("n%05d" % i).ljust(length, "x"), offset=1000 * i))
    directory = run_zipkit(entries, lambda work: {"directory-only": 1})
    assert len(directory) - 22 + 4 >= 64000, len(directory)
    return directory


def encoded_names():
    """Names in UTF-8 under flag bit 11 and in code page 437 without it, and
    flagged bytes that are not UTF-8 (overlong dots among them)."""
    utf8 = 0x800
    return build_zip([Entry("Crédits.txt".encode("utf-8"), b"1", flags=utf8),
                      Entry("Thèmes/Géo.txt".encode("utf-8"), b"2", flags=utf8),
                      Entry("Th\x8ames/Histoire.txt".encode("latin-1"), b"3"),
                      Entry(b"\x90preuves/", b""),
                      Entry(b"Cr\x82dits.txt", b"4", flags=utf8),
                      Entry(b"\xc0\xae\xc0\xae/x", b"5", flags=utf8),
                      Entry("é".encode("utf-8") * 300, b"6", flags=utf8)])


def walk_seeds():
    seeds = dict(archive_seeds())
    seeds["encoded-names"] = encoded_names()
    seeds["long-names"] = build_zip([Entry("n" * 259, b"1"), Entry("m" * 260, b"2"),
                                     Entry("o" * 300, b"3"), Entry(b"nul\0name", b"4")])
    seeds["big-comment"] = build_zip([Entry("a", b"a")], comment=b"c" * 5000)
    seeds["prefix-100"] = build_zip([], prefix=b"p" * 100)
    seeds["windowed"] = windowed_directory(200, 261, False)
    seeds["windowed-straddle"] = windowed_directory(150, 290, True)
    seeds["bad-dir-offset"] = build_zip([Entry("a", b"a")])[:-6] + struct.pack("<IH", 0x7FFFFFF0, 0)
    seeds["comment-holds-archive"] = build_zip([Entry("outer", b"o")],
                                               comment=build_zip([Entry("inner", b"i")]))
    seeds["long-record"] = build_zip([Entry("a", b"a"), Entry("b", b"b", comment=b"k" * 64000),
                                      Entry("c", b"c")])
    return seeds


def extract_all_seeds():
    seeds = dict(archive_seeds())
    names = ["..\\x", "a\\..\\..\\x", "\\x", "/x", "C:x", "C:\\x", "\\\\server\\share\\x",
             "x:stream", "x::$DATA", "a/..\\b", "ok/inside.txt", "..", "a/../b"]
    seeds["hostile-names"] = build_zip([Entry(n, b"hostile") for n in names])
    seeds["encoded-names"] = encoded_names()
    seeds["device-names"] = build_zip([Entry(n, b"device") for n in
                                       ["NUL", "nul.txt", "d/Con.x", "COM1", "lpt9. ", "COM10"]])
    directory = bytearray(build_zip([Entry("e%d" % i, b"%d" % i) for i in range(13)]))
    fifth = [i for i in range(len(directory)) if directory[i:i + 4] == b"PK\x01\x02"][4]
    directory[fifth] ^= 0xFF
    seeds["damaged-directory"] = bytes(directory)
    shared = bytearray(build_zip([Entry("a", b"same" * 100), Entry("b", b"same" * 100)]))
    records = [i for i in range(len(shared)) if shared[i:i + 4] == b"PK\x01\x02"]
    shared[records[1] + 42:records[1] + 46] = struct.pack("<I", 0)
    seeds["shared-header"] = bytes(shared)
    return seeds


def decode_table_seeds():
    fixed_litlen = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
    seeds = {
        "deflate-fixed-litlen": bytes([0, 6, 288 - 257]) + bytes(fixed_litlen),
        "deflate-fixed-dist": bytes([1, 4, 31]) + bytes([5] * 32),
        "deflate-dist-incomplete": bytes([1, 5, 29]) + bytes([5] * 30),
        "code-length-code": bytes([2, 6]) + bytes([3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0]),
        "implode-literal": bytes([3, 8]) + bytes([8] * 256),
        "implode-length": bytes([4 | 8, 6]) + bytes([6] * 64),
        "implode-distance": bytes([5, 7]) + bytes(range(1, 8)) + bytes([14] * 3) + bytes([16] * 10) + bytes(44),
        "one-code": bytes([2, 6, 1]) + bytes(18),
        "three-ones": bytes([2, 6, 1, 1, 1]) + bytes(16),
        "too-long": bytes([6, 6, 19, 0, 19, 0]) + bytes([0x31] * 19),
        "all-zero": bytes([0, 8, 31]) + bytes(288),
        "arbitrary": bytes([6, 9, 40, 0, 30, 0]) + bytes([1, 0, 3] * 10) + bytes([2, 3, 4, 5] * 10),
    }
    return seeds


def prefix(variant, descriptor, size, abort=15):
    return bytes([variant | (4 if descriptor else 0) | abort << 4]) + struct.pack("<I", size)[:3]


def decoder_seeds():
    text = TEXT[:700]
    seeds = {"inflate": {}, "explode": {}, "unshrink": {}, "unreduce": {}}
    for name, data in [("text", TEXT), ("noise", bytes((i * 7919) % 251 for i in range(3000))),
                       ("empty", b"")]:
        for level, strategy in [(0, 0), (1, 0), (9, 0), (6, zlib.Z_FIXED), (6, zlib.Z_HUFFMAN_ONLY)]:
            seeds["inflate"]["%s-l%d-s%d" % (name, level, strategy)] = \
                prefix(0, False, len(data)) + raw_deflate(data, level, strategy)
    seeds["inflate"]["descriptor"] = prefix(0, True, 0) + raw_deflate(TEXT)
    seeds["inflate"]["abort"] = prefix(0, False, len(TEXT), 1) + raw_deflate(TEXT * 20, 0)
    seeds["inflate"]["block-type-3"] = prefix(0, False, 10) + b"\x07\x00"
    for flags in (0, 2, 4, 6):
        variant = flags >> 1
        seeds["explode"]["flags%d" % flags] = prefix(variant, False, len(text)) + \
            encoded(6, text, flags)
    seeds["explode"]["descriptor"] = prefix(3, True, 0) + encoded(6, text, 6)
    seeds["unshrink"]["text"] = prefix(0, False, len(text)) + encoded(1, text)
    # Enough codes to fill the dictionary, so that its leaves are cleared.
    noise = random.Random(7).randbytes(24000)
    seeds["unshrink"]["clear"] = prefix(0, False, len(noise)) + \
        encoded(1, noise, shrink_clears=True)
    long = bytes(range(256)) * 12 + TEXT
    seeds["unshrink"]["long"] = prefix(0, False, 6000) + encoded(1, long)
    seeds["unshrink"]["deferred"] = prefix(0, True, 0) + encoded(1, text)
    for factor in range(1, 5):
        seeds["unreduce"]["factor%d" % factor] = prefix(factor - 1, False, len(text)) + \
            encoded(1 + factor, text)
    seeds["unreduce"]["empty"] = prefix(0, False, 0) + bytes(192)
    return seeds


def gif_lzw(indices, min_size):
    """GIF's variable-width LZW, least significant bit first."""
    clear, stop = 1 << min_size, (1 << min_size) + 1
    bits = Bits()
    width = min_size + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code = stop + 1
    bits.put(clear, width)
    w = b""
    for p in indices:
        wc = w + bytes([p])
        if wc in table:
            w = wc
            continue
        bits.put(table[w], width)
        table[wc] = next_code
        next_code += 1
        if next_code > (1 << width) and width < 12:
            width += 1
        w = bytes([p])
    bits.put(table[w], width)
    bits.put(stop, width)
    return bits.done()


def gif_file(width, height, frames, loop=None):
    """frames: (left, top, w, h, indices, disposal, transparent, delay, interlaced)."""
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF3, 0, 0))
    out += bytes((i * 16 + c * 5) % 256 for i in range(16) for c in range(3))
    if loop is not None:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\x00"
    out += b"\x21\xFE\x05hello\x00"  # a comment
    for left, top, w, h, indices, disposal, transparent, delay, interlaced in frames:
        packed = disposal << 2 | (1 if transparent is not None else 0)
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, packed, delay, transparent or 0, 0)
        out += struct.pack("<BHHHHB", 0x2C, left, top, w, h, 0x40 if interlaced else 0)
        data = gif_lzw(indices, 4)
        out.append(4)
        for k in range(0, len(data), 255):
            chunk = data[k:k + 255]
            out += bytes([len(chunk)]) + chunk
        out.append(0)
    out.append(0x3B)
    return bytes(out)


def gif_seeds():
    picture = [(x * 3 + y * 5) % 16 for y in range(8) for x in range(12)]
    flat = [7] * 40
    return {
        "still": gif_file(12, 8, [(0, 0, 12, 8, picture, 0, None, 0, False)]),
        "interlaced": gif_file(12, 8, [(0, 0, 12, 8, picture, 1, None, 0, True)]),
        "animated": gif_file(12, 8, [(0, 0, 12, 8, picture, 0, None, 10, False),
                                     (2, 2, 8, 5, flat, 1, 7, 5, False),
                                     (4, 1, 8, 5, flat, 2, 3, 5, False),
                                     (6, 4, 8, 5, flat, 3, None, 5, False)], loop=0),
        "clipped": gif_file(6, 4, [(3, 2, 8, 5, flat, 0, None, 0, False)]),
    }


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def write_corpus():
    corpus = os.path.join(HERE, "corpus")
    groups = {"archive": archive_seeds(), "walk": walk_seeds(), "extract_all": extract_all_seeds(),
              "decode_table": decode_table_seeds(), "gif": gif_seeds()}
    groups.update(decoder_seeds())
    for target, seeds in groups.items():
        folder = os.path.join(corpus, target)
        if os.path.isdir(folder):
            for old in os.listdir(folder):
                if old.startswith("seed-"):
                    os.remove(os.path.join(folder, old))
        for name, data in seeds.items():
            assert len(data) < 65536, (target, name, len(data))
            write(folder, "seed-" + name, data)


# ---------------------------------------------------------------------------
# Campaign seeds cut out of real archives
# ---------------------------------------------------------------------------

DECODER_OF_METHOD = {1: "unshrink", 2: "unreduce", 3: "unreduce", 4: "unreduce", 5: "unreduce",
                     6: "explode", 8: "inflate"}


def entries_of(blob):
    """(method, flags, uncompressed size, compressed data) of each local header
    that the central directory names; nothing on a damaged archive."""
    end = blob.rfind(b"PK\x05\x06")
    if end < 0 or end + 22 > len(blob):
        return
    count, _, dir_offset = struct.unpack_from("<HII", blob, end + 10)
    shift = end - (dir_offset + struct.unpack_from("<I", blob, end + 12)[0])
    pos = dir_offset + max(shift, 0)
    for _ in range(count):
        if blob[pos:pos + 4] != b"PK\x01\x02":
            return
        n, m, k = struct.unpack_from("<HHH", blob, pos + 28)
        offset = struct.unpack_from("<I", blob, pos + 42)[0] + max(shift, 0)
        csize, usize = struct.unpack_from("<II", blob, pos + 20)
        pos += 46 + n + m + k
        if blob[offset:offset + 4] != b"PK\x03\x04":
            continue
        flags, method = struct.unpack_from("<HH", blob, offset + 6)
        ln, lm = struct.unpack_from("<HH", blob, offset + 26)
        start = offset + 30 + ln + lm
        yield method, flags, usize, blob[start:start + csize]


def write_fixture_seeds(fixtures, out, limit=1 << 20):
    written = 0
    for root, _, files in os.walk(fixtures):
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.getsize(path) > 64 << 20:
                continue
            with open(path, "rb") as f:
                blob = f.read()
            try:
                entries = list(entries_of(blob))
            except struct.error:
                continue
            for i, (method, flags, usize, data) in enumerate(entries):
                target = DECODER_OF_METHOD.get(method)
                if target is None or len(data) > limit or usize >= 1 << 24:
                    continue
                if target == "explode":
                    variant = (flags >> 1) & 3
                elif target == "unreduce":
                    variant = method - 2
                else:
                    variant = 0
                seed = prefix(variant, False, usize) + data
                write(os.path.join(out, target), "%s-%d" % (name, i), seed)
                written += 1
    print("fixture seeds: %d" % written)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--fixtures":
        write_fixture_seeds(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 1:
        write_corpus()
    else:
        sys.exit(__doc__)
