"""The catalogue of the six tools."""
import os
import re

import pytest
from PyQt5.QtWidgets import QPushButton

from vocabulary import ALL_INSTALLED_BOX, TOOLS

@pytest.mark.parametrize("index", range(6))
def test_each_record_holds_its_tool(centre, index):
    ident, title, version, accent, win_exe, win_alt, win_dir, desc = TOOLS[index]
    prog = centre.PROGRAMS[index]
    expected_keys = ["id", "win_exe"] + (["win_alt_exe"] if win_alt else []) + [
        "win_dir", "title", "version", "desc", "folder", "deb", "run_cmd", "accent"]
    assert list(prog) == expected_keys
    assert (prog["id"], prog["folder"], prog["title"], prog["version"], prog["accent"]) == \
        (ident, ident, title, version, accent)
    assert (prog["win_exe"], prog.get("win_alt_exe"), prog["win_dir"]) == (win_exe, win_alt, win_dir)
    assert prog["desc"] == desc
    expected_deb = "z47-linux-monitor_1.5.0_amd64.deb / .AppImage / .exe" if index == 0 else ident
    assert prog["deb"] == expected_deb


def test_run_commands_start_each_app_py_with_the_interpreter(centre):
    for prog in centre.PROGRAMS:
        interpreter, script = prog["run_cmd"]
        assert interpreter == centre.PY_EXEC
        assert os.path.isabs(script)
        assert script == str(centre.BASE_Z47_DIR) + os.sep + prog["folder"] + os.sep + "app.py"


def test_catalogue_is_a_list_of_the_six_records_in_order(centre):
    assert type(centre.PROGRAMS) is list
    assert [(type(prog), prog["folder"]) for prog in centre.PROGRAMS] == [(dict, tool.folder) for tool in TOOLS]



def test_the_install_all_sentence_names_tools_of_the_catalogue(centre, window):
    # "(Z47 Monitor, Z47 Morvek, ...)": each name's words are words of exactly one record's
    # title, no two names the same record, and as many as the header button's tool-tip counts.
    named = re.search(r"\(([^)]*)\)", ALL_INSTALLED_BOX).group(1).split(", ")
    words_of = {prog["folder"]: set(re.findall(r"\w+", prog["title"])) for prog in centre.PROGRAMS}
    matches = {name: [folder for folder, words in words_of.items() if set(name.split()) <= words] for name in named}
    assert all(len(found) == 1 for found in matches.values()), matches
    assert len({found[0] for found in matches.values()}) == len(named)
    [header_button] = [b for b in window.findChildren(QPushButton) if b.text() == "Tümünü Tek Tıkla Kur"]
    assert re.findall(r"\d+", header_button.toolTip()) == [str(len(named))]
