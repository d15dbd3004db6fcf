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
import fcntl

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_PACK = os.path.join(ROOT, "scripts", "build-pack")
PACK_SETTINGS = os.path.join(ROOT, "app", "pack_settings.py")
# The build's ziptool (the payload checker) and the test kit's ZIP writer,
# as CTest names them; the native preset's when run by hand.
NATIVE = os.path.join(ROOT, "build", "native", "tools")
ZIPTOOL = os.environ.get("ORVALIS_ZIPTOOL") or os.path.join(NATIVE, "ziptool", "ziptool")
ZIPKIT = os.environ.get("ORVALIS_ZIPKIT") or os.path.join(NATIVE, "zipkit", "zipkit")
ENVIRONMENT = dict(os.environ, JOBS="1", ORVALIS_ZIPTOOL=ZIPTOOL)


def write_zip(path, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def kit_zip(path, entries):
    """An archive by the test kit's writer: one dict of zipkit fields per entry."""
    recipe = "".join("\t".join(f"{k}={v}" for k, v in e.items()) + "\n" for e in entries)
    subprocess.run([ZIPKIT, path], input=recipe, text=True, check=True)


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
        # What builds but would not install whole on Windows.
        cls.windows = {}
        for what, names in [("question mark", ["ok.txt", "Quoi?.txt"]), ("colon", ["10:30.txt"]),
                            ("device", ["CON.txt"]), ("device 0", ["LPT0.txt"]),
                            ("parent", ["../dehors.txt"]), ("absolute", ["/racine.txt"]),
                            ("case", ["Image.png", "image.png"]),
                            ("macOS folder", ["a.txt", "__MACOSX/._a.txt"]),
                            ("macOS file", ["d/.DS_Store"]), ("previews", ["Thumbs.db"]),
                            ("folder settings", ["desktop.ini"])]:
            cls.windows[what] = os.path.join(t, what.replace(" ", "-") + ".zip")
            kit_zip(cls.windows[what], [{"name": n, "text": f"{n} "} for n in names])
        # An entry whose Zip64 extra field declares 4.5 GB.
        cls.zip64 = os.path.join(t, "zip64.zip")
        kit_zip(cls.zip64, [{"name": "a.txt", "text": "a"},
                            {"name": "big.bin", "text": "0123456789abcdef",
                             "declared-compressed": 4831838208,
                             "declared-uncompressed": 4831838208}])
        cls.lzma = os.path.join(t, "lzma.zip")
        with open(os.path.join(t, "lzma.bin"), "wb") as f:
            f.write(b"\x09\x14\x05\x00\x5d\x00\x00\x80\x00")
        kit_zip(cls.lzma, [{"name": "l.txt", "text": "x", "method": 14,
                            "compressed": os.path.join(t, "lzma.bin")}])
        cls.password = os.path.join(t, "password.txt")
        with open(cls.password, "w") as f:
            f.write("secret\n")
        cls.foreign = os.path.join(t, "foreign")
        os.mkdir(cls.foreign)
        open(os.path.join(cls.foreign, "keep.txt"), "w").close()

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def run_build_pack(self, args, out, name="Pack"):
        named = ["--name", name] if name is not None and "--name" not in args else []
        return subprocess.run([BUILD_PACK, "--out", out, *named, *args], capture_output=True,
                              text=True, env=ENVIRONMENT)

    def test_each_mistake_is_told_in_one_sentence_and_nothing_is_built(self):
        g = self.good
        w = self.windows
        cases = [
            # (what, arguments, a part of the message)
            ("no payload", [], "--payload FILE is required"),
            ("no name", ["--payload", g, "--name-left-out"], "--name NAME is required"),
            ("unknown option", ["--payload", g, "--title", "x"], "unknown option --title"),
            ("option without value", ["--payload", g, "--key"], "--key needs a value"),
            ("missing payload", ["--payload", self.temp.name + "/none.zip"], "does not exist"),
            ("payload is a folder", ["--payload", self.temp.name], "is a folder"),
            ("payload is text", ["--payload", self.text], "is not a readable ZIP archive"),
            ("payload is empty", ["--payload", self.empty], "holds no entries"),
            ("bzip2", ["--payload", self.bzip2],
             "entry \"a.txt\" uses bzip2 (method 12), which the installer cannot extract: make "
             "the ZIP again with deflate (the default of every ZIP tool)"),
            ("LZMA", ["--payload", self.lzma], "entry \"l.txt\" uses LZMA (method 14)"),
            ("encrypted entry", ["--payload", self.encrypted], "entry \"a.txt\" is encrypted"),
            ("damaged entry", ["--payload", self.damaged], "entry \"a.txt\" is damaged"),
            ("question mark", ["--payload", w["question mark"]],
             "entry \"Quoi?.txt\" holds '?', which Windows does not allow in a file name"),
            ("colon", ["--payload", w["colon"]], "entry \"10:30.txt\" holds ':'"),
            ("device entry", ["--payload", w["device"]],
             "entry \"CON.txt\" holds \"CON.txt\", which Windows takes for the device CON"),
            ("device entry, number 0", ["--payload", w["device 0"]], "the device LPT0"),
            ("parent folder", ["--payload", w["parent"]],
             "entry \"..\\dehors.txt\" leads out of the installation folder"),
            ("absolute path", ["--payload", w["absolute"]],
             "entry \"\\racine.txt\" is an absolute path"),
            ("names equal but for case", ["--payload", w["case"]],
             "entries \"Image.png\" and \"image.png\" are one name for Windows"),
            ("entry of 4.5 GB", ["--payload", self.zip64], "entry \"big.bin\" "),
            ("macOS folder", ["--payload", w["macOS folder"]],
             "entry \"__MACOSX\\._a.txt\" lies in \"__MACOSX\\\", a folder of resources that "
             "macOS adds"),
            ("macOS file", ["--payload", w["macOS file"]], "(or accept it with --keep-system-files)"),
            ("picture previews", ["--payload", w["previews"]], "entry \"Thumbs.db\" is a file"),
            ("folder settings", ["--payload", w["folder settings"]], "entry \"desktop.ini\" is a"),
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
            ("too long for the entries", ["--payload", g, "--name", "n" * 228],
             "entry \"d\\b.txt\" would be installed as \"C:\\Program files\\TALVEN\\" + "n" * 228 +
             "\\d\\b.txt\", 260 characters, and Windows takes at most 259"),
            ("device COM0", ["--payload", g, "--name", "COM0"], "device COM0"),
            ("empty key", ["--payload", g, "--key", ""], "the key is empty"),
            ("key with a space", ["--payload", g, "--key", "a b"], "the key \"a b\""),
            ("key not ASCII", ["--payload", g, "--key", "cl\u00e9"], "printable ASCII"),
            ("site without scheme", ["--payload", g, "--site", "www.example.org"],
             "not a web address"),
            ("empty site", ["--payload", g, "--site", ""], "not a web address"),
            ("mail without mailto", ["--payload", g, "--mail", "a@example.org"],
             "not a mail link"),
            ("signing without a password", ["--payload", g, "--sign", self.text],
             "needs --sign-password-file FILE"),
            ("a password without signing", ["--payload", g, "--sign-password-file", self.password],
             "go with --sign CERT.pfx"),
            ("a certificate that is not one", ["--payload", g, "--sign", self.text,
                                               "--sign-password-file", self.password],
             f"the certificate {self.text} does not open with the password in {self.password}"),
            ("missing certificate", ["--payload", g, "--sign", self.temp.name + "/none.pfx",
                                     "--sign-password-file", self.password], "cannot be read"),
            ("time-stamp server not a web address",
             ["--payload", g, "--sign", self.text, "--sign-password-file", self.password,
              "--timestamp", "ftp://tsa.example"], "is not an http:// or https:// address"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                out = os.path.join(self.temp.name, "out")
                if "--name-left-out" in args:
                    run = self.run_build_pack([a for a in args if a != "--name-left-out"], out,
                                              name=None)
                else:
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


    def test_a_folder_in_use_is_told_in_one_sentence(self):
        out = os.path.join(self.temp.name, "busy")
        os.mkdir(out)
        open(os.path.join(out, ".orvalis-pack"), "w").close()
        folder = os.open(out, os.O_RDONLY)
        try:
            fcntl.flock(folder, fcntl.LOCK_EX)  # as a build-pack run at work there holds it
            run = self.run_build_pack(["--payload", self.good], out)
        finally:
            os.close(folder)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertEqual(run.stderr, f"build-pack: {out} is in use by another build-pack run; "
                         "wait for it to end, or choose another --out\n")
        self.assertEqual(sorted(os.listdir(out)), [".orvalis-pack"])


class PackSettings(unittest.TestCase):
    def check(self, name, key=None, entries=(("a.txt", b"a"),), options=()):
        with tempfile.TemporaryDirectory() as t:
            payload = os.path.join(t, "p.zip")
            write_zip(payload, entries)
            args = [sys.executable, PACK_SETTINGS, "--payload", payload, f"--name={name}",
                    *options]
            if key is not None:
                args.append(f"--key={key}")
            return subprocess.run(args, capture_output=True, text=True, env=ENVIRONMENT)

    def test_system_files_are_content_when_asked(self):
        entries = [("a.txt", b"a"), ("__MACOSX/._a.txt", b"r"), (".DS_Store", b"d")]
        refused = self.check("Orvalis", entries=entries)
        self.assertEqual(refused.returncode, 2)
        self.assertEqual(len(refused.stderr.splitlines()), 2, refused.stderr)
        accepted = self.check("Orvalis", entries=entries, options=["--keep-system-files"])
        self.assertEqual(accepted.returncode, 0, accepted.stderr)

    def test_many_problems_are_told_in_a_screenful(self):
        entries = [(f"Quoi{i}?.txt", b"a") for i in range(25)]
        run = self.check("Orvalis", entries=entries)
        self.assertEqual(run.returncode, 2)
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 21, run.stderr)
        self.assertTrue(lines[-1].endswith("5 more problems (ziptool check --windows-names "
                                           "names them all)"), lines[-1])

    def test_without_a_checker_nothing_is_taken_for_checked(self):
        with tempfile.TemporaryDirectory() as t:
            payload = os.path.join(t, "p.zip")
            write_zip(payload, [("a.txt", b"a")])
            run = subprocess.run([sys.executable, PACK_SETTINGS, "--payload", payload,
                                  "--name=Orvalis", "--ziptool=" + os.path.join(t, "none")],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 2)
            self.assertIn("no payload checker", run.stderr)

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
