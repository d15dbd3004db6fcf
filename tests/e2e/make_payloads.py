#!/usr/bin/env python3
"""Makes the payload archives of the installer variants that the end-to-end
suite runs, at build time, each into the archive OUT (our own records by the
test kit's ZIP writer, zipkit, which ORVALIS_ZIPKIT names; the folders and
large payloads by Python's zipfile, another writer):

  damaged OUT PAYLOAD NAME...   a copy of PAYLOAD in which the data of each
                                named entry still inflates but to bytes whose
                                CRC-32 no longer matches the stored one
  folders OUT                   a small archive with folder entries, files in
                                folders and a file whose folder has no entry
  names OUT [NAME]              accented and non-Latin names, some in UTF-8
                                (flag bit 11), some in the DOS code page 437
                                without the flag; the entry NAME, if given,
                                carries a wrong CRC-32
  directory OUT PAYLOAD N       a copy of PAYLOAD whose central directory is
                                damaged in the middle: the signature of its
                                record N (from 1) no longer matches
  large OUT COUNT MEGABYTES     COUNT deflated entries of MEGABYTES each that
                                pack small (runs of one byte) but take seconds
                                to extract: a run long enough to close the
                                window in the middle of it
  bulky OUT COUNT MEGABYTES     COUNT stored entries of MEGABYTES each: an
                                archive as large as its contents, whose
                                temporary copy alone takes a while
  long-name OUT                 one entry whose name, folders included, is
                                far wider than a screen and holds no space,
                                carrying a wrong CRC-32
"""

import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")      # signature 0x04034b50
CENTRAL_HEADER = struct.Struct("<IHHHHHHIIIHHHHHII")  # signature 0x02014b50
END_RECORD = struct.Struct("<IHHHHIIH")           # signature 0x06054b50


def raw_data(blob, info):
    """The entry's compressed bytes, found through its local header."""
    fields = LOCAL_HEADER.unpack_from(blob, info.header_offset)
    name_length, extra_length = fields[9], fields[10]
    start = info.header_offset + LOCAL_HEADER.size + name_length + extra_length
    return blob[start:start + info.compress_size]


