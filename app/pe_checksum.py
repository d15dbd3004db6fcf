#!/usr/bin/env python3
"""Writes the checksum field of a PE image's optional header, computed from
the file's content as Windows' loader and signing tools compute it: the
16-bit little-endian words of the file (the field itself taken as 0) added
with end-around carry, then the file's length.

  pe_checksum.py IMAGE.exe
"""

import array
import struct
import sys


def pe_checksum(image, field_offset):
    data = bytearray(image)
    data[field_offset:field_offset + 4] = b"\0\0\0\0"
    if len(data) % 2:
        data.append(0)
    words = array.array("H", bytes(data))
    if sys.byteorder == "big":
        words.byteswap()
    # End-around carry is addition modulo 0xFFFF: the carries can be folded
    # back once, at the end, rather than after every word.
    total = sum(words)
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


def checksum_field_offset(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    return pe + 24 + 64  # signature, file header, then the optional header's field


def main(path):
    with open(path, "r+b") as f:
        image = f.read()
        offset = checksum_field_offset(image)
        f.seek(offset)
        f.write(struct.pack("<I", pe_checksum(image, offset)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
