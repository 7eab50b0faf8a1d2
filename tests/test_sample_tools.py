"""The sample tools as the build lays them out in build/centre: their kur.sh and kaldir.sh run
with real bash against a desktop-entry folder in a temporary directory, what menus list of it
asked of GLib as a desktop asks, and their app.py opened offscreen.  kur.sh starts the tool: here
a python3 first on PATH writes down how it was started and ends at once, so no tool is left
running."""
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess

import pytest

from helpers import PYTHON, STAGE, changed, end_session, run_json, running, start_recorder, wait_for_starts
from vocabulary import FOLDERS, INSTALL_DONE_CAPTION, TITLES

# Each tool's folder (and desktop entry name) and its title, as a user sees them.
TOOLS = list(TITLES.items())
TOOL_IDS = FOLDERS
REAL_MV = shutil.which("mv")


def python_shim(tmp_path):
    """The python3 first on PATH in script_env: runs `-c` code with the system's python3, and
    started as a tool, writes down how (under tmp_path/started) and ends."""
    return tmp_path / "python-shim" / "python3"


def started(tmp_path):
    return tmp_path / "started"


def script_env(tmp_path, **changes) -> dict:
    """The environment the scripts run in: HOME and XDG_DATA_HOME inside tmp_path, so nothing
    lands in the user's home, and the recording python3 first on PATH; a value of None removes
    the variable."""
    shim = python_shim(tmp_path)
    if not shim.exists():
        start_recorder(shim, started(tmp_path), stands_in_for_python=True)
    env = dict(os.environ, HOME=str(tmp_path / "home"), XDG_DATA_HOME=str(tmp_path / "data"),
               PATH=f"{shim.parent}:{os.environ['PATH']}")
    return changed(env, changes)


def starts_so_far(tmp_path) -> list:
    return sorted(p.name for p in started(tmp_path).iterdir()) if started(tmp_path).exists() else []


def run_script(tool, name, env, prefix="", cwd=None, base=STAGE) -> subprocess.CompletedProcess:
    """Runs the tool's script (of the built tools, or of those under `base`) with bash, after
    the bash commands in `prefix` if any."""
    script = str(base / tool / name)
    command = ["bash", "-c", prefix + '\nexec bash "$0"', script] if prefix else ["bash", script]
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=60)


def apps_folder(tmp_path):
    return tmp_path / "data" / "applications"


def listing(folder) -> list:
    return sorted(p.name for p in folder.iterdir())


def expected_entry(tool, title, python) -> dict:
    return {
        "Type": "Application",
        "Name": title,
        "TryExec": str(STAGE / tool / "app.py"),
        "Exec": f'"{python}" "{STAGE / tool / "app.py"}"',
        "Icon": str(STAGE / tool / "assets" / "icon_512.png"),
        "Categories": "Utility;",
        "Terminal": "false",
    }


def read_entry(path) -> dict:
    """The keys of a desktop entry that has one [Desktop Entry] group and nothing else."""
    lines = path.read_text(encoding="utf-8").splitlines()
    assert lines[0] == "[Desktop Entry]"
    pairs = [line.split("=", 1) for line in lines[1:]]
    assert all(len(pair) == 2 and pair[0] for pair in pairs), lines
    entry = dict(pairs)
    assert len(entry) == len(pairs), "a key is given twice"
    return entry


def mv_shim(tmp_path, body) -> dict:
    """A folder with an `mv` that runs `body` (bash) in place of the real one; the environment
    changes that put it first on PATH."""
    shims = tmp_path / "shims"
    shims.mkdir()
    shim = shims / "mv"
    shim.write_text(f"#!/usr/bin/env bash\n{body}\n", encoding="utf-8")
    shim.chmod(0o755)
    return {"PATH": f"{shims}:{python_shim(tmp_path).parent}:{os.environ['PATH']}"}


# --- installing and removing --------------------------------------------------------------------

