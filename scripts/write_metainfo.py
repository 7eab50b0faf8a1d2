#!/usr/bin/python3
"""Writes the centre's AppStream metainfo from its template, with the releases taken from the
package's changelog (the one place a version and its date are written):

    write_metainfo.py TEMPLATE CHANGELOG OUTPUT ID=value DESKTOP_ID=value BINARY=value

Each changelog entry becomes a <release> with the entry's version, the date of its trailer
line, and its items as the release's description.  @NAME@ in the template is replaced by the
value given for NAME, @RELEASES@ by the releases, newest first."""
import email.utils
import pathlib
import re
import sys
from xml.sax.saxutils import escape

HEADER = re.compile(r"^(?P<package>[a-z0-9][a-z0-9+.-]*) \((?P<version>[^)]+)\) ")
TRAILER = re.compile(r"^ -- .+?  (?P<date>\S.*)$")


def changelog_entries(text: str) -> list:
    """[(version, yyyy-mm-dd, [item, ...]), ...] in the changelog's order (newest first)."""
    entries, version, items = [], None, []
    for line in text.splitlines():
        header = HEADER.match(line)
        if header:
            version, items = header["version"], []
        elif version is None:
            continue
        elif line.startswith("  * "):
            items.append(line[4:].strip())
        elif line.startswith("    ") and items:
            items[-1] += " " + line.strip()
        elif TRAILER.match(line):
            when = email.utils.parsedate_to_datetime(TRAILER.match(line)["date"])
            entries.append((version, when.date().isoformat(), items))
            version = None
    if version is not None:
        raise ValueError(f"the changelog entry of {version} has no trailer line")
    if not entries:
        raise ValueError("the changelog has no entries")
    return entries


def releases(entries: list) -> str:
    lines = []
    for version, date, items in entries:
        lines.append(f'    <release version="{escape(version)}" date="{date}">')
        if items:
            lines += ["      <description>", "        <ul>"]
            lines += [f"          <li>{escape(item)}</li>" for item in items]
            lines += ["        </ul>", "      </description>"]
        lines.append("    </release>")
    return "\n".join(lines)


def main(argv: list) -> int:
    template, changelog, output, *pairs = argv
    values = dict(pair.split("=", 1) for pair in pairs)
    values["RELEASES"] = releases(changelog_entries(pathlib.Path(changelog).read_text(encoding="utf-8")))
    text = pathlib.Path(template).read_text(encoding="utf-8")
    text = re.sub(r"\n?@RELEASES@", lambda _: "\n" + values["RELEASES"], text)
    for name, value in values.items():
        text = text.replace(f"@{name}@", escape(value))
    left = re.findall(r"@[A-Z_]+@", text)
    if left:
        raise ValueError(f"{template}: no value for {', '.join(sorted(set(left)))}")
    pathlib.Path(output).write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
