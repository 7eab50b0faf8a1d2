"""The Windows package manager's manifest of the setup program (scripts/write_winget_manifest.py),
written for the built setup: each file valid against the schema its ManifestType names; the
setup it names is the built one, its exit codes are the ones the setup and the README document,
and its uninstall entry is what the setup writes under wine, for the user's scope and, with the
manifest's switches in the package manager's order, the machine's; a code the manifest cannot
answer stops it; the same inputs give the same bytes; and without an address there is none."""
import datetime
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from launcher_env import BUILD, LAUNCHER_NAME, ROOT, built, windows_parts_missing, windows_path, wine_for_tests
from test_windows_setup import ExitCode, Machine, parse_reg_export, raw, setup_missing

# The package manager's manifest schemas are not in the repository: a copy lies beside the
# checkout (../shared/winget-schemas) unless Z47_WINGET_SCHEMAS names one.
SCHEMAS = pathlib.Path(os.environ.get("Z47_WINGET_SCHEMAS") or ROOT.parent / "shared" / "winget-schemas")
MANIFEST_VERSION = "1.10.0"

pytestmark = [pytest.mark.skipif(setup_missing() is not None, reason=str(setup_missing()))]

VERSION = "2.0.0"
SETUP = BUILD / "dist" / "windows" / f"{LAUNCHER_NAME}-{VERSION}-setup.exe"
WRITER = ROOT / "scripts" / "write_winget_manifest.py"
RELEASE_URL = "https://example.org/z47/2.0.0/"
# A release made late on 10 December, UTC: already the 11th in Istanbul, where the writer runs.
EPOCH = int(datetime.datetime(2026, 12, 10, 23, 30, tzinfo=datetime.timezone.utc).timestamp())
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"


def write_manifest(dest: pathlib.Path, writer=WRITER, cwd=None, **env) -> subprocess.CompletedProcess:
    """Runs the writer for the built setup, as the build does, with the environment changed as
    given (a value of None removes the variable)."""
    full = {k: v for k, v in os.environ.items() if k not in ("Z47_RELEASE_URL", "SOURCE_DATE_EPOCH")}
    full.update({"Z47_RELEASE_URL": RELEASE_URL, "SOURCE_DATE_EPOCH": str(EPOCH), "TZ": "Europe/Istanbul"})
    full.update(env)
    full = {k: v for k, v in full.items() if v is not None}
    return subprocess.run([sys.executable, str(writer), "--setup-folder", str(built(SETUP).parent), "--version",
                           VERSION, "--dest", str(dest)], env=full, cwd=cwd or dest.parent, capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=120)


def read_yaml(path: pathlib.Path):
    import yaml
    return yaml.safe_load(path.read_text(encoding="utf-8"))


@pytest.fixture(scope="module")
def manifest(tmp_path_factory) -> pathlib.Path:
    dest = tmp_path_factory.mktemp("release") / "winget"
    done = write_manifest(dest)
    assert done.returncode == 0, done.stderr
    return dest


def by_type(folder: pathlib.Path) -> dict:
    """The manifest's files by their ManifestType."""
    files = {}
    for path in sorted(folder.iterdir()):
        files[read_yaml(path)["ManifestType"]] = path
    return files


def installer_of(folder: pathlib.Path) -> dict:
    return read_yaml(by_type(folder)["installer"])


# --- the files, as the package manager reads them ---------------------------------------------------

def schemas_missing():
    folder = SCHEMAS / MANIFEST_VERSION
    return None if folder.is_dir() else f"the package manager's manifest schemas are not in {folder} (Z47_WINGET_SCHEMAS)"


