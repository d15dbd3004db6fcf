#!/usr/bin/env python3
"""Linux-side checks of the end-to-end suite: Windows paths of a prefix,
installed files against the payload, screenshot differences, file snapshots."""

import argparse
import os
import sys
import time
import zipfile


def resolve(prefix, windows_path):
    """The Linux path of a C: path of the prefix, matched case-insensitively
    as Wine does; parts that do not exist are kept as written."""
    drive, _, rest = windows_path.partition(":")
    if drive.upper() != "C":
        raise SystemExit(f"only C: paths are known: {windows_path}")
    path = os.path.join(prefix, "drive_c")
    for part in [p for p in rest.split("\\") if p]:
        exact = os.path.join(path, part)
        if not os.path.exists(exact) and os.path.isdir(path):
            for name in os.listdir(path):
                if name.lower() == part.lower():
                    exact = os.path.join(path, name)
                    break
        path = exact
    return path


def cmd_resolve(args):
    print(resolve(args.prefix, args.path))


def dos_local_time(date_time):
    """Seconds since the epoch of an entry's DOS date and time, read as local time."""
    return int(time.mktime(tuple(date_time) + (0, 0, -1)))


def cmd_compare(args):
    """Every file entry of the archive must be in the folder with the same
    bytes and its DOS time as modification time; nothing else may be there."""
    failures = []
    with zipfile.ZipFile(args.zip) as archive:
        infos = archive.infolist()
        expected = set()
        for info in infos:
            name = info.filename.replace("/", os.sep)
            path = os.path.join(args.folder, name)
            if info.is_dir():
                expected.add(os.path.normpath(name))
                if not os.path.isdir(path):
                    failures.append(f"folder missing: {info.filename}")
                continue
            expected.add(os.path.normpath(name))
            if not os.path.isfile(path):
                failures.append(f"missing: {info.filename}")
                continue
            with open(path, "rb") as f:
                data = f.read()
            if data != archive.read(info):
                failures.append(f"content differs: {info.filename} ({len(data)} bytes, "
                                f"expected {info.file_size})")
            mtime = int(os.stat(path).st_mtime)
            want = dos_local_time(info.date_time)
            if mtime != want:
                failures.append(f"time differs: {info.filename}: {time.ctime(mtime)}, "
                                f"expected {time.ctime(want)}")
        if args.only:
            for root, dirs, files in os.walk(args.folder):
                for name in dirs + files:
                    rel = os.path.relpath(os.path.join(root, name), args.folder)
                    if rel not in expected and not any(
                            e.startswith(rel + os.sep) for e in expected):
                        failures.append(f"unexpected: {rel}")
        checked = sum(1 for i in infos if not i.is_dir())
    for failure in failures:
        print(failure)
    print(f"files={checked} failures={len(failures)}")
    return 1 if failures else 0


def cmd_image_diff(args):
    """Prints the box (l,t,r,b, right and bottom exclusive) of the pixels that
    differ between two pictures of the same size, or "none"."""
    from PIL import Image, ImageChops
    a = Image.open(args.first).convert("RGB")
    b = Image.open(args.second).convert("RGB")
    if a.size != b.size:
        print(f"size={a.size}/{b.size}")
        return 1
    box = ImageChops.difference(a, b).getbbox()
    print("bbox=" + (",".join(map(str, box)) if box else "none"))
    return 0


def cmd_colours(args):
    """Prints the number of distinct colours of a picture."""
    from PIL import Image
    image = Image.open(args.picture).convert("RGB")
    print(f"colours={len(image.getcolors(maxcolors=1 << 24))}")


def cmd_snapshot(args):
    """One line per file or folder under the given paths: path, size, the
    modification and status-change times in nanoseconds (a rewrite changes
    the latter even when the modification time is set back)."""
    for top in args.paths:
        if not os.path.exists(top):
            print(f"{top} absent")
            continue
        entries = [top]
        for root, dirs, files in os.walk(top):
            entries += [os.path.join(root, n) for n in dirs + files]
        for path in sorted(entries):
            st = os.lstat(path)
            print(f"{path} {st.st_size} {st.st_mtime_ns} {st.st_ctime_ns}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("resolve")
    p.add_argument("prefix")
    p.add_argument("path")
    p.set_defaults(run=cmd_resolve)
    p = sub.add_parser("compare")
    p.add_argument("zip")
    p.add_argument("folder")
    p.add_argument("--only", action="store_true", help="nothing else in the folder")
    p.set_defaults(run=cmd_compare)
    p = sub.add_parser("image-diff")
    p.add_argument("first")
    p.add_argument("second")
    p.set_defaults(run=cmd_image_diff)
    p = sub.add_parser("colours")
    p.add_argument("picture")
    p.set_defaults(run=cmd_colours)
    p = sub.add_parser("snapshot")
    p.add_argument("paths", nargs="+")
    p.set_defaults(run=cmd_snapshot)
    args = parser.parse_args()
    sys.exit(args.run(args) or 0)


if __name__ == "__main__":
    main()
