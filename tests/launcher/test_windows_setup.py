"""The Windows setup program as the build makes it, run under wine for a user whose name has
Turkish letters and a space: silent installs for the user, for all users and into a chosen
folder, and their removal through the uninstall entry's own commands; the installed centre; an
upgrade over an older version, and one that keeps the desktop shortcut ticked in the wizard;
what the setup refuses before it changes anything (another program's folder, the other kind's
installation, an unknown switch), and what stays when it fails after it began; the command
line read as Windows programs read theirs; the uninstaller with a file in use, through another
path and pointed at a folder that is not an installation; and the first page as a person sees
it."""
import contextlib
import filecmp
import hashlib
import pathlib
import re
import shutil
import struct
import subprocess
import sys

import pytest

from desktop import wait_for
from launcher_env import (BUILD, CENTRE_TITLE, LAUNCHER_NAME, PACKAGE, PACKAGE_TITLE, ROOT, WindowsFolder, built,
                          deepest_runtime_folder, link_tree, screenshot, stop, wait_for_file, windows_parts_missing,
                          windows_path, wine_for_tests, x_window_lines)


def setup_missing():
    """Why the setup program is not built here, or None."""
    if windows_parts_missing() is not None:
        return windows_parts_missing()
    if shutil.which("makensis") is None:
        return "makensis missing: the Windows setup program is not built; make test installs nsis"
    return None


pytestmark = [pytest.mark.skipif(setup_missing() is not None, reason=str(setup_missing())), pytest.mark.slow]

VERSION = "2.0.0"
SETUP = BUILD / "dist" / "windows" / f"{LAUNCHER_NAME}-{VERSION}-setup.exe"
SHOTS = BUILD / "screenshots"
USER = "Ayşe Yılmaz"
PROFILE = rf"C:\users\{USER}"
UNINSTALL_KEY = rf"Software\Microsoft\Windows\CurrentVersion\Uninstall\{LAUNCHER_NAME}"
USER_START_MENU = rf"{PROFILE}\AppData\Roaming\Microsoft\Windows\Start Menu\Programs"
COMMON_START_MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs"
SHORTCUT = f"{PACKAGE_TITLE}.lnk"
SETUP_CAPTION = f"{PACKAGE_TITLE} Kurulumu"
# The setup's and the uninstaller's exit codes.
FAILED, IN_USE, NEWER_INSTALLED, OTHER_SETUP, UNKNOWN_SWITCH = 2, 3, 5, 6, 7
UNINSTALL_CAPTION = f"{PACKAGE_TITLE} Kaldırma"

# How the setup is asked to install: its switches, the folder, the registry root and Start menu.
MODES = {
    "current-user": ([], rf"{PROFILE}\AppData\Local\Programs\{LAUNCHER_NAME}", "HKCU", USER_START_MENU),
    "all-users": (["/AllUsers"], rf"C:\Program Files\{LAUNCHER_NAME}", "HKLM", COMMON_START_MENU),
    "chosen-folder": ([r"/D=C:\Kurulum Ğüş\Z47 Paketi"], r"C:\Kurulum Ğüş\Z47 Paketi", "HKCU", USER_START_MENU),
}
DEFAULT_FOLDER = MODES["current-user"][1]


def raw(argument: str) -> list:
    """NSIS reads /D= and _?= as the rest of its command line, unquoted; wine quotes an
    argument that has a space, so the words go as separate arguments, joined by one space."""
    return argument.split(" ")


class ExitCode(int):
    """A program's exit code that, shown in a failed comparison, says what wine printed too."""

    def __new__(cls, done: subprocess.CompletedProcess):
        code = super().__new__(cls, done.returncode)
        code.said = (done.stdout + done.stderr).decode(errors="replace").strip()[-1000:]
        return code

    def __repr__(self):
        return f"{int(self)} (wine said: {self.said!r})" if self.said else str(int(self))


