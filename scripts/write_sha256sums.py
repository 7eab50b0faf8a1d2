#!/usr/bin/python3
"""Writes FOLDER/SHA256SUMS for the given files of the folder, in the form `sha256sum -c`
reads (two spaces, the name relative to the folder), sorted by name:

    write_sha256sums.py FOLDER FILE...

A release's files are checked with `cd FOLDER && sha256sum -c SHA256SUMS`.
"""
import hashlib
import pathlib
import sys


def write_sha256sums(folder: pathlib.Path, files) -> pathlib.Path:
    lines = []
    for file in sorted({pathlib.Path(f).resolve() for f in files}):
        digest = hashlib.sha256()
        with file.open("rb") as data:
            for block in iter(lambda: data.read(1 << 20), b""):
                digest.update(block)
        lines.append(f"{digest.hexdigest()}  {file.relative_to(folder.resolve()).as_posix()}\n")
    target = folder / "SHA256SUMS"
    partial = folder / ".SHA256SUMS.partial"
    partial.write_text("".join(lines), encoding="utf-8")
    partial.replace(target)
    return target


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    write_sha256sums(pathlib.Path(sys.argv[1]), sys.argv[2:])
