#!/usr/bin/env python3
"""Archives written by other tools, extracted by ziptool byte for byte.

Python's zipfile (ZIP64 records forced, and written to a stream that cannot
seek, which gives data descriptors) and bsdtar (its zip64 option, to a file
and to a pipe) write the same small tree; `ziptool extract` must exit 0 and
leave exactly the bytes that went in. A writer that the machine lacks is
skipped, saying so.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

ZIPTOOL = sys.argv[1]

TREE = {
    "a.txt": b"Orvalis " * 1000,
    "sub/b.bin": bytes((i * 7919 + 13) & 0xFF for i in range(5000)),
    "empty": b"",
    "\u00e9t\u00e9/r\u00e9ponse.txt": b"question 1\n" * 50,
}


class Unseekable(io.RawIOBase):
    """A sink without seek or tell, as a pipe is."""

    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, data):
        self.sink.write(data)
        return len(data)


def python_archive(path, method, unseekable):
    with open(path, "wb") as out:
        target = Unseekable(out) if unseekable else out
        with zipfile.ZipFile(target, "w", compression=method) as z:
            for name, data in TREE.items():
                with z.open(zipfile.ZipInfo(name, (2024, 6, 1, 12, 0, 0)), "w",
                            force_zip64=True) as f:
                    f.write(data)


def bsdtar_archive(path, source, to_pipe):
    command = ["bsdtar", "--format", "zip", "--options", "zip:zip64", "-cf",
               "-" if to_pipe else path] + sorted(TREE)
    with open(path, "wb") as out:
        subprocess.run(command, cwd=source, check=True,
                       stdout=out if to_pipe else subprocess.DEVNULL)


def check(work, label, archive):
    target = os.path.join(work, "out-" + label)
    run = subprocess.run([ZIPTOOL, "extract", archive, target], capture_output=True)
    problems = []
    if run.returncode != 0:
        problems.append("exit status %d: %s" % (run.returncode, run.stderr.decode(errors="replace")))
    for name, data in TREE.items():
        path = os.path.join(target, *name.split("/"))
        if not os.path.isfile(path):
            problems.append("%s missing" % name)
        elif open(path, "rb").read() != data:
            problems.append("%s differs" % name)
    return ["%s: %s" % (label, p) for p in problems]


def main():
    work = tempfile.mkdtemp(prefix="other-writers-")
    try:
        source = os.path.join(work, "src")
        for name, data in TREE.items():
            path = os.path.join(source, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        archives = []
        for method, method_name in ((zipfile.ZIP_DEFLATED, "deflated"), (zipfile.ZIP_STORED, "stored")):
            for unseekable in (False, True):
                label = "zipfile-zip64-%s%s" % (method_name, "-streamed" if unseekable else "")
                path = os.path.join(work, label + ".zip")
                python_archive(path, method, unseekable)
                archives.append((label, path))
        if shutil.which("bsdtar"):
            for to_pipe in (False, True):
                label = "bsdtar-zip64%s" % ("-piped" if to_pipe else "")
                path = os.path.join(work, label + ".zip")
                bsdtar_archive(path, source, to_pipe)
                archives.append((label, path))
        else:
            print("other_writers_test: bsdtar is not installed; its archives are skipped")
        problems = []
        for label, path in archives:
            problems += check(work, label, path)
        for p in problems:
            print("other_writers_test: " + p)
        print("other_writers_test: %d archives, %d problems" % (len(archives), len(problems)))
        return 1 if problems else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
