#!/usr/bin/env python3
"""Checks a built Windows executable against what Windows XP SP3 can load.

Reads the PE file itself (headers, sections, import directory) and checks:
  --versions        the operating-system and subsystem versions of the
                    optional header are 5.1 (Windows XP), no later;
  --imports LIST    every imported function is one of LIST, the functions that
                    Windows XP's system DLLs export (DLL, name, documentation);
  --no-debug        the image carries no debug information (.debug_* sections,
                    a symbol table or a debug directory);
  --stub-limit N    the stub, the image without the data of its resources of
                    type "ZIP" (the payload), is at most N bytes; prints its
                    size.
Prints one line per finding; exits 1 when any check fails, 2 on a bad file.
"""
import argparse
import struct
import sys

XP_VERSION = (5, 1)


class PeImage:
    """The parts of a PE image that the checks read."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (_machine, sections, _time, self.symbol_table, self.symbols, optional_size,
         _characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic != 0x10B:
            raise ValueError("not a 32-bit image (optional header magic %#x)" % magic)
        (self.os_major, self.os_minor, _image_major, _image_minor, self.subsystem_major,
         self.subsystem_minor) = struct.unpack_from("<HHHHHH", data, optional + 40)
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(min(directories, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, virtual_size, address, raw_size, raw_pointer = struct.unpack_from(
                "<8sIIII", data, table + 40 * i)
            self.sections.append((self.section_name(name), address,
                                  max(virtual_size, raw_size), raw_pointer))

    def section_name(self, field):
        """A section's name; "/n" names lie in the string table after the symbols."""
        name = field.rstrip(b"\0").decode("latin-1")
        if name.startswith("/") and name[1:].isdigit() and self.symbol_table:
            start = self.symbol_table + 18 * self.symbols + int(name[1:])
            end = self.data.find(b"\0", start)
            if start < len(self.data) and end > start:
                return self.data[start:end].decode("latin-1")
        return name

    def offset(self, rva):
        for _name, address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError("address %#x lies in no section" % rva)

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def imports(self):
        """(DLL, function) pairs; a function imported by ordinal is "#n"."""
        rva, _size = self.directory(1)
        found = []
        while rva:
            (lookup, _time, _chain, name, thunks) = struct.unpack_from(
                "<IIIII", self.data, self.offset(rva))
            if not name:
                break
            dll = self.string(name)
            entry = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<I", self.data, entry)[0]
                if not value:
                    break
                if value & 0x80000000:
                    found.append((dll, "#%d" % (value & 0xFFFF)))
                else:
                    found.append((dll, self.string(value + 2)))  # past the hint
                entry += 4
            rva += 20
        return found

    def resource_sizes(self, type_name):
        """The data sizes of the resources of a named type ("ZIP"), every id
        and language."""
        rva, _size = self.directory(2)
        if not rva:
            return []
        base = self.offset(rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + numbered):
                yield struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)

        def name_of(field):
            if not field & 0x80000000:
                return None  # a numbered entry
            at = base + (field & 0x7FFFFFFF)
            length = struct.unpack_from("<H", self.data, at)[0]
            return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")

        def leaves(field):
            if field & 0x80000000:  # a subdirectory
                for _name, below in entries(field & 0x7FFFFFFF):
                    yield from leaves(below)
            else:  # a data entry: RVA, size, code page, reserved
                yield struct.unpack_from("<I", self.data, base + field + 4)[0]

        sizes = []
        for name, below in entries(0):
            if name_of(name) == type_name:
                sizes.extend(leaves(below))
        return sizes


def read_list(path):
    """The functions of the list, as (lower-case DLL, name) pairs."""
    functions = set()
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4 or not all(fields):
                raise ValueError("%s:%d: want DLL, function, minimum client and "
                                 "documentation, tab-separated" % (path, number))
            functions.add((fields[0].lower(), fields[1]))
    return functions


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("--versions", action="store_true")
    parser.add_argument("--imports", metavar="LIST")
    parser.add_argument("--no-debug", action="store_true")
    parser.add_argument("--stub-limit", metavar="N", type=int)
    args = parser.parse_args()
    try:
        with open(args.image, "rb") as file:
            image = PeImage(file.read())
        allowed = read_list(args.imports) if args.imports else None
    except (OSError, ValueError, struct.error) as error:
        print("check_image: %s: %s" % (args.image, error))
        return 2

    failures = 0

    def report(ok, text):
        nonlocal failures
        print(("ok: " if ok else "FAIL: ") + text)
        failures += 0 if ok else 1

    if args.versions:
        for what, version in (("operating-system", (image.os_major, image.os_minor)),
                              ("subsystem", (image.subsystem_major, image.subsystem_minor))):
            report(version == XP_VERSION, "%s version %d.%d (want %d.%d)"
                   % ((what,) + version + XP_VERSION))
    if allowed is not None:
        imports = image.imports()
        report(bool(imports), "%d imported functions" % len(imports))
        for dll, function in imports:
            if (dll.lower(), function) not in allowed:
                report(False, "%s!%s is not in the list of functions Windows XP has"
                       % (dll, function))
    if args.no_debug:
        debug = [name for name, *_ in image.sections if name.startswith((".debug", "/"))]
        report(not debug, "no debug sections (found: %s)" % (", ".join(debug) or "none"))
        report(image.symbols == 0, "no symbol table (%d symbols)" % image.symbols)
        report(image.directory(6)[1] == 0, "no debug directory")
    if args.stub_limit is not None:
        payload = sum(image.resource_sizes("ZIP"))
        stub = len(image.data) - payload
        report(payload > 0, "a payload resource of %d bytes" % payload)
        report(stub <= args.stub_limit, "stub of %d bytes (%.1f KB; the image %d bytes), "
               "at most %d" % (stub, stub / 1024, len(image.data), args.stub_limit))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
