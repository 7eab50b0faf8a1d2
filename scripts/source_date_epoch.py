#!/usr/bin/python3
"""The time every file of a build is stamped with, so that the same source gives the same bytes
(reproducible-builds.org's SOURCE_DATE_EPOCH): the caller's SOURCE_DATE_EPOCH when it is set;
else the time of the commit the source tree is at (a tree with changes not yet committed keeps
its commit's time); else, in a tree without git, the date of the changelog's newest entry, as
Debian's own packages take it.  Prints the seconds since 1970.

    source_date_epoch.py [SOURCE_ROOT]
"""
import email.utils
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
CHANGELOG = pathlib.Path("cmake") / "debian" / "changelog"


def source_date_epoch(root: pathlib.Path = ROOT) -> int:
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given:
        if not given.isdigit():
            raise ValueError(f"SOURCE_DATE_EPOCH is not a number of seconds: {given!r}")
        return int(given)
    try:
        done = subprocess.run(["git", "-C", str(root), "log", "-1", "--format=%ct"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        if done.returncode == 0 and done.stdout.strip().isdigit():
            return int(done.stdout.strip())
    except OSError:
        pass  # no git on this machine
    text = (root / CHANGELOG).read_text(encoding="utf-8")
    signed = re.search(r"^ -- .+?>  (.+)$", text, re.M)
    if not signed:
        raise ValueError(f"{root / CHANGELOG}: no dated entry")
    return int(email.utils.parsedate_to_datetime(signed.group(1)).timestamp())


if __name__ == "__main__":
    try:
        print(source_date_epoch(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT))
    except (OSError, ValueError) as error:
        print(f"z47: {error}", file=sys.stderr)
        sys.exit(1)