class Machine:
    """The prefix as the setup sees it: Windows paths, the setup's runs, the registry."""

    def __init__(self, wine):
        self.wine = wine
        self.base = pathlib.Path(wine.env["WINEPREFIX"]).parent
        self.drive_c = pathlib.Path(wine.env["WINEPREFIX"]) / "drive_c"

    def path(self, windows: str) -> pathlib.Path:
        assert windows[:3].upper() == "C:\\", windows
        return self.drive_c.joinpath(*windows[3:].split("\\"))

    def setup(self, *args, program=SETUP) -> int:
        return ExitCode(self.wine.run(built(program), "/S", *args, cwd=self.base, timeout=300))

    def run_setup(self, *args) -> int:
        """The setup with exactly these arguments (no /S added); it must end by itself."""
        return ExitCode(self.wine.run(built(SETUP), *args, cwd=self.base, timeout=300))

    def start_setup(self, *args):
        """A setup that runs while the test goes on: silent with "/S" among `args`, otherwise
        on its pages."""
        return self.wine.start(built(SETUP), *args, cwd=self.base)

    @contextlib.contextmanager
    def program_running(self, folder: str):
        """The package's pythonw.exe in `folder` runs, as a tool the centre started does, until
        the block ends."""
        started = self.base / "pythonw läuft"
        started.unlink(missing_ok=True)
        code = f"open(r'{windows_path(started)}', 'w').write('1'); import time; time.sleep(600)"
        process = self.wine.start(self.path(folder) / "pythonw.exe", "-c", code, cwd=self.path(folder))
        try:
            wait_for_file(started, process, timeout=120)
            yield
        finally:
            stop(process)

    def installation(self, folder: str, root="HKCU", start_menu=USER_START_MENU):
        """What an installation is: its files, its uninstall entry and its shortcut."""
        shortcut = self.path(start_menu) / SHORTCUT
        files = snapshot(self.path(folder)) if self.path(folder).exists() else None
        return files, self.uninstall_entry(root), shortcut.read_bytes() if shortcut.exists() else None

    def uninstall(self, folder: str, through=None, switches=()) -> int:
        """Runs the installed uninstaller silently to its end, as it runs itself: from a copy
        outside the folder, told the folder with _?= (given alone, it starts such a copy and
        returns at once); `through` is another path to the same folder to tell it."""
        copy = self.base / "uninstaller" / "uninstall.exe"
        copy.parent.mkdir(exist_ok=True)
        shutil.copyfile(self.path(folder) / "uninstall.exe", copy)
        try:
            return ExitCode(self.wine.run(copy, "/S", *switches, *raw(f"_?={through or folder}"), cwd=self.base,
                                          timeout=300))
        finally:
            copy.unlink()

    def entry_command(self, root: str, name: str) -> list:
        """The command of the uninstall entry's value `name` ("UninstallString",
        "QuietUninstallString"), as Windows starts it: the quoted program, then the rest of the
        line as it is written (given to wine word by word, which it joins with one space)."""
        command = self.uninstall_entry(root)[name]
        program, rest = re.fullmatch(r'"([^"]+)"((?: [^ ]+)*)', command).groups()
        words = rest.split(" ")[1:]
        assert f'"{program}"' + "".join(" " + word for word in words) == command
        return [program, *words]

    def run_entry_command(self, root: str, name: str) -> int:
        """Runs the entry's command to its end, as a deployment tool does; its exit code."""
        program, *args = self.entry_command(root, name)
        return ExitCode(self.wine.run(program, *args, cwd=self.base, timeout=300))

    def start_uninstaller(self, *args, folder=DEFAULT_FOLDER):
        """The installed uninstaller, run in its folder with `args`, while the test goes on."""
        return self.wine.start(self.path(folder) / "uninstall.exe", *args, *raw(f"_?={folder}"), cwd=self.base)

    def reg(self, *args) -> subprocess.CompletedProcess:
        return subprocess.run(["wine", "reg", *args], env=self.wine.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)

    def uninstall_entry(self, root: str):
        """The values of the setup's uninstall entry under HKCU or HKLM, or None."""
        export = self.base / "entry.reg"
        export.unlink(missing_ok=True)
        if self.reg("export", rf"{root}\{UNINSTALL_KEY}", windows_path(export), "/y").returncode != 0:
            return None
        return parse_reg_export(export.read_text(encoding="utf-16"))

    def clean(self):
        """Removes whatever a case left: installations, entries, shortcuts."""
        for _, folder, root, start_menu in MODES.values():
            shutil.rmtree(self.path(folder), ignore_errors=True)
            (self.path(start_menu) / SHORTCUT).unlink(missing_ok=True)
            self.reg("delete", rf"{root}\{UNINSTALL_KEY}", "/f")
        for extra in (r"C:\Kurulum Ğüş", r"C:\Yeni Yer", r"C:\Derin", r"C:\Z47", r"C:\Z47 AllUsers", r"C:\Araclar"):
            shutil.rmtree(self.path(extra), ignore_errors=True)
        (self.path(r"C:\hedef.txt")).unlink(missing_ok=True)
        shutil.rmtree(self.base / "Z47göreli", ignore_errors=True)
        (self.path(rf"{PROFILE}\Desktop") / SHORTCUT).unlink(missing_ok=True)
        shutil.rmtree(self.path(rf"{PROFILE}\AppData\Local\Tevrix"), ignore_errors=True)


def parse_reg_export(text: str) -> dict:
    values = {}
    for line in text.splitlines():
        if not line.startswith('"'):
            continue
        name, _, value = line.partition('"=')
        name = name[1:]
        if value.startswith("dword:"):
            values[name] = int(value[6:], 16)
        else:
            assert value.startswith('"') and value.endswith('"'), line
            values[name] = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return values