@pytest.mark.parametrize("tool, title", TOOLS, ids=TOOL_IDS)
def test_install_writes_a_desktop_entry_and_starts_the_tool_as_it_does(tmp_path, tool, title):
    done = run_script(tool, "kur.sh", script_env(tmp_path))
    assert done.returncode == 0, done.stderr
    entry = apps_folder(tmp_path) / f"{tool}.desktop"
    assert done.stdout == f"{title} kuruldu: {entry}\n{title} başlatıldı.\n"
    assert listing(apps_folder(tmp_path)) == [f"{tool}.desktop"]
    assert read_entry(entry) == expected_entry(tool, title, python_shim(tmp_path))
    assert (STAGE / tool / "app.py").is_file() and (STAGE / tool / "assets" / "icon_512.png").is_file()
    assert not (tmp_path / "home").exists()
    # The entry's command, on its own: a session of its own and none of the script's streams.
    [tool_start] = wait_for_starts(started(tmp_path), 1)
    assert tool_start["args"] == [str(python_shim(tmp_path)), str(STAGE / tool / "app.py")]
    assert tool_start["sid"] == tool_start["pid"]
    assert tool_start["fds"] == {0: "/dev/null", 1: "/dev/null", 2: "/dev/null"}


@pytest.mark.parametrize("spoil, reason", [
    (pathlib.Path.unlink, "okunamıyor"),
    # Menus list no entry whose TryExec program is not executable: its entry would never show.
    (lambda app: app.chmod(0o644), "çalıştırılabilir değil"),
], ids=["missing", "not-executable"])
def test_a_tool_without_a_runnable_app_py_fails_the_install_and_installs_nothing(tmp_path, spoil, reason):
    tool, title = TOOLS[3]
    base = tmp_path / "araçlar"
    shutil.copytree(STAGE / tool, base / tool)
    spoil(base / tool / "app.py")
    done = run_script(tool, "kur.sh", script_env(tmp_path), base=base)
    assert done.returncode == 1
    assert done.stderr == f"{title} kurulamadı: {base / tool / 'app.py'} {reason}.\n"
    assert not apps_folder(tmp_path).exists()
    assert starts_so_far(tmp_path) == []


@pytest.mark.parametrize("tool, title", TOOLS, ids=TOOL_IDS)
def test_removal_deletes_only_its_own_entry_and_install_then_removal_leaves_nothing(tmp_path, tool, title):
    env = script_env(tmp_path)
    other = next(folder for folder in TOOL_IDS if folder != tool)
    for folder in (tool, other):
        assert run_script(folder, "kur.sh", env).returncode == 0

    done = run_script(tool, "kaldir.sh", env)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"{title} kaldırıldı.\n"
    assert listing(apps_folder(tmp_path)) == [f"{other}.desktop"]

    assert run_script(other, "kaldir.sh", env).returncode == 0
    assert listing(apps_folder(tmp_path)) == []
    # Removing what is not installed is no failure.
    assert run_script(tool, "kaldir.sh", env).returncode == 0
    assert not (tmp_path / "home").exists()


@pytest.mark.parametrize("changes, folder", [
    ({}, "data/applications"),
    ({"XDG_DATA_HOME": None}, "home/.local/share/applications"),
    ({"XDG_DATA_HOME": ""}, "home/.local/share/applications"),
    # A relative value is not a place: the XDG rules say to ignore it.
    ({"XDG_DATA_HOME": "yerel/paylasim"}, "home/.local/share/applications"),
], ids=["xdg-data-home", "no-xdg-data-home", "empty-xdg-data-home", "relative-xdg-data-home"])
def test_entry_goes_under_xdg_data_home_or_else_home(tmp_path, changes, folder):
    tool, title = TOOLS[0]
    env = script_env(tmp_path, **changes)
    cwd = tmp_path / "çalışma dizini"
    cwd.mkdir()
    assert run_script(tool, "kur.sh", env, cwd=cwd).returncode == 0
    apps = tmp_path / folder
    assert listing(apps) == [f"{tool}.desktop"]
    assert read_entry(apps / f"{tool}.desktop") == expected_entry(tool, title, python_shim(tmp_path))
    assert run_script(tool, "kaldir.sh", env, cwd=cwd).returncode == 0
    assert listing(apps) == []
    assert listing(cwd) == []  # nothing below the folder the centre happened to run in


