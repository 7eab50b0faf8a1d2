"""Starting a tool: the nine places its program may be installed, the fallback app.py, and
what the user is told."""
import os
import pathlib
import shutil
import subprocess
import types

import pytest

from helpers import poll_until
from vocabulary import LAUNCH_ERROR_CAPTION, TITLES, failed_box, failed_status

TITLE = TITLES["z47-cloud"]


class PopenRecorder:
    def __init__(self):
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return object()


@pytest.fixture
def places(tmp_path, monkeypatch, centre, tool_tree):
    """Points every place the launcher searches at temporary folders; records Popen calls."""
    exe_dir = tmp_path / "python-bin"
    exe_dir.mkdir()
    monkeypatch.setattr(centre.sys, "executable", str(exe_dir / "python3"))
    pf, local = tmp_path / "pf", tmp_path / "local"
    monkeypatch.setenv("ProgramFiles", str(pf))
    monkeypatch.setenv("LOCALAPPDATA", str(local))
    popen = PopenRecorder()
    monkeypatch.setattr(centre, "subprocess", types.SimpleNamespace(Popen=popen))
    return {"exe": exe_dir, "base": tool_tree.base, "pf": pf, "local": local / "Programs", "popen": popen}


@pytest.fixture
def cloud(record_of):
    return record_of("z47-cloud")


