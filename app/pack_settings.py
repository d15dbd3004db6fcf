#!/usr/bin/env python3
"""Checks the build settings of one pack's installer and prints them in the
forms the build needs; any value the installer could not use stops it with
one sentence on standard error and exit status 2.

  pack_settings.py --payload ZIP --name NAME [--key KEY] [--site URL] [--mail LINK]

(a setting left out is not checked).

On success it prints, one per line, `name=`, `key=`, `description=` and
`running=` followed by the C string-literal body (Windows-1252 bytes;
printable ASCII as it is, the others as octal escapes) of the name, of the
key, of the program's description ("Installation d'Orvalis pour TALVEN") and
of the message of a second start ("L'installation d'Orvalis est déjà en
cours.").
"""

import argparse
import re
import sys
import unicodedata
import zipfile
import zlib

# The engine decodes stored (0), shrunk (1), reduced (2-5), imploded (6) and
# deflated (8) entries.
DECODED_METHODS = {0, 1, 2, 3, 4, 5, 6, 8}
# Python checks the data of these itself; the others are taken as they are.
READABLE_METHODS = {0, 8}

TARGET_PARENT = "C:\\Program files\\TALVEN\\"
MAX_PATH_CHARACTERS = 259
RESERVED_CHARACTERS = '<>:"/\\|?*'
DEVICE_NAMES = ({"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}
                | {f"{d}{n}" for d in ("COM", "LPT") for n in "123456789\u00b9\u00b2\u00b3"})


class SettingError(Exception):
    pass


def check_payload(path):
    """The entry names of a ZIP archive whose every entry the installer can
    extract (the data of stored and deflated ones read through)."""
    try:
        archive = zipfile.ZipFile(path)
    except FileNotFoundError:
        raise SettingError(f"the payload {path} does not exist")
    except IsADirectoryError:
        raise SettingError(f"the payload {path} is a folder, not a ZIP archive")
    except OSError as error:
        raise SettingError(f"the payload {path} cannot be read: {error.strerror or error}")
    except zipfile.BadZipFile as error:
        raise SettingError(f"the payload {path} is not a readable ZIP archive ({error})")
    with archive:
        infos = archive.infolist()
        if not infos:
            raise SettingError(f"the payload {path} holds no entries")
        for info in infos:
            where = f"entry \"{info.filename}\" of the payload {path}"
            if info.flag_bits & 1:
                raise SettingError(f"{where} is encrypted, which the installer cannot extract")
            if info.compress_type not in DECODED_METHODS:
                raise SettingError(f"{where} uses compression method {info.compress_type}, "
                                   "which the installer cannot extract")
            if info.compress_type in READABLE_METHODS and not info.is_dir():
                try:
                    with archive.open(info) as data:
                        while data.read(1 << 20):
                            pass
                except (zipfile.BadZipFile, zlib.error, EOFError, OSError) as error:
                    raise SettingError(f"{where} cannot be read: {error}")
        return [info.filename for info in infos]


def check_name(name, entry_names):
    """The name's Windows-1252 bytes, once it is known to be a folder name
    (and, with ".exe", a file name) of Windows under which every entry fits."""
    if not name:
        raise SettingError("the name is empty")
    for character in name:
        if ord(character) < 32 or character in RESERVED_CHARACTERS:
            raise SettingError(f"the name \"{name}\" holds {character!r}, which a Windows "
                               f"folder name cannot hold (nor any of {RESERVED_CHARACTERS})")
    try:
        encoded = name.encode("cp1252")
    except UnicodeEncodeError as error:
        raise SettingError(f"the name \"{name}\" holds {name[error.start]!r}, which Windows-1252 "
                           "(the installer's character set) cannot represent")
    if name[-1] in ". ":
        raise SettingError(f"the name \"{name}\" ends with {name[-1]!r}, which Windows drops "
                           "from folder names")
    stem = name.split(".")[0].rstrip(" ").upper()
    if stem in DEVICE_NAMES:
        raise SettingError(f"the name \"{name}\" is taken by the Windows device {stem}")
    folder = TARGET_PARENT + name + "\\"
    longest = max(entry_names, key=len, default="")
    if len(folder) + len(longest) > MAX_PATH_CHARACTERS:
        raise SettingError(
            f"the name \"{name}\" is too long: the installed file \"{longest}\" would have a "
            f"path of {len(folder) + len(longest)} characters, and Windows takes at most "
            f"{MAX_PATH_CHARACTERS}")
    return encoded


def check_text(what, value, pattern, description):
    if value is not None and not re.fullmatch(pattern, value):
        raise SettingError(f"the {what} \"{value}\" is not {description}")


def c_literal_body(data):
    """Bytes as the inside of a C string literal: printable ASCII as it is,
    every other byte (and the quote and backslash) as an octal escape."""
    return "".join(chr(b) if 32 <= b < 127 and b not in b'"\\?' else f"\\{b:03o}" for b in data)


def of_name(name):
    """French elides "de" before a vowel or a mute h: "d'Orvalis", "de Brume"."""
    first = unicodedata.normalize("NFD", name[0])[0].lower()
    article = "d'" if first in "aeiouyhœæ" else "de "
    return f"{article}{name}"


def description(name):
    return f"Installation {of_name(name)} pour TALVEN"


def already_running(name):
    """The message of a second start while the pack's installation runs."""
    return f"L'installation {of_name(name)} est déjà en cours."


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--payload", "--name"):
        parser.add_argument(option, required=True)
    for option in ("--key", "--site", "--mail"):
        parser.add_argument(option)
    args = parser.parse_args(argv)
    try:
        names = check_payload(args.payload)
        name = check_name(args.name, names)
        if args.key == "":
            raise SettingError("the key is empty: the address and the mail link would be "
                               "stored in plain")
        check_text("key", args.key, r"[\x21-\x7e]+", "made of printable ASCII characters "
                   "without spaces")
        check_text("site address", args.site, r"https?://[\x21-\x7e]+",
                   "a web address (http:// or https://, printable ASCII, no spaces)")
        check_text("mail link", args.mail, r"mailto:[\x21-\x7e]([\x20-\x7e]*[\x21-\x7e])?",
                   "a mail link (mailto:, printable ASCII, no spaces at its ends)")
    except SettingError as error:
        print(error, file=sys.stderr)
        return 2
    print("name=" + c_literal_body(name))
    if args.key is not None:
        print("key=" + c_literal_body(args.key.encode("ascii")))
    print("description=" + c_literal_body(description(args.name).encode("cp1252")))
    print("running=" + c_literal_body(already_running(args.name).encode("cp1252")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