def read_shell_link(data: bytes) -> dict:
    """Where a .lnk points, its working folder and its icon.  The target is read from the link's
    ID list, as the shell resolves it: the drive, then each folder's and the file's long
    (Unicode) name, the UTF-16 text that ends each item before the offset word that closes it.
    (Wine writes the LinkInfo's path in the ANSI code page only, which has no "ş" or "ı".)"""
    assert data[:4] == b"L\0\0\0", "not a shell link"
    flags, = struct.unpack_from("<I", data, 0x14)
    assert flags & 0x1, "the link has no ID list"
    pos = 0x4C
    size, = struct.unpack_from("<H", data, pos)
    id_list, pos = data[pos + 2:pos + 2 + size], pos + 2 + size
    parts, item = [], 0
    while True:
        length, = struct.unpack_from("<H", id_list, item)
        if length == 0:
            break
        entry, item = id_list[item:item + length], item + length
        kind = entry[2]
        if kind & 0x70 == 0x20:  # a drive: "C:\\"
            parts.append(entry[3:entry.index(b"\0", 3)].decode("ascii").rstrip("\\"))
        elif kind & 0x70 == 0x30:  # a folder or a file
            end = len(entry) - 2
            assert entry[end - 2:end] == b"\0\0", "no long name"
            start = end - 2
            while entry[start - 2:start] != b"\0\0":
                start -= 2
            parts.append(entry[start:end - 2].decode("utf-16-le"))
    link = {"target": "\\".join(parts)}
    if flags & 0x2:  # LinkInfo
        size, = struct.unpack_from("<I", data, pos)
        pos += size
    for bit, name in ((0x4, "description"), (0x8, "relative_path"), (0x10, "working_dir"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            length = 2 * count if flags & 0x80 else count
            link[name] = data[pos:pos + length].decode("utf-16-le" if flags & 0x80 else "cp1252").rstrip("\0")
            pos += length
    return link


def files_of(folder: pathlib.Path) -> set:
    return {p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file()}


def snapshot(folder: pathlib.Path) -> dict:
    return {p.relative_to(folder).as_posix(): (p.stat().st_mtime_ns, hashlib.sha256(p.read_bytes()).hexdigest())
            for p in folder.rglob("*") if p.is_file()}


@pytest.fixture(scope="module")
def machine():
    with wine_for_tests("wine-setup-", user=USER) as (session, _):
        yield Machine(session)


@pytest.fixture
def clean(machine):
    machine.clean()
    yield machine
    machine.clean()


# --- install and uninstall ---------------------------------------------------------------------

@pytest.mark.parametrize("mode", MODES)
def test_silent_install_then_uninstall_leaves_only_what_is_not_the_setups(clean, mode):
    machine = clean
    args, folder, root, start_menu = MODES[mode]
    # What the centre writes at start-up, beside what the setup installs.
    log = machine.path(rf"{PROFILE}\AppData\Local\Tevrix") / "startup_error.log"
    log.parent.mkdir(parents=True)
    log.write_text("önceki bir başlatmanın kaydı\n", encoding="utf-8")

    assert machine.setup(*(raw(args[0]) if args else [])) == 0

    installed = machine.path(folder)
    package = built(PACKAGE)
    assert files_of(installed) == files_of(package) | {"uninstall.exe"}
    mismatched = filecmp.cmpfiles(package, installed, sorted(files_of(package)), shallow=False)[1:]
    assert mismatched == ([], [])

    launcher = rf"{folder}\{LAUNCHER_NAME}.exe"
    link = read_shell_link((machine.path(start_menu) / SHORTCUT).read_bytes())
    assert (link["target"], link["working_dir"], link["icon"]) == (launcher, folder, launcher)
    assert not (machine.path(rf"{PROFILE}\Desktop") / SHORTCUT).exists()  # only when asked for

    entry = machine.uninstall_entry(root)
    size_kb = entry.pop("EstimatedSize")
    assert entry == {
        "DisplayName": PACKAGE_TITLE,
        "DisplayVersion": VERSION,
        "Publisher": "Z47 Yazılım Ekibi",
        "DisplayIcon": launcher,
        "InstallLocation": folder,
        "UninstallString": rf'"{folder}\uninstall.exe" _?={folder}',
        "QuietUninstallString": rf'"{folder}\uninstall.exe" /S _?={folder}',
        "NoModify": 1,
        "NoRepair": 1,
    }
    total = sum(p.stat().st_size for p in installed.rglob("*") if p.is_file())
    assert total / 1024 <= size_kb <= total / 1024 + 2
    assert machine.uninstall_entry("HKLM" if root == "HKCU" else "HKCU") is None

    # The caches Python writes beside the package's modules go with them; a file of the user's
    # own keeps its folder.
    cache = installed / "Lib" / "site-packages" / "PyQt5" / "__pycache__" / "__init__.cpython-312.pyc"
    cache.parent.mkdir()
    cache.write_bytes(b"\x00" * 16)
    own = installed / "notlarım.txt" if mode == "chosen-folder" else None
    if own:
        own.write_text("benim\n", encoding="utf-8")

    # As a deployment tool removes it: the entry's own command, whose end is the removal's.
    assert machine.run_entry_command(root, "QuietUninstallString") == 0

    if own:
        assert files_of(installed) == {own.name} and [p.name for p in installed.iterdir()] == [own.name]
    else:
        assert not installed.exists()
    assert not (machine.path(start_menu) / SHORTCUT).exists()
    assert machine.uninstall_entry(root) is None
    assert log.read_text(encoding="utf-8") == "önceki bir başlatmanın kaydı\n"


# --- upgrade -----------------------------------------------------------------------------------

def make_older_setup(tmp_path) -> pathlib.Path:
    """A setup of version 1.9.0 made by the same script from an older package: without PyQt5's
    folder (which keeps it quick to compress), with a different licence text and with files the
    current package does not have."""
    package = tmp_path / "older" / LAUNCHER_NAME
    link_tree(built(PACKAGE), package)
    shutil.rmtree(package / "Lib")
    (package / "LICENSE.txt").unlink()
    (package / "LICENSE.txt").write_text("eski lisans\n", encoding="utf-8")
    (package / "z47-delmo" / "eski_sürüm.txt").write_text("yalnızca 1.9.0'da\n", encoding="utf-8")
    (package / "eski-araç").mkdir()
    (package / "eski-araç" / "app.py").write_text("print('eski')\n", encoding="utf-8")
    result = subprocess.run(
        [sys.executable, str(ROOT / "scripts" / "make_windows_setup.py"), "--package", str(package),
         "--version", "1.9.0", "--icon", str(built(BUILD / "windows" / "launcher" / "icon" / "z47_centre.ico")),
         "--work", str(tmp_path / "older-work"), "--dest", str(tmp_path / "older-dist")],
        capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return tmp_path / "older-dist" / f"{LAUNCHER_NAME}-1.9.0-setup.exe"


def test_upgrade_replaces_the_older_version_and_keeps_the_users_files(clean, tmp_path):
    machine = clean
    older = make_older_setup(tmp_path)
    assert machine.setup(program=older) == 0
    installed = machine.path(DEFAULT_FOLDER)
    assert (installed / "z47-delmo" / "eski_sürüm.txt").exists()
    assert machine.uninstall_entry("HKCU")["DisplayVersion"] == "1.9.0"
    own = {"notlarım.txt": "benim notlarım\n", "z47-delmo/ayarlarım.ini": "[ayar]\n"}
    for name, text in own.items():
        (installed / name).write_text(text, encoding="utf-8")

    assert machine.setup() == 0

    assert files_of(installed) == files_of(built(PACKAGE)) | {"uninstall.exe"} | set(own)
    assert (installed / "LICENSE.txt").read_bytes() == (PACKAGE / "LICENSE.txt").read_bytes()
    assert not (installed / "eski-araç").exists()
    for name, text in own.items():
        assert (installed / name).read_text(encoding="utf-8") == text
    assert machine.uninstall_entry("HKCU")["DisplayVersion"] == VERSION

    # The same version again is an upgrade too: the files stay the package's.
    assert machine.setup() == 0
    assert files_of(installed) == files_of(built(PACKAGE)) | {"uninstall.exe"} | set(own)


# --- what the setup refuses, and what stays when it fails ---------------------------------------

def too_deep_folder() -> str:
    """A folder four characters deeper than the runtime starts from."""
    length = deepest_runtime_folder() + 4
    folder = r"C:\Derin"
    while length - len(folder) > 40:
        folder += "\\klasör-" + "ç" * 20
    return folder + "\\" + "ş" * (length - len(folder) - 1)


@contextlib.contextmanager
def program_of_the_installation_runs(machine):
    with machine.program_running(DEFAULT_FOLDER):
        yield []


@contextlib.contextmanager
def centre_runs_from_another_folder(machine):
    # The package unzipped elsewhere, its centre open: no file of the installation is in use, so
    # only the centre's single-instance guard tells the setup (the launcher with its runtime
    # double, which shows the centre's window while it holds the guard).
    elsewhere = machine.base / "İndirilenler"
    other = WindowsFolder(elsewhere / LAUNCHER_NAME, machine.wine)
    process, _ = other.start(window=CENTRE_TITLE, exit_code="0")
    try:
        assert machine.wine.probe("find", CENTRE_TITLE, "120000", timeout=150).returncode == 0
        yield []
        assert machine.wine.probe("close", CENTRE_TITLE).returncode == 0
        assert process.wait(timeout=60) == 0
    finally:
        stop(process)
        shutil.rmtree(elsewhere, ignore_errors=True)


@contextlib.contextmanager
def newer_version_installed(machine):
    machine.reg("add", rf"HKCU\{UNINSTALL_KEY}", "/v", "DisplayVersion", "/d", "3.0.0", "/f")
    yield []


@contextlib.contextmanager
def relative_folder(machine):
    yield ["/D=Z47göreli"]  # below the folder the setup runs in, were it taken


@contextlib.contextmanager
def file_as_folder(machine):
    machine.path(r"C:\hedef.txt").write_text("bir dosya\n", encoding="utf-8")
    yield [r"/D=C:\hedef.txt"]


@contextlib.contextmanager
def folder_too_deep(machine):
    assert len(too_deep_folder()) == deepest_runtime_folder() + 4
    yield ["/D=" + too_deep_folder()]


@contextlib.contextmanager
def switch_after_the_folder(machine):
    yield raw(r"/D=C:\Z47 /AllUsers")  # /D= takes the rest of the line: the switch is no folder


OTHER_PROGRAM = r"C:\Araclar"


def other_programs_folder(machine) -> dict:
    """A folder where another program keeps files the package has too."""
    folder = machine.path(OTHER_PROGRAM)
    folder.mkdir()
    files = {"LICENSE.txt": "Araçlar'ın kendi lisansı\n".encode(), "vcruntime140.dll": b"MZ" + bytes(range(256)) * 8}
    for name, data in files.items():
        (folder / name).write_bytes(data)
    return files


@contextlib.contextmanager
def another_programs_folder(machine):
    files = other_programs_folder(machine)
    before = snapshot(machine.path(OTHER_PROGRAM))
    yield raw(f"/D={OTHER_PROGRAM}")
    assert snapshot(machine.path(OTHER_PROGRAM)) == before
    assert {name: (machine.path(OTHER_PROGRAM) / name).read_bytes() for name in files} == files


@contextlib.contextmanager
def installation_for_all_users_in_the_folder(machine):
    _, folder, root, start_menu = MODES["all-users"]
    assert machine.setup("/AllUsers") == 0
    before = machine.installation(folder, root, start_menu)
    yield raw(f"/D={folder}")  # a setup for the current user
    assert machine.installation(folder, root, start_menu) == before


@contextlib.contextmanager
def installation_for_the_current_user_in_the_folder(machine):
    yield ["/AllUsers", *raw(f"/D={DEFAULT_FOLDER}")]  # the table's installation is the user's


@contextlib.contextmanager
def another_setup_runs(machine):
    other = machine.start_setup()  # on its first page, it holds the setups' lock
    try:
        assert machine.wine.probe("find", SETUP_CAPTION, "120000", timeout=150).returncode == 0
        yield []
    finally:
        stop(other)


@pytest.mark.parametrize("case, code", [
    (program_of_the_installation_runs, IN_USE),
    (centre_runs_from_another_folder, IN_USE),
    (newer_version_installed, NEWER_INSTALLED),
    (relative_folder, FAILED),
    (file_as_folder, FAILED),
    (folder_too_deep, FAILED),
    (switch_after_the_folder, FAILED),
    (another_programs_folder, FAILED),
    (installation_for_all_users_in_the_folder, FAILED),
    (installation_for_the_current_user_in_the_folder, FAILED),
    (another_setup_runs, OTHER_SETUP),
], ids=lambda value: getattr(value, "__name__", str(value)))
def test_a_setup_that_cannot_go_through_changes_nothing(clean, case, code):
    machine = clean
    assert machine.setup() == 0
    with case(machine) as args:
        before = machine.installation(DEFAULT_FOLDER), sorted(machine.drive_c.iterdir())
        assert machine.setup(*args) == code
        assert (machine.installation(DEFAULT_FOLDER), sorted(machine.drive_c.iterdir())) == before
        if case is not installation_for_all_users_in_the_folder:
            assert machine.uninstall_entry("HKLM") is None
    assert not (machine.base / "Z47göreli").exists() and not machine.path(r"C:\Derin").exists()


def install_for_all_users(machine):
    assert machine.setup("/AllUsers") == 0


@pytest.mark.parametrize("prepare, args, says", [
    (None, ["/D=" + too_deep_folder()], f"Kurulum klasörünün yolu çok uzun: {deepest_runtime_folder() + 4} "
                                        f"karakter, en fazla {deepest_runtime_folder()}."),
    (None, raw(r"/D=C:\Z47 /AllUsers"), 'Kurulum klasörünün adında bir komut satırı anahtarı var (/AllUsers): '
                                        '"C:\\Z47 /AllUsers"'),
    (other_programs_folder, raw(f"/D={OTHER_PROGRAM}"),
     f'"{OTHER_PROGRAM}" klasöründe başka dosyalar var ve bu klasör {PACKAGE_TITLE} paketinin bir kurulumu değil. '
     'Kurulum oradaki dosyaların üzerine yazmaz.'),
    (install_for_all_users, raw(f"/D={MODES['all-users'][1]}"),
     f'"{MODES["all-users"][1]}" klasörü, {PACKAGE_TITLE} paketinin bu bilgisayarı kullanan herkes için yapılmış '
     'kurulumuna ait.'),
], ids=["too-deep", "switch-after-the-folder", "another-programs-folder", "all-users-installation"])
def test_the_wizard_says_why_a_folder_cannot_be_used_and_offers_its_own(clean, prepare, args, says):
    machine, wine = clean, clean.wine
    if prepare:
        prepare(machine)
    before = sorted(machine.drive_c.iterdir()), machine.installation(MODES["all-users"][1], "HKLM", COMMON_START_MENU)
    process = machine.start_setup(*args)
    try:
        box = wine.probe("box", SETUP_CAPTION, "120000", timeout=150)  # read, then answered
        assert box.returncode == 0, "no box"
        text = box.text.splitlines()[2:]
        assert text[0].startswith(says), text
        # Then the wizard's first page, from which the folder page starts at the usual folder.
        wait_for(lambda: (x_size(wine.display, SETUP_CAPTION) or (0, 0)) > (400, 300), "the first page", 60)
    finally:
        stop(process)
    assert (sorted(machine.drive_c.iterdir()),
            machine.installation(MODES["all-users"][1], "HKLM", COMMON_START_MENU)) == before
    assert machine.uninstall_entry("HKCU") is None


# --- the command line --------------------------------------------------------------------------

@pytest.mark.parametrize("args", [
    ["/AllUser"],                  # a letter short
    ["/allusers", "/Sessiz"],      # a switch of another setup program
    ["/D"],                        # /D without its folder
    ["/S/AllUsers"],               # two switches run together
    ["AllUsers"],                  # no slash
], ids=lambda args: " ".join(args))
def test_an_unknown_switch_ends_the_setup_before_anything_changes(clean, args):
    machine = clean
    assert machine.setup() == 0
    before = machine.installation(DEFAULT_FOLDER), sorted(machine.drive_c.iterdir())
    assert machine.setup(*args) == UNKNOWN_SWITCH
    assert (machine.installation(DEFAULT_FOLDER), sorted(machine.drive_c.iterdir())) == before
    assert machine.uninstall_entry("HKLM") is None
    # The uninstaller knows its own switches the same way.
    assert machine.uninstall(DEFAULT_FOLDER, switches=args) == UNKNOWN_SWITCH
    assert (machine.installation(DEFAULT_FOLDER), sorted(machine.drive_c.iterdir())) == before


@pytest.mark.parametrize("program, caption, says", [
    ("setup", SETUP_CAPTION, "Kurulum bu komut satırı anahtarını tanımıyor: /AllUser"),
    ("uninstaller", UNINSTALL_CAPTION, "Kaldırma programı bu komut satırı anahtarını tanımıyor: /AllUser"),
])
def test_a_person_is_told_which_switch_is_unknown(clean, program, caption, says):
    machine, wine = clean, clean.wine
    assert machine.setup() == 0
    before = machine.installation(DEFAULT_FOLDER)
    if program == "setup":
        process = machine.start_setup("/AllUser")
    else:
        process = machine.start_uninstaller("/AllUser")
    try:
        box = wine.probe("box", caption, "120000", timeout=150)  # read, then answered
        assert box.returncode == 0, "no box"
        assert box.text.splitlines()[2] == says, box.text
        assert process.wait(timeout=120) == UNKNOWN_SWITCH
    finally:
        stop(process)
    assert machine.installation(DEFAULT_FOLDER) == before


@pytest.mark.parametrize("args, mode", [
    (["/s"], "current-user"),
    (["/s", "/allusers"], "all-users"),
    (["/S", "/ALLUSERS", "/currentuser", "/NCRC"], "current-user"),
    # A tool that quotes an argument with a space in it: "/D=C:\Kurulum Ğüş\Z47 Paketi".
    (["/s", r"/D=C:\Kurulum Ğüş\Z47 Paketi"], "chosen-folder"),
    (["/s", "/AllUsers", *raw(r"/d=C:\Kurulum Ğüş\Z47 Paketi")], "all-users-chosen-folder"),
], ids=lambda value: " ".join(value) if isinstance(value, list) else value)
def test_switches_are_read_without_regard_to_letter_case_and_quotes(clean, args, mode):
    machine = clean
    folder, root = {
        "current-user": (DEFAULT_FOLDER, "HKCU"),
        "all-users": (MODES["all-users"][1], "HKLM"),
        "chosen-folder": (MODES["chosen-folder"][1], "HKCU"),
        "all-users-chosen-folder": (MODES["chosen-folder"][1], "HKLM"),
    }[mode]
    assert machine.run_setup(*args) == 0  # silent: a page would wait for a person
    assert machine.uninstall_entry(root)["InstallLocation"] == folder
    assert machine.uninstall_entry("HKLM" if root == "HKCU" else "HKCU") is None
    assert files_of(machine.path(folder)) == files_of(built(PACKAGE)) | {"uninstall.exe"}


def test_an_administrator_can_put_an_older_version_over_a_newer_one_on_purpose(clean):
    machine = clean
    assert machine.setup() == 0
    machine.reg("add", rf"HKCU\{UNINSTALL_KEY}", "/v", "DisplayVersion", "/d", "3.0.0", "/f")
    assert machine.setup("/AllowDowngrade") == 0
    assert machine.uninstall_entry("HKCU")["DisplayVersion"] == VERSION


def test_two_setups_at_once_leave_one_installation(clean):
    machine = clean
    folder = r"C:\Yeni Yer"
    assert machine.setup(*raw(f"/D={folder}")) == 0
    runs = [machine.start_setup("/S") for _ in range(2)]
    try:
        assert [run.wait(timeout=300) for run in runs] == [0, 0]  # the second waited for the first
    finally:
        for run in runs:
            stop(run)
    assert machine.uninstall_entry("HKCU")["InstallLocation"] == folder
    assert files_of(machine.path(folder)) == files_of(built(PACKAGE)) | {"uninstall.exe"}
    assert not machine.path(DEFAULT_FOLDER).exists()


def test_a_setup_that_fails_after_it_began_leaves_an_installation_windows_can_remove(clean):
    machine = clean
    earlier = r"C:\Yeni Yer"
    assert machine.setup(*raw(f"/D={earlier}")) == 0
    # The package's own folder holds a file where the package has its Lib folder: its files
    # cannot be written there, which shows only once the earlier installation has been removed.
    folder = DEFAULT_FOLDER
    machine.path(folder).mkdir(parents=True)
    (machine.path(folder) / "Lib").write_text("bir dosya, klasör değil\n", encoding="utf-8")
    assert machine.setup(*raw(f"/D={folder}")) == FAILED

    assert not machine.path(earlier).exists()
    entry = machine.uninstall_entry("HKCU")
    assert (entry["InstallLocation"], entry["UninstallString"]) == (folder, rf'"{folder}\uninstall.exe" _?={folder}')
    assert (machine.path(USER_START_MENU) / SHORTCUT).exists()
    assert machine.uninstall(folder) == 0
    assert machine.uninstall_entry("HKCU") is None
    assert not (machine.path(USER_START_MENU) / SHORTCUT).exists()


# --- the uninstaller ---------------------------------------------------------------------------

def test_uninstaller_removes_nothing_while_a_program_of_the_package_runs(clean):
    machine = clean
    assert machine.setup() == 0
    with machine.program_running(DEFAULT_FOLDER):
        before = machine.installation(DEFAULT_FOLDER)
        assert machine.uninstall(DEFAULT_FOLDER) == IN_USE
        assert machine.installation(DEFAULT_FOLDER) == before
    assert machine.uninstall(DEFAULT_FOLDER) == 0
    assert machine.installation(DEFAULT_FOLDER) == (None, None, None)


def test_setup_and_uninstaller_leave_another_programs_files_alone(clean):
    machine = clean
    files = other_programs_folder(machine)
    before = snapshot(machine.path(OTHER_PROGRAM))
    assert machine.setup(*raw(f"/D={OTHER_PROGRAM}")) == FAILED
    assert machine.uninstall_entry("HKCU") is None
    # An installation's uninstaller, pointed at that folder, removes nothing there either.
    assert machine.setup() == 0
    installed = machine.installation(DEFAULT_FOLDER)
    assert machine.uninstall(DEFAULT_FOLDER, through=OTHER_PROGRAM) == FAILED
    assert snapshot(machine.path(OTHER_PROGRAM)) == before
    assert {name: (machine.path(OTHER_PROGRAM) / name).read_bytes() for name in files} == files
    assert machine.installation(DEFAULT_FOLDER) == installed
    # An empty folder is the setup's to fill.
    empty = r"C:\Yeni Yer"
    machine.path(empty).mkdir()
    assert machine.setup(*raw(f"/D={empty}")) == 0
    assert files_of(machine.path(empty)) == files_of(built(PACKAGE)) | {"uninstall.exe"}
    assert machine.uninstall_entry("HKCU")["InstallLocation"] == empty


@pytest.mark.parametrize("command", ["QuietUninstallString", "UninstallString"])
def test_the_uninstall_entrys_command_ends_with_the_removals_exit_code(clean, command):
    machine, wine = clean, clean.wine
    assert machine.setup() == 0
    with machine.program_running(DEFAULT_FOLDER):
        before = machine.installation(DEFAULT_FOLDER)
        if command == "QuietUninstallString":
            assert machine.run_entry_command("HKCU", command) == IN_USE
        else:
            program, *args = machine.entry_command("HKCU", command)
            process = wine.start(program, *args, cwd=machine.base)
            try:
                box = wine.probe("box", UNINSTALL_CAPTION, "120000", timeout=150)  # read, then answered
                assert box.returncode == 0, "no box"
                assert box.text.splitlines()[2] == f"{PACKAGE_TITLE} paketinin bir dosyası şu anda kullanılıyor:"
                assert process.wait(timeout=120) == IN_USE
            finally:
                stop(process)
        assert machine.installation(DEFAULT_FOLDER) == before
    assert machine.run_entry_command("HKCU", "QuietUninstallString") == 0
    assert machine.installation(DEFAULT_FOLDER) == (None, None, None)


def test_a_file_the_uninstaller_cannot_remove_keeps_the_installation_listed(clean):
    machine = clean
    assert machine.setup() == 0
    licence = machine.path(DEFAULT_FOLDER) / "LICENSE.txt"
    licence.unlink()
    licence.mkdir()  # no file can be removed from that name
    (licence / "içinde.txt").write_text("bir dosya\n", encoding="utf-8")
    before = machine.installation(DEFAULT_FOLDER)
    assert machine.uninstall(DEFAULT_FOLDER) == FAILED
    assert machine.installation(DEFAULT_FOLDER) == before


def test_uninstaller_run_through_another_path_to_its_folder_removes_entry_and_shortcut(clean):
    machine = clean
    assert machine.setup() == 0
    # Under wine, Z: reaches the same folder as C:, as a subst or mapped drive does on Windows.
    assert machine.uninstall(DEFAULT_FOLDER, through=windows_path(machine.path(DEFAULT_FOLDER))) == 0
    assert machine.installation(DEFAULT_FOLDER) == (None, None, None)


# --- the installed centre ------------------------------------------------------------------------

@contextlib.contextmanager
def centre_started_from(machine, folder=DEFAULT_FOLDER):
    """The installed centre, started as its Start-menu shortcut starts it (in the installed
    folder) and open; yields a function that starts it once more and returns that start's exit
    code.  Closed, or else ended, afterwards."""
    wine, installed = machine.wine, machine.path(folder)
    launcher = installed / f"{LAUNCHER_NAME}.exe"

    def start_again() -> int:
        second = wine.start(launcher, cwd=installed)
        try:
            return second.wait(timeout=120)
        finally:
            stop(second)

    centre = wine.start(launcher, cwd=installed)
    try:
        assert wine.probe("find", CENTRE_TITLE, "120000", timeout=150).returncode == 0, "the centre did not open"
        yield start_again
        assert wine.probe("close", CENTRE_TITLE).returncode == 0
        assert centre.wait(timeout=60) == 0
    finally:
        stop(centre)


def test_installed_centre_opens_once_and_holds_off_setup_and_uninstaller(clean):
    machine = clean
    assert machine.setup() == 0
    with centre_started_from(machine) as start_again:
        assert start_again() == 0
        before = machine.installation(DEFAULT_FOLDER)
        assert machine.setup() == IN_USE
        assert machine.uninstall(DEFAULT_FOLDER) == IN_USE
        assert machine.installation(DEFAULT_FOLDER) == before
    # Once the centre is closed, the same setup goes through.
    assert machine.setup() == 0


def test_a_second_start_brings_the_centre_forward_not_a_box_of_the_setup(clean):
    machine, wine = clean, clean.wine
    assert machine.setup() == 0
    with centre_started_from(machine) as start_again:
        wine.probe("minimise", CENTRE_TITLE)
        # A setup run now says that the centre is open, in a box whose caption carries the
        # package's title.
        other = machine.start_setup()
        try:
            assert wine.probe("find", SETUP_CAPTION, "120000", timeout=150).returncode == 0
            assert start_again() == 0
            state = dict(pair.split("=") for pair in wine.probe("state", CENTRE_TITLE).text.split())
            assert state == {"iconic": "0", "visible": "1", "foreground": "1"}
        finally:
            stop(other)


# --- the wizard, as a person goes through it ----------------------------------------------------

# Goes through the pages of the window titled argv[1] as a person does, under wine with the
# package's own runtime: each step waits for the page it names (a visible control with that
# text) and presses its buttons, as a click does (BM_CLICK).  Steps: "page:<text>" waits,
# "click:<text>" presses the control with that text, "next" the page's default button (ID 1:
# İleri, Kur, Bitir) once it is enabled.  Prints "ok" at the end, else what it waited for.
WIZARD = r"""
import ctypes, sys, time
from ctypes import wintypes
user32 = ctypes.WinDLL("user32")
ENUM = ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.HWND, wintypes.LPARAM)
user32.SendMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
user32.GetDlgCtrlID.argtypes = [wintypes.HWND]
BM_CLICK = 0x00F5

def text_of(window):
    text = ctypes.create_unicode_buffer(1024)
    user32.GetWindowTextW(window, text, 1024)
    return text.value

def wizard():
    # NSIS puts the page's own words after the caption ("... Kurulumu: ...").
    found = []
    def visit(window, _):
        if user32.IsWindowVisible(window) and text_of(window).startswith(sys.argv[1]):
            found.append(window)
        return True
    user32.EnumWindows(ENUM(visit), 0)
    return found[0] if found else None

def controls(window):
    found = []
    def visit(child, _):
        found.append((child, text_of(child), user32.GetDlgCtrlID(child), user32.IsWindowVisible(child),
                      user32.IsWindowEnabled(child)))
        return True
    user32.EnumChildWindows(window, ENUM(visit), 0)
    return found

def wait(what, match):
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        window = wizard()
        for control in controls(window) if window else ():
            if control[3] and control[4] and match(control):
                return control[0]
        time.sleep(0.05)
    window = wizard()
    print(ascii(("not found", what, [c[1:] for c in controls(window) if c[3]] if window else "no window")))
    sys.exit(1)

for step in sys.argv[2:]:
    kind, _, text = step.partition(":")
    if kind == "page":
        wait(step, lambda c: c[1] == text)
    elif kind == "click":
        user32.SendMessageW(wait(step, lambda c: c[1] == text), BM_CLICK, 0, 0)
    else:
        user32.SendMessageW(wait(step, lambda c: c[2] == 1), BM_CLICK, 0, 0)
print("ok")
"""


def go_through_wizard(machine, caption: str, *steps):
    # -B: the built package stays as it is, without byte code written beside its modules.
    helper = subprocess.Popen(["wine", str(built(PACKAGE) / "python.exe"), "-B", "-c", WIZARD, caption, *steps],
                              cwd=machine.base, env=machine.wine.command_env({}), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        said, err = helper.communicate(timeout=600)
    finally:
        stop(helper)
    assert said.decode(errors="replace").strip() == "ok", err.decode(errors="replace")[-3000:]


def test_an_upgrade_keeps_the_desktop_shortcut_chosen_in_the_wizard(clean):
    machine = clean
    wizard = machine.start_setup()
    try:
        go_through_wizard(machine, SETUP_CAPTION,
                          f"page:{PACKAGE_TITLE} Kurulumuna Hoş Geldiniz", "next",
                          "page:Yalnızca benim için (kullanıcı klasörüme)", "next",
                          f"page:{PACKAGE_TITLE} paketinin kurulacağı klasörü seçin.", "next",
                          "click:Masaüstüne kısayol oluştur", "click:Merkezi şimdi başlat", "next")
        assert wizard.wait(timeout=300) == 0
    finally:
        stop(wizard)
    desktop = machine.path(rf"{PROFILE}\Desktop") / SHORTCUT
    launcher = rf"{DEFAULT_FOLDER}\{LAUNCHER_NAME}.exe"
    assert read_shell_link(desktop.read_bytes())["target"] == launcher

    # The next setup, silent, replaces the installation through its uninstaller.
    assert machine.setup() == 0
    assert desktop.exists(), "the desktop shortcut is gone"
    link = read_shell_link(desktop.read_bytes())
    assert (link["target"], link["working_dir"], link["icon"]) == (launcher, DEFAULT_FOLDER, launcher)
    assert (machine.path(USER_START_MENU) / SHORTCUT).exists()

    # Removed, the installation takes it along.
    assert machine.run_entry_command("HKCU", "QuietUninstallString") == 0
    assert not desktop.exists() and machine.installation(DEFAULT_FOLDER) == (None, None, None)


# --- what a person sees ----------------------------------------------------------------------------

def x_size(display: str, title_start: str):
    """The size of the top-level X window whose title starts so, or None while there is none."""
    for line in x_window_lines(display):
        name, _, rest = line.strip().partition(" ")[2].partition('": ')
        if name.startswith('"' + title_start):
            width, height = re.search(r"\)\s+(\d+)x(\d+)", rest).groups()
            return int(width), int(height)
    return None


def colours(path: pathlib.Path) -> int:
    from PyQt5.QtGui import QImage
    image = QImage(str(path))
    return len({image.pixel(x, y) for x in range(image.width()) for y in range(image.height())})


def test_first_page_is_turkish(clean):
    wine = clean.wine
    process = wine.start(built(SETUP), cwd=clean.base)
    try:
        found = wine.probe("find", SETUP_CAPTION, "120000", timeout=150)
        assert found.returncode == 0, f"no window {SETUP_CAPTION!r} appeared"
        # Wine makes the X window at 1x1 and then gives it the dialog's size; a window not yet
        # drawn is one or two colours, the drawn page (picture, text, buttons) some thirty.
        wait_for(lambda: (x_size(wine.display, SETUP_CAPTION) or (0, 0)) > (400, 300), "the setup window's sizing", 60)
        shot = SHOTS / "windows-setup.png"
        wait_for(lambda: colours(screenshot(wine.display, SETUP_CAPTION, shot)) > 10, "the first page drawn", 60)
    finally:
        stop(process)  # on its first page the setup has changed nothing
    assert not clean.path(DEFAULT_FOLDER).exists()
