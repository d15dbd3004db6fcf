#!/usr/bin/env python3
"""Checks the build settings of one pack's installer and prints them in the
forms the build needs; any value the installer could not use stops it with
one sentence on standard error (one per problem of the payload) and exit
status 2.

  pack_settings.py --payload ZIP --name NAME [--key KEY] [--site URL] [--mail LINK]
                   [--keep-system-files] [--ziptool PATH]

(a setting left out is not checked). The payload and the name are checked by
the installer's own engine: `ziptool check` of a ziptool built for this
machine (--ziptool, or the environment's ORVALIS_ZIPTOOL).

On success it prints, one per line, `name=`, `key=`, `description=` and
`running=` followed by the C string-literal body (Windows-1252 bytes;
printable ASCII as it is, the others as octal escapes) of the name, of the
key, of the program's description ("Installation d'Orvalis pour TALVEN") and
of the message of a second start ("L'installation d'Orvalis est déjà en
cours.").
"""

import argparse
import os
import re
import subprocess
import sys
import unicodedata


class SettingError(Exception):
    pass


# A payload with thousands of faulty entries is told in a screenful.
MAX_PROBLEMS_TOLD = 20


def check_file(path):
    """The payload is a file that can be read (what is in it, the checker says)."""
    if not os.path.lexists(path):
        raise SettingError(f"the payload {path} does not exist")
    if os.path.isdir(path):
        raise SettingError(f"the payload {path} is a folder, not a ZIP archive")
    try:
        with open(path, "rb") as payload:
            payload.read(1)
    except OSError as error:
        raise SettingError(f"the payload {path} cannot be read: {error.strerror or error}")


def check_pack(ziptool, path, name, keep_system_files):
    """Runs the engine's own check (ziptool check) on the payload under the
    pack's folder: the name as a Windows folder name, then every entry as the
    installer would install it. Each problem is one line of the error."""
    if not name:
        raise SettingError("the name is empty")
    try:
        name.encode("cp1252")
    except UnicodeEncodeError as error:
        raise SettingError(f"the name \"{name}\" holds {name[error.start]!r}, which Windows-1252 "
                           "(the installer's character set) cannot represent")
    if not ziptool or not os.access(ziptool, os.X_OK):
        raise SettingError(f"no payload checker: {ziptool or '--ziptool'} is not a ziptool "
                           "built for this machine")
    command = [ziptool, "check", "--windows-names", "--pack-name", name]
    if keep_system_files:
        command.append("--keep-system-files")
    run = subprocess.run(command + [path], capture_output=True, text=True, errors="replace")
    if run.returncode == 0:
        return
    if run.returncode != 1:
        raise SettingError(f"the payload checker failed: {run.stderr.strip() or run.returncode}")
    problems = run.stdout.splitlines()
    lines = [line if line.startswith("the name ")
             else f"the payload {path}" + line[len("the archive"):]
             if line.startswith("the archive ") else f"the payload {path}: {line}"
             for line in problems[:MAX_PROBLEMS_TOLD]]
    if len(problems) > MAX_PROBLEMS_TOLD:
        lines.append(f"the payload {path}: {len(problems) - MAX_PROBLEMS_TOLD} more problems "
                     "(ziptool check --windows-names names them all)")
    raise SettingError("\n".join(lines))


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
    parser.add_argument("--keep-system-files", action="store_true")
    parser.add_argument("--ziptool", default=os.environ.get("ORVALIS_ZIPTOOL"))
    args = parser.parse_args(argv)
    try:
        check_file(args.payload)
        check_pack(args.ziptool, args.payload, args.name, args.keep_system_files)
        name = args.name.encode("cp1252")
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