def make_file(path: pathlib.Path, text="#!/bin/sh\n", mode=0o755):
    """A program at `path`: by default a script the user may run."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(mode)
    return path


def started(places):
    return [args[0] for args, _ in places["popen"].calls]


def test_places_are_tried_in_order(window, places, cloud, tool_tree):
    # The tool's folder under the base directory is a folder named like candidate 5; remove it
    # so that a file can stand there.
    tool_tree.folder("z47-cloud").rmdir()
    e, b, pf, lp = places["exe"], places["base"], places["pf"], places["local"]
    ordered = [e / "Z47_Sevra.exe", e / "Z47_Cloud.exe", e / "z47-cloud", b / "Z47_Sevra.exe", b / "z47-cloud",
               pf / "Z47_Sevra" / "Z47_Sevra.exe", pf / "Z47_Sevra" / "Z47_Cloud.exe",
               lp / "Z47_Sevra" / "Z47_Sevra.exe"]
    window.launch_one(cloud)  # nothing installed yet: the tool's own app.py
    expected = [cloud["run_cmd"]]
    for path in reversed(ordered):
        make_file(path)
        window.launch_one(cloud)
        expected.append([str(path)])
    assert started(places) == expected
    assert window.lbl_status.text() == f"▶ {TITLE} başlatıldı."


def test_usr_bin_is_the_last_place(window, places):
    record = {"id": "bash", "title": "Kabuk", "run_cmd": ["yok"]}
    window.launch_one(record)
    assert started(places) == [["/usr/bin/bash"]]
    assert window.lbl_status.text() == "▶ Kabuk başlatıldı."


def test_records_without_windows_names_skip_those_places(window, places, tool_tree):
    record = {"id": "arac", "title": "Araç", "run_cmd": ["/usr/bin/python3", str(make_file(tool_tree.base / "arac" / "app.py"))]}
    make_file(places["pf"] / "arac")  # would be found if an empty folder name were joined
    window.launch_one(record)
    assert started(places) == [record["run_cmd"]]


@pytest.mark.parametrize("unset", ["ProgramFiles", "LOCALAPPDATA"])
def test_relative_places_are_never_looked_up_in_the_current_folder(window, places, cloud, tmp_path, monkeypatch,
                                                                   unset):
    monkeypatch.delenv(unset)
    cwd = tmp_path / "cwd"
    relative = {"ProgramFiles": pathlib.Path("C:\\Program Files") / "Z47_Sevra" / "Z47_Sevra.exe",
                "LOCALAPPDATA": pathlib.Path("Programs") / "Z47_Sevra" / "Z47_Sevra.exe"}[unset]
    make_file(cwd / relative)
    monkeypatch.chdir(cwd)
    window.launch_one(cloud)
    assert started(places) == [cloud["run_cmd"]]


# The interpreter and the app.py of a tool's run_cmd must both be there: starting either
# without the other would look like a good start.  The status line says so first, then the box.
@pytest.mark.parametrize("missing_part", ["app.py", "interpreter"])
def test_a_missing_file_of_the_command_is_reported_and_nothing_starts(window, places, boxes, tmp_path, missing_part):
    app, interpreter = tmp_path / "yok" / "app.py", tmp_path / "yok" / "pythonw.exe"
    missing = app if missing_part == "app.py" else interpreter
    make_file(interpreter if missing_part == "app.py" else app)
    record = {"id": "yok-arac", "title": "Yok", "run_cmd": [str(interpreter), str(app)]}
    status_at_the_box = []
    record_warning = boxes.warning

    def warning(*args):
        status_at_the_box.append(window.lbl_status.text())
        return record_warning(*args)
    boxes.warning = warning
    window.launch_one(record)
    assert started(places) == []
    assert boxes.calls == [("warning", window, LAUNCH_ERROR_CAPTION, failed_box(f"Başlatılacak dosya bulunamadı: {missing}"))]
    assert window.lbl_status.text() == failed_status(f"Başlatılacak dosya bulunamadı: {missing}")
    assert status_at_the_box == [window.lbl_status.text()]


def binary_without_its_loader(path: pathlib.Path):
    """A copy of a real program whose loader (the interpreter its ELF header names) is missing,
    as a 32-bit program is on a system without 32-bit libraries."""
    data = bytearray(pathlib.Path(shutil.which("true")).read_bytes())
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, "a 64-bit little-endian program"
    offset, entry_size = int.from_bytes(data[0x20:0x28], "little"), int.from_bytes(data[0x36:0x38], "little")
    for n in range(int.from_bytes(data[0x38:0x3a], "little")):
        header = offset + n * entry_size
        if int.from_bytes(data[header:header + 4], "little") == 3:  # PT_INTERP
            start = int.from_bytes(data[header + 8:header + 16], "little")
            size = int.from_bytes(data[header + 32:header + 40], "little")
            data[start:start + size] = b"/yok".ljust(size, b"\0")
            break
    else:
        pytest.skip("the system's programs name no loader")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(bytes(data))
    path.chmod(0o755)


# A program the system refuses to start (what its "#!" line names is not there or is no
# program, its loader is not installed) is passed over as any stray file is: the program in a
# later place starts, not an error about a file that is there.
@pytest.mark.parametrize("make_refused", [
    lambda p: make_file(p, "#!/yok/böyle-bir-yorumlayıcı\n"),
    lambda p: make_file(p, f"#!{p.parent}\n"),
    binary_without_its_loader,
], ids=["interpreter-missing", "interpreter-is-a-folder", "binary-without-its-loader"])
def test_a_program_the_system_refuses_to_start_is_passed_over(window, places, centre, monkeypatch, cloud, tmp_path,
                                                              qtbot, make_refused):
    make_refused(places["exe"] / "Z47_Sevra.exe")  # the first place
    ran = tmp_path / "ran"
    program = make_file(places["pf"] / "Z47_Sevra" / "Z47_Sevra.exe",  # the sixth place
                        f'#!/bin/sh\necho "$0" > "{ran}.tmp"\nmv "{ran}.tmp" "{ran}"\n')
    monkeypatch.setattr(centre, "subprocess", subprocess)
    window.launch_one(cloud)
    qtbot.waitUntil(ran.exists, timeout=30_000)
    assert ran.read_text().strip() == str(program)
    assert window.lbl_status.text() == f"▶ {TITLE} başlatıldı."


def test_a_tool_the_system_refuses_to_start_anywhere_is_reported(window, places, boxes, centre,
                                                                                 monkeypatch, tmp_path):
    interpreter = make_file(tmp_path / "yorumlayıcı", "#!/yok/böyle-bir-yorumlayıcı\n")
    app = make_file(tmp_path / "tool" / "app.py")
    monkeypatch.setattr(centre, "subprocess", subprocess)
    window.launch_one({"id": "arac", "title": "Araç", "run_cmd": [str(interpreter), str(app)]})
    assert boxes.calls == [("warning", window, LAUNCH_ERROR_CAPTION,
                            failed_box(f"[Errno 2] No such file or directory: '{interpreter}'"))]
    assert window.lbl_status.text() == failed_status(f"[Errno 2] No such file or directory: '{interpreter}'")


# What stands in an early place that cannot be started, and whether it may hide a program in a
# later place.  On Linux a place counts only for a regular file the user may run that is a
# program; on Windows any regular file counts.
@pytest.mark.parametrize(
    "platform, make_stray, stray_wins",
    [
        ("linux", lambda p: make_file(p, mode=0o644), False),
        ("linux", lambda p: make_file(p, "echo merhaba\n"), False),
        ("linux", lambda p: make_file(p, ""), False),
        ("linux", lambda p: p.mkdir(parents=True), False),
        ("linux", lambda p: make_file(p, "\x7fELF", mode=0o755), True),
        ("linux", lambda p: make_file(p, mode=0o111), True),
        ("win32", lambda p: make_file(p, "MZ", mode=0o644), True),
    ],
    ids=["not-executable", "text-without-#!", "empty", "folder", "binary", "run-but-not-read", "windows-any-file"],
)
def test_only_a_startable_program_counts_as_installed(window, places, centre, monkeypatch, cloud,
                                                       platform, make_stray, stray_wins):
    monkeypatch.setattr(centre.sys, "platform", platform)
    stray = places["exe"] / "Z47_Sevra.exe"  # the first place
    make_stray(stray)
    program = make_file(places["pf"] / "Z47_Sevra" / "Z47_Sevra.exe")  # the sixth place
    window.launch_one(cloud)
    assert started(places) == [[str(stray if stray_wins else program)]]


def test_without_any_startable_program_the_tools_app_py_runs(window, places, cloud):
    make_file(places["exe"] / "Z47_Sevra.exe", mode=0o644)
    make_file(places["base"] / "Z47_Sevra.exe", "düz metin\n")
    window.launch_one(cloud)
    assert started(places) == [cloud["run_cmd"]]


def test_two_clicks_start_two_processes(window, places, cloud):
    window.launch_one(cloud)
    window.launch_one(cloud)
    assert started(places) == [cloud["run_cmd"]] * 2


@pytest.mark.parametrize("platform, own_session", [("linux", True), ("win32", False)])
def test_started_tool_leads_its_own_session_off_windows(window, places, centre, monkeypatch, tmp_path, cloud,
                                                        platform, own_session):
    report = tmp_path / "session.txt"
    program = make_file(places["exe"] / "Z47_Sevra.exe")
    program.write_text(f'#!/bin/sh\necho "$$ $(ps -o sid= -p $$)" > "{report}.tmp"\nmv "{report}.tmp" "{report}"\n')
    program.chmod(0o755)
    monkeypatch.setattr(centre, "subprocess", subprocess)
    monkeypatch.setattr(centre.sys, "platform", platform)
    window.launch_one(cloud)
    poll_until(report.exists, "the program starting", 30)
    pid, sid = report.read_text().split()
    assert (pid == sid) is own_session
    assert sid != str(os.getsid(0)) or not own_session
    assert window.lbl_status.text() == f"▶ {TITLE} başlatıldı."


# With the interpreter's path unknown (an empty sys.executable; run_cmd then names a bare
# "python3"), nothing is started from the current folder or the one above it: there are no
# places beside an unknown interpreter, and a bare command is looked up in absolute PATH
# folders only (an empty entry, here the first, stands for the current folder).
@pytest.mark.parametrize(
    "planted, program",
    [
        ("../z47-system-network", "/usr/bin/python3"),  # "beside the interpreter": the parent
        ("python3", "python3"),                         # the bare name, found through ""
    ],
    ids=["beside-an-unknown-interpreter", "bare-name-in-the-current-folder"],
)
def test_nothing_starts_from_the_current_folder_when_the_interpreter_is_unknown(
        window, qtbot, centre, monkeypatch, tmp_path, tool_tree, planted, program):
    monkeypatch.setattr(centre.sys, "executable", "")
    monkeypatch.setenv("PATH", os.pathsep.join(["", "/usr/bin", "/bin"]))
    for variable in ("ProgramFiles", "LOCALAPPDATA"):
        monkeypatch.setenv(variable, str(tmp_path / variable))
    ran = tmp_path / "ran"
    cwd = tmp_path / "here" / "cwd"
    make_file(cwd / planted, f'#!/bin/sh\necho planted > "{ran}.tmp"\nmv "{ran}.tmp" "{ran}"\n')
    app = make_file(tmp_path / "tool" / "app.py",
                    f"import os\nopen({str(ran)!r} + '.tmp', 'w').write('app')\nos.rename({str(ran)!r} + '.tmp', {str(ran)!r})\n")
    record = {"id": "z47-system-network", "title": "Ağ", "run_cmd": [program, str(app)]}
    monkeypatch.chdir(cwd)
    window.launch_one(record)
    qtbot.waitUntil(ran.exists, timeout=30_000)  # whatever was started has written who it is
    assert ran.read_text().strip() == "app"
    assert window.lbl_status.text() == "▶ Ağ başlatıldı."


def test_a_bare_command_found_nowhere_is_reported(window, places, boxes, centre, monkeypatch, tmp_path):
    monkeypatch.setattr(centre, "subprocess", subprocess)
    monkeypatch.setenv("PATH", str(tmp_path / "boş"))
    app = make_file(tmp_path / "tool" / "app.py")
    window.launch_one({"id": "arac", "title": "Araç", "run_cmd": ["python3", str(app)]})
    assert boxes.calls == [("warning", window, LAUNCH_ERROR_CAPTION,
                            failed_box("[Errno 2] No such file or directory: 'python3'"))]


# A Qt setting the Windows launcher decided for the centre in place of the user's value (it
# leaves the user's value in sys) reaches a started tool as the user set it, while it holds the
# launcher's value; one set since passes on as it is.
@pytest.mark.parametrize("now, tool_gets", [("windows", "offscreen"), ("xcb", "xcb")],
                         ids=["the-launchers-value", "set-since"])
def test_a_qt_setting_the_launcher_replaced_reaches_the_tool_as_the_user_set_it(window, places, centre, cloud,
                                                                                monkeypatch, now, tool_gets):
    monkeypatch.setattr(centre.sys, "_z47_replaced_settings", {"QT_QPA_PLATFORM": ("offscreen", "windows")},
                        raising=False)
    monkeypatch.setenv("QT_QPA_PLATFORM", now)
    monkeypatch.setenv("Z47_KULLANICININ", "değeri")
    window.launch_one(cloud)
    [(_, options)] = places["popen"].calls
    env = os.environ if options["env"] is None else options["env"]
    assert (env["QT_QPA_PLATFORM"], env["Z47_KULLANICININ"]) == (tool_gets, "değeri")
    assert os.environ["QT_QPA_PLATFORM"] == now  # the centre's own is left as it is
