#!/usr/bin/env python3
"""scripts/build-pack refuses what the installer could not use, in one
sentence and before it builds anything; the settings check accepts the names
Windows accepts and hands them on in Windows-1252."""

import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_PACK = os.path.join(ROOT, "scripts", "build-pack")
PACK_SETTINGS = os.path.join(ROOT, "app", "pack_settings.py")


def write_zip(path, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def patch(path, offset_of, value_at):
    """Rewrites bytes of a file: offset_of(blob) gives where, value_at the bytes."""
    with open(path, "r+b") as f:
        blob = bytearray(f.read())
        offset = offset_of(blob)
        blob[offset:offset + len(value_at)] = value_at
        f.seek(0)
        f.write(blob)


class BuildPackErrors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        t = cls.temp.name
        cls.good = os.path.join(t, "good.zip")
        write_zip(cls.good, [("a.txt", b"text " * 100), ("d/b.txt", b"more")])
        cls.text = os.path.join(t, "notes.txt")
        with open(cls.text, "w") as f:
            f.write("not an archive\n")
        cls.empty = os.path.join(t, "empty.zip")
        write_zip(cls.empty, [])
        cls.bzip2 = os.path.join(t, "bzip2.zip")
        write_zip(cls.bzip2, [("a.txt", b"x" * 100)], zipfile.ZIP_BZIP2)
        # Flag bit 0 (encrypted) in the central directory record.
        cls.encrypted = os.path.join(t, "encrypted.zip")
        write_zip(cls.encrypted, [("a.txt", b"x" * 100)])
        patch(cls.encrypted, lambda b: b.index(b"PK\x01\x02") + 8, b"\x01\x00")
        # One byte of the deflated data changed: the CRC-32 no longer matches.
        cls.damaged = os.path.join(t, "damaged.zip")
        write_zip(cls.damaged, [("a.txt", bytes(range(256)) * 40)], zipfile.ZIP_STORED)
        patch(cls.damaged, lambda b: 30 + len("a.txt") + 100, b"\xff")
        cls.foreign = os.path.join(t, "foreign")
        os.mkdir(cls.foreign)
        open(os.path.join(cls.foreign, "keep.txt"), "w").close()

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def run_build_pack(self, args, out):
        return subprocess.run([BUILD_PACK, "--out", out, *args], capture_output=True,
                              text=True, env=dict(os.environ, JOBS="1"))

    def test_each_mistake_is_told_in_one_sentence_and_nothing_is_built(self):
        g = self.good
        cases = [
            # (what, arguments, a part of the message)
            ("no payload", [], "--payload FILE is required"),
            ("unknown option", ["--payload", g, "--title", "x"], "unknown option --title"),
            ("option without value", ["--payload", g, "--key"], "--key needs a value"),
            ("missing payload", ["--payload", self.temp.name + "/none.zip"], "does not exist"),
            ("payload is a folder", ["--payload", self.temp.name], "is a folder"),
            ("payload is text", ["--payload", self.text], "is not a readable ZIP archive"),
            ("payload is empty", ["--payload", self.empty], "holds no entries"),
            ("method 12", ["--payload", self.bzip2], "compression method 12"),
            ("encrypted entry", ["--payload", self.encrypted], "is encrypted"),
            ("damaged entry", ["--payload", self.damaged], "\"a.txt\" of the payload"),
            ("empty name", ["--payload", g, "--name", ""], "the name is empty"),
            ("device name", ["--payload", g, "--name", "CON"], "device CON"),
            ("device name, any case", ["--payload", g, "--name", "nul"], "device NUL"),
            ("device name with extension", ["--payload", g, "--name", "Com1.txt"], "device COM1"),
            ("device name, space before the dot", ["--payload", g, "--name", "LPT9 .a"],
             "device LPT9"),
            ("device name, superscript digit", ["--payload", g, "--name", "COM\u00b9"],
             "device COM\u00b9"),
            ("trailing dot", ["--payload", g, "--name", "Pack."], "ends with '.'"),
            ("trailing space", ["--payload", g, "--name", "Pack "], "ends with ' '"),
            ("colon", ["--payload", g, "--name", "a:b"], "holds ':'"),
            ("slash", ["--payload", g, "--name", "a/b"], "holds '/'"),
            ("backslash", ["--payload", g, "--name", "a\\b"], "holds '\\\\'"),
            ("quote", ["--payload", g, "--name", 'a"b'], "holds '\"'"),
            ("question mark", ["--payload", g, "--name", "Quoi?"], "holds '?'"),
            ("control character", ["--payload", g, "--name", "a\tb"], "holds '\\t'"),
            ("outside Windows-1252", ["--payload", g, "--name", "\u0150rs\u00e9g"],
             "Windows-1252"),
            ("too long for the entries", ["--payload", g, "--name", "n" * 230],
             "is too long: the installed file \"d/b.txt\""),
            ("empty key", ["--payload", g, "--key", ""], "the key is empty"),
            ("key with a space", ["--payload", g, "--key", "a b"], "the key \"a b\""),
            ("key not ASCII", ["--payload", g, "--key", "cl\u00e9"], "printable ASCII"),
            ("site without scheme", ["--payload", g, "--site", "www.example.org"],
             "not a web address"),
            ("empty site", ["--payload", g, "--site", ""], "not a web address"),
            ("mail without mailto", ["--payload", g, "--mail", "a@example.org"],
             "not a mail link"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                out = os.path.join(self.temp.name, "out")
                run = self.run_build_pack(args, out)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertEqual(run.stdout, "")
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertTrue(lines[0].startswith("build-pack: "), lines[0])
                self.assertIn(message, lines[0])
                self.assertFalse(os.path.exists(out), "a build folder was made")

    def test_folders_of_others_are_refused(self):
        cases = [
            ("a preset's folder", os.path.join(ROOT, "build", "win32"), "the win32 preset"),
            ("a folder with other files", self.foreign, "holds files of something else"),
            ("a file", self.text, "is not a folder"),
        ]
        for what, out, message in cases:
            with self.subTest(what):
                before = sorted(os.listdir(out)) if os.path.isdir(out) else None
                run = self.run_build_pack(["--payload", self.good], out)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(message, run.stderr)
                after = sorted(os.listdir(out)) if os.path.isdir(out) else None
                self.assertEqual(before, after)


class PackSettings(unittest.TestCase):
    def check(self, name, key=None):
        with tempfile.TemporaryDirectory() as t:
            payload = os.path.join(t, "p.zip")
            write_zip(payload, [("a.txt", b"a")])
            args = [sys.executable, PACK_SETTINGS, "--payload", payload, f"--name={name}"]
            if key is not None:
                args.append(f"--key={key}")
            return subprocess.run(args, capture_output=True, text=True)

    def test_names_windows_accepts_come_back_in_windows_1252(self):
        cases = [
            # (name, its C string-literal body, the program's description)
            ("Orvalis", "Orvalis", "Installation d'Orvalis pour TALVEN"),
            ("F\u00eate d'\u00e9t\u00e9", "F\\352te d'\\351t\\351",
             "Installation de F\\352te d'\\351t\\351 pour TALVEN"),
            ("\u00c9t\u00e9 2.0", "\\311t\\351 2.0", "Installation d'\\311t\\351 2.0 pour TALVEN"),
            ("Histoire", "Histoire", "Installation d'Histoire pour TALVEN"),
            ("\u0152uvres", "\\214uvres", "Installation d'\\214uvres pour TALVEN"),
            ("CONSOLE", "CONSOLE", "Installation de CONSOLE pour TALVEN"),
            ("COM10", "COM10", "Installation de COM10 pour TALVEN"),
            ("\u20ac & \u0178; 50%", "\\200 & \\237; 50%", "Installation de \\200 & \\237; 50% pour TALVEN"),
        ]
        for name, literal, description in cases:
            with self.subTest(name):
                run = self.check(name)
                self.assertEqual(run.returncode, 0, run.stderr)
                # The message of a second start elides "de" as the description does.
                of_name = description[len("Installation "):-len(" pour TALVEN")]
                self.assertEqual(run.stdout.splitlines(),
                                 [f"name={literal}", f"description={description}",
                                  f"running=L'installation {of_name} est d\\351j\\340 en cours."])

    def test_keys_of_any_length_and_the_characters_c_escapes(self):
        for key, literal in [("k", "k"), ("Brume7", "Brume7"), ("x" * 40, "x" * 40),
                             ('a"b\\c?', "a\\042b\\134c\\077")]:
            with self.subTest(key):
                run = self.check("Orvalis", key)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(f"key={literal}", run.stdout.splitlines())


if __name__ == "__main__":
    unittest.main()
