#!/usr/bin/python3
"""Writes FOLDER/SHA256SUMS for the files of FOLDER that the patterns name (globs relative to
FOLDER; without patterns, the Windows release's files), in the form `sha256sum -c` reads (two
spaces, the name relative to the folder), sorted by name:

    write_sha256sums.py FOLDER [PATTERN...]

A release's files are checked with `cd FOLDER && sha256sum -c SHA256SUMS`.  The file is
replaced only when its text changes.
"""
import hashlib
import pathlib
import sys

# The Windows artefacts a release publishes, beside the package folder.
WINDOWS_RELEASE = ("*-setup.exe", "*-win64.zip", "signatures/*.sig")


def write_sha256sums(folder: pathlib.Path, patterns) -> pathlib.Path:
    lines = []
    for file in sorted({path for pattern in patterns for path in folder.glob(pattern) if path.is_file()}):
        digest = hashlib.sha256()
        with file.open("rb") as data:
            for block in iter(lambda: data.read(1 << 20), b""):
                digest.update(block)
        lines.append(f"{digest.hexdigest()}  {file.relative_to(folder).as_posix()}\n")
    target = folder / "SHA256SUMS"
    text = "".join(lines)
    if not target.exists() or target.read_text(encoding="utf-8") != text:
        partial = folder / ".SHA256SUMS.partial"
        partial.write_text(text, encoding="utf-8")
        partial.replace(target)
    return target


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    write_sha256sums(pathlib.Path(sys.argv[1]), sys.argv[2:] or WINDOWS_RELEASE)
