"""The build's reading of the catalogue (cmake/Z47Catalogue.cmake): the tool folders and titles
it lays out and ships are the catalogue's, in its order, and a catalogue it cannot read safely
stops the configuration with the file, the line and what is wrong there."""
import pathlib
import shutil
import subprocess

import pytest

from helpers import ROOT
from vocabulary import TOOLS

CATALOGUE = ROOT / "c_src" / "catalogue.cpp"
READER = ROOT / "tests" / "support" / "read_catalogue.cmake"


def read(catalogue: pathlib.Path, out: pathlib.Path) -> subprocess.CompletedProcess:
    cmake = shutil.which("cmake")
    assert cmake, "cmake is missing: scripts/install-deps.sh installs it"
    return subprocess.run([cmake, f"-DCATALOGUE={catalogue}", f"-DOUT={out}", "-P", str(READER)],
                          capture_output=True, text=True, timeout=60)


def test_the_build_takes_each_tools_folder_and_title_from_the_catalogue_in_its_order(tmp_path):
    done = read(CATALOGUE, tmp_path / "tools")
    assert done.returncode == 0, done.stderr
    found = [tuple(line.split("\t")) for line in (tmp_path / "tools").read_text(encoding="utf-8").splitlines()]
    assert found == [(tool.folder, tool.title) for tool in TOOLS]


def line_of(lines: list, text: str, after: int = 0) -> int:
    """The number of the first line after line `after` that holds `text`, counted from 1."""
    return next(number for number, line in enumerate(lines, 1) if number > after and text in line)


def replace(lines: list, text: str, *by: str) -> int:
    """The line holding `text` gives way to the lines `by` (none: it goes); returns its number."""
    number = line_of(lines, text)
    lines[number - 1:number] = by
    return number


def entry(folder: str) -> str:
    """The line that opens the entry of `folder`."""
    return f'{{.id = "{folder}",'


# Each case breaks the real catalogue in one way and gives the line the reader must name and what
# it must say about it.
def repeated_id(lines):
    replace(lines, entry("z47-cloud"), "    " + entry("z47-delmo"))
    first = line_of(lines, entry("z47-delmo"))
    return line_of(lines, entry("z47-delmo"), after=first), f"the id z47-delmo is repeated (first at line {first})"


def id_that_is_no_folder_name(lines):
    return (replace(lines, entry("z47-cloud"), "    " + entry("Z47 Bulut")),
            "the id \"Z47 Bulut\" is not a folder name of lowercase letters, digits and '-'")


def entry_line_holding_more(lines):
    opening = entry("z47-cloud") + ' .win_exe = "Z47_Sevra.exe",'
    return (replace(lines, entry("z47-cloud"), "    " + opening),
            f'an entry does not open with {{.id = "<folder>", alone on its line: {opening}')


def entry_without_title(lines):
    replace(lines, '.title = "Z47 Sevra')
    return (line_of(lines, entry("z47-remote-desktop")),
            f'the entry z47-cloud (line {line_of(lines, entry("z47-cloud"))}) has no line .title = "<title>",')


def last_entry_without_title(lines):
    replace(lines, '.title = "Tevrix')
    last = line_of(lines, entry("z47-remote-desktop"))
    return (line_of(lines, "};", after=last),
            f'the entry z47-remote-desktop (line {last}) has no line .title = "<title>",')


def title_over_two_lines(lines):
    number = replace(lines, '.title = "Z47 Sevra', "     .title =", '         "Z47 Sevra — Bulut",')
    return number, 'a title is not written .title = "<title>", alone on its line: .title ='


@pytest.mark.parametrize("case", [repeated_id, id_that_is_no_folder_name, entry_line_holding_more, entry_without_title,
                                  last_entry_without_title, title_over_two_lines], ids=lambda case: case.__name__)
def test_a_catalogue_the_build_cannot_read_stops_it_at_the_line(tmp_path, case):
    lines = CATALOGUE.read_text(encoding="utf-8").splitlines()
    number, message = case(lines)
    catalogue = tmp_path / "catalogue.cpp"
    catalogue.write_text("\n".join(lines) + "\n", encoding="utf-8")
    done = read(catalogue, tmp_path / "tools")
    assert done.returncode != 0
    # CMake folds a long message over lines.
    assert f"{catalogue}:{number}: {message}" in " ".join(done.stderr.split())
    assert not (tmp_path / "tools").exists()


# A title is written into app.py, kur.sh and kaldir.sh as it is: each of these would break one.
@pytest.mark.parametrize("character, written", [
    ('"', r'Z47 \"Delmo\" Parola'),
    ("\\", r"Z47 Delmo \\ Parola"),
    ("$", "Z47 Delmo $HOME"),
    ("`", "Z47 Delmo `date`"),
    ("@", "Z47 Delmo @TITLE@"),
    (";", "Z47 Delmo; Parola"),
])
def test_a_title_the_tools_scripts_cannot_hold_stops_the_build(tmp_path, character, written):
    lines = CATALOGUE.read_text(encoding="utf-8").splitlines()
    number = replace(lines, '.title = "Z47 Delmo', f'     .title = "{written}",')
    catalogue = tmp_path / "catalogue.cpp"
    catalogue.write_text("\n".join(lines) + "\n", encoding="utf-8")
    done = read(catalogue, tmp_path / "tools")
    assert done.returncode != 0
    expected = (f"{catalogue}:{number}: the title of z47-delmo holds '{character}', "
                "which the tools' Python and bash strings cannot take as it is")
    assert expected in " ".join(done.stderr.split())