def corrupted(data, info):
    """Deflate data of the entry's contents with one byte changed in the middle."""
    plain = bytearray(zlib.decompress(data, -15))
    plain[len(plain) // 2] ^= 0xFF
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(bytes(plain)) + packer.flush()


def dos_date_time(date_time):
    year, month, day, hour, minute, second = date_time
    return (((year - 1980) << 9) | (month << 5) | day,
            (hour << 11) | (minute << 5) | (second // 2))


FLAG_UTF8_NAME = 0x800  # general-purpose bit 11: the name is UTF-8


def write_archive(path, entries):
    """Writes (info, raw bytes) pairs as deflated or stored entries, keeping
    each info's CRC-32, sizes of the raw bytes, times and attributes, with the
    test kit's ZIP writer (zipkit: ORVALIS_ZIPKIT names it). A name is written
    in UTF-8 when the info's flag bit 11 is set, else in the DOS code page 437."""
    zipkit = os.environ.get("ORVALIS_ZIPKIT")
    if not zipkit:
        raise SystemExit("make_payloads.py: ORVALIS_ZIPKIT must name the test kit's zipkit")
    with tempfile.TemporaryDirectory() as work:
        recipe = []
        for number, (info, data) in enumerate(entries):
            flags = info.flag_bits & FLAG_UTF8_NAME
            name = info.filename.encode("utf-8" if flags else "cp437")
            date, time = dos_date_time(info.date_time)
            raw = os.path.join(work, str(number))
            with open(raw, "wb") as f:
                f.write(data)
            fields = {"name-hex": name.hex(), "method": info.compress_type, "flags": flags,
                      "time": time, "date": date, "crc": f"{info.CRC:08x}", "compressed": raw,
                      "declared-uncompressed": info.file_size,
                      "attributes": info.external_attr}
            recipe.append("\t".join(f"{k}={v}" for k, v in fields.items()))
        subprocess.run([zipkit, path], input="".join(line + "\n" for line in recipe), text=True,
                       check=True)


def make_damaged(payload, out, names):
    with open(payload, "rb") as f:
        blob = f.read()
    with zipfile.ZipFile(payload) as archive:
        infos = archive.infolist()
    missing = set(names) - {i.filename for i in infos}
    if missing:
        raise SystemExit(f"no such entries in {payload}: {sorted(missing)}")
    entries = []
    for info in infos:
        data = raw_data(blob, info)
        if info.filename in names:
            data = corrupted(data, info)
        entries.append((info, data))
    write_archive(out, entries)


FOLDER_ENTRIES = [
    # (name, contents or None for a folder entry)
    ("docs/", None),
    ("docs/sous-dossier/", None),
    ("vide/", None),
    ("docs/lisez-moi.txt", "Texte d'essai du dossier « docs ».\r\n" * 40),
    ("docs/sous-dossier/notes.txt", "Deuxième niveau de dossier.\r\n" * 25),
    ("sans-entree/fichier.txt", "Dossier sans entrée propre.\r\n" * 10),
    ("racine.txt", "À la racine.\r\n"),
]


def make_folders(out):
    with zipfile.ZipFile(out, "w") as archive:
        for name, text in FOLDER_ENTRIES:
            info = zipfile.ZipInfo(name, date_time=(2004, 3, 14, 15, 9, 26))
            info.create_system = 0  # MS-DOS attributes
            if text is None:
                info.external_attr = 0x10  # MS-DOS directory attribute
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, text.encode("cp1252"))


NAME_ENTRIES = [
    # (name, written in UTF-8 with flag bit 11, contents or None for a folder)
    ("Crédits.txt", True, "Générique de l'édition.\r\n" * 12),
    ("Thèmes/", True, None),
    ("Thèmes/Géographie.txt", True, "Fleuves, montagnes et capitales.\r\n" * 30),
    ("Thèmes/Histoire de l'art.txt", False, "Peintres et sculpteurs.\r\n" * 20),
    ("Épreuves/niveau 1.txt", False, "Première épreuve.\r\n" * 15),
    ("Ответы.txt", True, "Réponses.\r\n" * 8),
    ("한글.txt", True, "Hangul.\r\n" * 5),
    ("lisez-moi.txt", False, "Sans accent.\r\n"),
]


def make_names(out, damaged=None):
    if damaged is not None and damaged not in {n for n, _, _ in NAME_ENTRIES}:
        raise SystemExit(f"no such entry: {damaged}")
    entries = []
    for name, utf8, text in NAME_ENTRIES:
        info = zipfile.ZipInfo(name, date_time=(2005, 6, 21, 10, 30, 0))
        info.flag_bits = FLAG_UTF8_NAME if utf8 else 0
        plain = b"" if text is None else text.encode("cp1252", "replace")
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        data = packer.compress(plain) + packer.flush() if plain else b""
        info.compress_type = zipfile.ZIP_DEFLATED if plain else zipfile.ZIP_STORED
        info.file_size = len(plain)
        info.CRC = zlib.crc32(plain) ^ (0xFFFFFFFF if name == damaged else 0)
        info.external_attr = 0x10 if text is None else 0x20
        entries.append((info, data))
    write_archive(out, entries)


def make_directory_damaged(payload, out, number):
    with open(payload, "rb") as f:
        blob = bytearray(f.read())
    end = blob.rfind(b"PK\x05\x06")
    fields = END_RECORD.unpack_from(blob, end)
    count, offset = fields[4], fields[6]
    if not 1 <= number <= count:
        raise SystemExit(f"{payload} has {count} directory records, not {number}")
    at = offset
    for _ in range(number - 1):
        record = CENTRAL_HEADER.unpack_from(blob, at)
        at += CENTRAL_HEADER.size + record[10] + record[11] + record[12]
    blob[at] ^= 0xFF  # "PK\1\2" no longer
    with open(out, "wb") as f:
        f.write(blob)


def make_large(out, count, megabytes):
    size = megabytes << 20
    with zipfile.ZipFile(out, "w") as archive:
        for number in range(1, count + 1):
            info = zipfile.ZipInfo(f"partie {number:02}.bin", date_time=(2004, 3, 14, 15, 9, 26))
            info.create_system = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            with archive.open(info, "w", force_zip64=False) as entry:
                block = bytes([number]) * (1 << 20)
                for _ in range(megabytes):
                    entry.write(block)


def make_bulky(out, count, megabytes):
    with zipfile.ZipFile(out, "w") as archive:
        for number in range(1, count + 1):
            info = zipfile.ZipInfo(f"volume {number:02}.bin", date_time=(2004, 3, 14, 15, 9, 26))
            info.create_system = 0
            info.compress_type = zipfile.ZIP_STORED
            with archive.open(info, "w", force_zip64=False) as entry:
                block = bytes(range(256)) * 4096
                for _ in range(megabytes):
                    entry.write(block)


# 187 characters, with neither a space nor a hyphen where a line could break:
# with the target folder, within the 259 of a Windows path.
LONG_NAME = "Questionnaires/" + "Géographie_des_fleuves_et_des_montagnes_" * 4 + "réponses.txt"


def make_long_name(out):
    plain = "Réponses.\r\n".encode("cp1252") * 20
    info = zipfile.ZipInfo(LONG_NAME, date_time=(2005, 6, 21, 10, 30, 0))
    info.flag_bits = FLAG_UTF8_NAME
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.file_size = len(plain)
    info.CRC = zlib.crc32(plain) ^ 0xFFFFFFFF
    info.external_attr = 0x20
    write_archive(out, [(info, packer.compress(plain) + packer.flush())])


def main(argv):
    if len(argv) >= 4 and argv[1] == "damaged":
        make_damaged(argv[3], argv[2], argv[4:])
    elif len(argv) == 3 and argv[1] == "folders":
        make_folders(argv[2])
    elif len(argv) in (3, 4) and argv[1] == "names":
        make_names(argv[2], argv[3] if len(argv) == 4 else None)
    elif len(argv) == 5 and argv[1] == "directory":
        make_directory_damaged(argv[3], argv[2], int(argv[4]))
    elif len(argv) == 5 and argv[1] == "large":
        make_large(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) == 5 and argv[1] == "bulky":
        make_bulky(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) == 3 and argv[1] == "long-name":
        make_long_name(argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