# Folder names people do have, each with a character the Desktop Entry rules give a meaning.
ODD_FOLDERS = ["50% indirim", 'Ali "usta"', "Ayşe'nin araçları", "fiyat $HOME", "ters\\eğik", "geri `tırnak`"]
STRING_ESCAPES = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}


def string_value(value: str) -> str:
    """A desktop entry's string value as it means it: with its escapes undone."""
    return re.sub(r"\\(.)", lambda m: STRING_ESCAPES[m.group(1)], value)


@pytest.mark.parametrize("folder", ODD_FOLDERS)
def test_the_entry_starts_the_tool_whatever_its_folder_is_called(tmp_path, folder):
    tool = TOOLS[2][0]
    base = tmp_path / folder
    shutil.copytree(STAGE / tool, base / tool)
    env = script_env(tmp_path)
    assert run_script(tool, "kur.sh", env, base=base).returncode == 0
    entry = apps_folder(tmp_path) / f"{tool}.desktop"
    checked = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True, timeout=60)
    assert (checked.returncode, checked.stdout + checked.stderr) == (0, "")
    values = read_entry(entry)
    assert {key: string_value(values[key]) for key in ("TryExec", "Icon")} == {
        "TryExec": str(base / tool / "app.py"), "Icon": str(base / tool / "assets" / "icon_512.png")}

    # Started as a desktop starts it: the same words as the start by kur.sh.
    launched = subprocess.run(["gio", "launch", str(entry)], env=env, capture_output=True, text=True, timeout=60)
    assert launched.returncode == 0, launched.stderr
    by_kur_sh, by_desktop = wait_for_starts(started(tmp_path), 2)
    assert by_kur_sh["args"] == by_desktop["args"] == [str(python_shim(tmp_path)), str(base / tool / "app.py")]


# What a desktop's menu lists: the entries GLib finds in the XDG data folders and would show,
# asked in a fresh process, so that GLib reads the folders of the environment it is given.
MENU_PROBE = """
import json
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
print(json.dumps(sorted(app.get_id() for app in Gio.AppInfo.get_all() if app.should_show())))
"""


def menu_lists(tmp_path, env) -> list:
    """The entries a menu lists for the user of `env`, with no system folder's entries."""
    return run_json(MENU_PROBE, env={"HOME": env["HOME"], "XDG_DATA_HOME": env["XDG_DATA_HOME"],
                                     "XDG_DATA_DIRS": str(tmp_path / "system-data")})


@pytest.mark.parametrize("take_away", [
    shutil.rmtree,  # the package removed or purged, the unpacked folder deleted
    lambda folder: folder.rename(folder.with_name("taşındı")),
    # A removal that leaves the folder behind, for a file of the user's own in it.
    lambda folder: (folder / "app.py").unlink(),
], ids=["folder-deleted", "folder-moved", "app-py-deleted"])
def test_the_menu_lists_the_entry_only_while_the_tool_is_there(tmp_path, take_away):
    tool = TOOLS[4][0]
    base = tmp_path / "araçlar"
    shutil.copytree(STAGE / tool, base / tool)
    env = script_env(tmp_path)
    assert run_script(tool, "kur.sh", env, base=base).returncode == 0
    wait_for_starts(started(tmp_path), 1)  # the tool kur.sh started has written down its start
    assert menu_lists(tmp_path, env) == [f"{tool}.desktop"]

    take_away(base / tool)
    # The entry stays where kur.sh wrote it, as it does when no kaldir.sh ran, but menus drop it.
    assert listing(apps_folder(tmp_path)) == [f"{tool}.desktop"]
    assert menu_lists(tmp_path, env) == []