@pytest.mark.skipif(schemas_missing() is not None, reason=str(schemas_missing()))
@pytest.mark.parametrize("manifest_type, file_end", [
    ("version", ".yaml"),
    ("installer", ".installer.yaml"),
    ("defaultLocale", ".locale.tr-TR.yaml"),
    ("locale", ".locale.en-US.yaml"),
])
def test_each_file_is_valid_against_the_schema_its_type_names(manifest, manifest_type, file_end):
    import jsonschema
    files = by_type(manifest)
    assert sorted(files) == sorted(["version", "installer", "defaultLocale", "locale"])
    path = files[manifest_type]
    data = read_yaml(path)
    schema = json.loads((SCHEMAS / MANIFEST_VERSION / f"manifest.{manifest_type}.{MANIFEST_VERSION}.json")
                        .read_text(encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    problems = [f"{'/'.join(map(str, error.absolute_path))}: {error.message}" for error in validator.iter_errors(data)]
    assert problems == []
    # The package's files share one identity, each named as the package manager's repository
    # names it, and each says which schema it follows, as that repository's files do.
    identity = read_yaml(files["version"])
    assert (data["PackageIdentifier"], data["PackageVersion"]) == (identity["PackageIdentifier"], VERSION)
    assert path.name == data["PackageIdentifier"] + file_end
    assert path.read_text(encoding="utf-8").splitlines()[0] == f"# yaml-language-server: $schema={schema['$id']}"
    assert read_yaml(files["defaultLocale"])["PackageLocale"] == identity["DefaultLocale"] == "tr-TR"


# --- what the manifest says against what the setup is and does ------------------------------------

def test_the_manifest_names_the_built_setup_where_it_will_be_published(manifest):
    installer = installer_of(manifest)
    sha256 = hashlib.sha256(SETUP.read_bytes()).hexdigest()
    assert [(i["Scope"], i["InstallerUrl"], i["InstallerSha256"].lower()) for i in installer["Installers"]] == [
        ("user", RELEASE_URL + SETUP.name, sha256), ("machine", RELEASE_URL + SETUP.name, sha256)]
    # The day of the build's time stamp in UTC, wherever the build runs.
    assert installer["ReleaseDate"] == "2026-12-10"


def documented_exit_codes() -> tuple:
    """The codes the setup script's header lists, and the codes of the README's table."""
    script = (ROOT / "scripts" / "windows_setup.nsi").read_text(encoding="utf-8")
    header = script.split("; Exit codes of the setup and of its uninstaller:\n", 1)[1].split("\n\n", 1)[0]
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    table = readme.split("| code | the setup or the uninstaller |\n", 1)[1].split("\n\n", 1)[0]
    return ({int(code) for code in re.findall(r"^;   (\d+)  ", header, re.M)},
            {int(code) for code in re.findall(r"^\| (\d+) \|", table, re.M)})


def test_the_manifest_answers_every_exit_code_the_setup_and_the_readme_document(manifest):
    setup_codes, readme_codes = documented_exit_codes()
    answered = [entry["InstallerReturnCode"] for entry in installer_of(manifest)["ExpectedReturnCodes"]]
    assert setup_codes == readme_codes
    assert 0 in setup_codes
    assert answered == sorted(setup_codes - {0})


# The package manager's runs of the setup: the user's scope as it installs by default (no
# location given), and the machine's with a folder given to --location, where the order of the
# switches counts.
SCOPES = {
    "user": (None, "HKCU"),
    "machine": (r"C:\Paket Yeri\Z47 Paketi", "HKLM"),
}


def package_manager_arguments(switches: dict, location=None) -> list:
    """The setup's command line as the package manager puts it together for a silent install:
    the silent switch, the Custom switches, then the install location last, its <INSTALLPATH>
    replaced by the folder as given.  The line goes whole to the setup (ShellExecute); under
    wine its words go as separate arguments, which wine joins with one space."""
    line = switches["Silent"]
    if "Custom" in switches:
        line += " " + switches["Custom"]
    if location:
        line += " " + switches["InstallLocation"].replace("<INSTALLPATH>", location)
    return raw(line)


def uninstall_entry(machine: Machine, root: str, key: str):
    export = machine.base / "entry.reg"
    export.unlink(missing_ok=True)
    if machine.reg("export", rf"{root}\{UNINSTALL}\{key}", windows_path(export), "/y").returncode != 0:
        return None
    return parse_reg_export(export.read_text(encoding="utf-16"))


def profile(machine: Machine) -> str:
    return "C:\\users\\" + machine.wine.local_appdata().parent.parent.name


@pytest.fixture(scope="module")
def wine_machine():
    with wine_for_tests("wine-winget-") as (session, _):
        yield Machine(session)


@pytest.fixture(params=sorted(SCOPES))
def scope(request):
    return request.param


@pytest.fixture
def machine(wine_machine, manifest):
    """The prefix, with whatever an installation of a case left removed afterwards."""
    yield wine_machine
    product_code = installer_of(manifest)["ProductCode"]
    for _, root in SCOPES.values():
        wine_machine.reg("delete", rf"{root}\{UNINSTALL}\{product_code}", "/f")
    for folder in (rf"{profile(wine_machine)}\AppData\Local\Programs\{LAUNCHER_NAME}", r"C:\Paket Yeri",
                   rf"C:\Program Files\{LAUNCHER_NAME}"):
        shutil.rmtree(wine_machine.path(folder), ignore_errors=True)


@pytest.mark.slow
def test_the_manifests_switches_and_entry_are_what_the_setup_takes_and_writes_under_wine(manifest, machine, scope):
    installer = installer_of(manifest)
    [chosen] = [i for i in installer["Installers"] if i["Scope"] == scope]
    assert installer["ProductCode"] == installer["AppsAndFeaturesEntries"][0]["ProductCode"]
    location, root = SCOPES[scope]
    code = ExitCode(machine.wine.run(built(SETUP), *package_manager_arguments(chosen["InstallerSwitches"], location),
                                     cwd=machine.base, timeout=300))
    assert code == 0
    # The key the setup wrote is named by the manifest's ProductCode, with the manifest's values.
    entry = uninstall_entry(machine, root, installer["ProductCode"])
    assert entry is not None, rf"the setup wrote no {root}\{UNINSTALL}\{installer['ProductCode']}"
    expected = installer["AppsAndFeaturesEntries"][0]
    assert {name: entry.get(name) for name in ("DisplayName", "Publisher", "DisplayVersion")} == {
        name: expected[name] for name in ("DisplayName", "Publisher", "DisplayVersion")}
    assert entry["InstallLocation"] == (location or rf"{profile(machine)}\AppData\Local\Programs\{LAUNCHER_NAME}")
    assert uninstall_entry(machine, "HKLM" if root == "HKCU" else "HKCU", installer["ProductCode"]) is None


# --- what the writer refuses, and what it leaves -----------------------------------------------------

def checkout_copy(target: pathlib.Path) -> pathlib.Path:
    """The files the writer reads, in a tree of their own: the writer in its scripts folder,
    the setup script with its texts, the README and the AppStream entry and copyright."""
    for name in ("scripts/write_winget_manifest.py", "scripts/source_date_epoch.py", "scripts/windows_setup.nsi",
                 "scripts/windows_setup_texts.nsh", "README.md", "cmake/debian/metainfo.xml.in",
                 "cmake/debian/copyright"):
        (target / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(ROOT / name, target / name)
    return target


def add_line(path: pathlib.Path, heading: str, line: str, present: str):
    """Adds `line` at the end of the block below `heading` (up to the first empty line), unless
    a line of the block matches `present`."""
    text = path.read_text(encoding="utf-8")
    start = text.index(heading) + len(heading)
    end = text.index("\n\n", start)
    if not re.search(present, text[start:end], re.M):
        path.write_text(text[:end] + "\n" + line + text[end:], encoding="utf-8")


def document_in_setup(tree: pathlib.Path, code: int, text: str):
    """Adds `code` to the setup script's header, after its last code, unless it is there."""
    add_line(tree / "scripts" / "windows_setup.nsi", "; Exit codes of the setup and of its uninstaller:\n",
             f";   {code}  {text}", rf"^;   {code}  ")


def document_in_readme(tree: pathlib.Path, code: int, text: str):
    add_line(tree / "README.md", "| code | the setup or the uninstaller |\n", f"| {code} | {text} |", rf"^\| {code} \|")


def test_a_code_both_document_reaches_the_manifest_with_its_response(tmp_path):
    tree = checkout_copy(tmp_path / "checkout")
    document_in_setup(tree, 7, "an unknown or misspelt switch: nothing changed")
    document_in_readme(tree, 7, "an unknown or misspelt switch")
    done = write_manifest(tmp_path / "winget", writer=tree / "scripts" / WRITER.name)
    assert done.returncode == 0, done.stderr
    answers = {e["InstallerReturnCode"]: e["ReturnResponse"] for e in installer_of(tmp_path / "winget")["ExpectedReturnCodes"]}
    assert answers[7] == "invalidParameter"


@pytest.mark.parametrize("setup_codes, readme_codes, url, said", [
    pytest.param([8], [8], RELEASE_URL, "8 (a code no response was chosen for)", id="a code without a response"),
    pytest.param([8], [], RELEASE_URL, "are not the README's table's", id="the README without the setup's code"),
    pytest.param([], [], "ftp://example.org/z47/", "is not the http(s) address of a folder", id="no http address"),
])
def test_a_manifest_that_would_be_wrong_stops_the_build_and_none_is_left(tmp_path, setup_codes, readme_codes, url,
                                                                         said):
    tree = checkout_copy(tmp_path / "checkout")
    for code in setup_codes:
        document_in_setup(tree, code, "a code no response was chosen for")
    for code in readme_codes:
        document_in_readme(tree, code, "a code no response was chosen for")
    dest = tmp_path / "winget"
    dest.mkdir()
    (dest / "earlier.yaml").write_text("PackageVersion: 1.9.0\n", encoding="utf-8")
    done = write_manifest(dest, writer=tree / "scripts" / WRITER.name, Z47_RELEASE_URL=url)
    assert done.returncode != 0
    assert said in done.stderr and done.stderr.startswith("z47: ")
    assert not dest.exists() and [p.name for p in tmp_path.iterdir()] == ["checkout"]


def test_without_an_address_there_is_no_manifest_and_one_line_says_so(tmp_path):
    dest = tmp_path / "winget"
    assert write_manifest(dest).returncode == 0
    done = write_manifest(dest, Z47_RELEASE_URL=None)
    assert done.returncode == 0
    assert not dest.exists()
    assert len(done.stderr.splitlines()) == 1 and done.stderr.startswith("z47: ") and "Z47_RELEASE_URL" in done.stderr


def test_the_same_inputs_give_the_same_bytes(manifest, tmp_path):
    # Another run, later, from another folder, in another time zone.
    other = tmp_path / "başka yer" / "winget"
    other.parent.mkdir()
    done = write_manifest(other, cwd=tmp_path, TZ="America/Los_Angeles")
    assert done.returncode == 0, done.stderr
    assert sorted(p.name for p in other.iterdir()) == sorted(p.name for p in manifest.iterdir())
    for path in manifest.iterdir():
        assert (other / path.name).read_bytes() == path.read_bytes(), path.name