@pytest.mark.parametrize("umask, mode", [("022", 0o644), ("077", 0o600), ("002", 0o664)])
def test_entry_gets_the_mode_of_any_new_file(tmp_path, umask, mode):
    tool = TOOLS[0][0]
    assert run_script(tool, "kur.sh", script_env(tmp_path), prefix=f"umask {umask}").returncode == 0
    assert (apps_folder(tmp_path) / f"{tool}.desktop").stat().st_mode & 0o7777 == mode


def test_reinstall_replaces_an_old_entry_whole(tmp_path):
    tool, title = TOOLS[2]
    apps = apps_folder(tmp_path)
    apps.mkdir(parents=True)
    (apps / f"{tool}.desktop").write_text("[Desktop Entry]\nName=eski\nExec=eski\nX-Old=1\n", encoding="utf-8")
    assert run_script(tool, "kur.sh", script_env(tmp_path)).returncode == 0
    assert listing(apps) == [f"{tool}.desktop"]
    assert read_entry(apps / f"{tool}.desktop") == expected_entry(tool, title, python_shim(tmp_path))


def test_two_installs_at_once_both_succeed_and_leave_one_whole_entry(tmp_path):
    tool, title = TOOLS[4]
    barrier = tmp_path / "barrier"
    barrier.mkdir()
    # Neither run renames its entry into place before both have written theirs.
    shim = mv_shim(tmp_path, f': > "$BARRIER/$$"\n'
                             f'while [ "$(ls "$BARRIER" | wc -l)" -lt 2 ]; do sleep 0.01; done\n'
                             f'exec {REAL_MV} "$@"')
    env = script_env(tmp_path, BARRIER=str(barrier), **shim)
    script = str(STAGE / tool / "kur.sh")
    runs = [subprocess.Popen(["bash", script], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for _ in range(2)]
    try:
        ended = [run.communicate(timeout=60) for run in runs]
    finally:
        for run in runs:
            if run.poll() is None:
                run.kill()
                run.wait()
    assert [run.returncode for run in runs] == [0, 0], [err for _, err in ended]
    assert len(list(barrier.iterdir())) == 2  # both went through the held rename
    assert listing(apps_folder(tmp_path)) == [f"{tool}.desktop"]
    assert read_entry(apps_folder(tmp_path) / f"{tool}.desktop") == expected_entry(tool, title, python_shim(tmp_path))


@pytest.mark.parametrize("mv_body, returncode", [
    ("echo 'mv: yazılamadı' >&2; exit 1", 1),
    # Killed while mv runs, as a logout would: the installer is told to end once it waits for
    # mv, and mv ends only once the installer has gone (mv then has another parent), so that
    # mv's own end cannot reach the installer first and let it go on as if the rename had
    # been made.  (Both waits are bounded: at worst the kill races mv's end as it would.)
    ('for _ in $(seq 500); do [ "$(cat /proc/$PPID/wchan 2>/dev/null)" = do_wait ] && break; sleep 0.01; done\n'
     'kill -TERM "$PPID"\n'
     'for _ in $(seq 500); do [ "$(cut -d " " -f 4 /proc/$$/stat)" = "$PPID" ] || break; sleep 0.01; done\n'
     'exit 0', -15),
], ids=["rename-fails", "terminated-before-rename"])
@pytest.mark.parametrize("old_entry", [None, "[Desktop Entry]\nName=eski\n"], ids=["fresh", "over-old-entry"])
def test_failed_install_leaves_the_folder_as_it_was(tmp_path, mv_body, returncode, old_entry):
    tool = TOOLS[1][0]
    apps = apps_folder(tmp_path)
    apps.mkdir(parents=True)
    if old_entry is not None:
        (apps / f"{tool}.desktop").write_text(old_entry, encoding="utf-8")
    before = {p.name: p.read_text(encoding="utf-8") for p in apps.iterdir()}

    done = run_script(tool, "kur.sh", script_env(tmp_path, **mv_shim(tmp_path, mv_body)))
    assert done.returncode == returncode
    assert starts_so_far(tmp_path) == []  # not installed: not started either
    assert {p.name: p.read_text(encoding="utf-8") for p in apps.iterdir()} == before


# --- "Kur ve Başlat" on a shipped tool, in the centre -------------------------------------------

TOOL_PROBE = pathlib.Path(__file__).parent / "support" / "tool_probe"


def exec_words(entry: pathlib.Path) -> list:
    """The words of a desktop entry's Exec, as a desktop splits them."""
    return shlex.split(string_value(read_entry(entry)["Exec"]))


def test_install_and_start_opens_the_tool_and_the_run_ends_while_it_runs(window, qtbot, centre, boxes, tmp_path,
                                                                         monkeypatch, record_of, until_done):
    tool, title = TOOLS[3]
    base = tmp_path / "merkez"
    shutil.copytree(STAGE / tool, base / tool)
    monkeypatch.setattr(centre, "BASE_Z47_DIR", centre.Path(str(base)))
    # First on PATH a python3 without PyQt5, as a version manager's or a virtual environment's
    # often is: the tool is started with one that can run it.
    no_qt = tmp_path / "no-qt" / "python3"
    no_qt.parent.mkdir()
    no_qt.write_text("#!/bin/sh\nexit 1\n")
    no_qt.chmod(0o755)
    reports = tmp_path / "tools"
    reports.mkdir()
    for name, value in {"HOME": str(tmp_path / "home"), "XDG_DATA_HOME": str(tmp_path / "data"),
                        "PATH": f"{no_qt.parent}:{os.environ['PATH']}", "QT_QPA_PLATFORM": "offscreen",
                        "PYTHONPATH": str(TOOL_PROBE), "Z47_TOOL_REPORTS": str(reports)}.items():
        monkeypatch.setenv(name, value)

    window.install_one(record_of(tool))
    until_done(window)
    assert [call[:3] for call in boxes.calls] == [("information", window, INSTALL_DONE_CAPTION)]
    assert window.lbl_status.text() == f"✓ {title} başarıyla kuruldu ve başlatıldı."
    qtbot.waitUntil(lambda: any(not p.name.startswith(".") for p in reports.iterdir()), timeout=60_000)
    [report] = [json.loads(p.read_text(encoding="utf-8")) for p in reports.iterdir() if not p.name.startswith(".")]
    try:
        # The tool's own window is open, started as its menu entry starts it, on its own.
        assert report["title"] == title
        assert report["cmdline"] == exec_words(tmp_path / "data" / "applications" / f"{tool}.desktop")
        assert report["cmdline"] == ["/usr/bin/python3", str(base / tool / "app.py")]
        assert report["sid"] == report["pid"]
        assert report["fds"] == {"0": "/dev/null", "1": "/dev/null", "2": "/dev/null"}
        assert running(report["pid"]), "the tool ended with the install"
    finally:
        end_session(report["pid"])


# --- the tool's window --------------------------------------------------------------------------

# Runs an app.py as its own program does, and once its window is up prints what it shows and quits.
WINDOW_PROBE = r"""
import json, runpy, sys
from PyQt5 import QtWidgets
from PyQt5.QtCore import QTimer

class Probe(QtWidgets.QApplication):
    def __init__(self, argv):
        super().__init__(argv)
        QTimer.singleShot(0, self.report)

    def report(self):
        print(json.dumps([[w.windowTitle(), w.text(), not w.windowIcon().isNull()]
                          for w in self.topLevelWidgets() if w.isVisible()]))
        self.quit()

QtWidgets.QApplication = Probe
sys.argv = [sys.argv[1]]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


@pytest.mark.parametrize("tool, title", TOOLS, ids=TOOL_IDS)
def test_app_opens_one_window_titled_after_its_tool_with_its_icon(tmp_path, tool, title):
    env = script_env(tmp_path, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([PYTHON, "-c", WINDOW_PROBE, str(STAGE / tool / "app.py")], env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == [[title, f"{title} çalışıyor.", True]]
