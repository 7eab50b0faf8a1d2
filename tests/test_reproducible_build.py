"""The same source gives the same bytes: the tree is built a second time, later, from a clone of
its commit (with the working tree's changes laid over it) in another folder, and every artefact
a user gets is compared byte for byte with this build's: the Debian package, the module, the
Windows launcher and module, the zip and the setup program, and the package manager's manifest
of the setup."""
import hashlib
import io
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import zipfile

import pytest

from helpers import ROOT, project_version

BUILD = ROOT / "build"
PACKAGE_FOLDER = "dist/windows/Z47_Masaustu_Araclari_Tam_Paketi"


def run(args, **kwargs) -> subprocess.CompletedProcess:
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)
    assert done.returncode == 0, f"{' '.join(map(str, args))}:\n{done.stdout[-3000:]}{done.stderr[-3000:]}"
    return done


def clone_of_the_tree(target: pathlib.Path):
    """A clone of the commit the tree is at, with the working tree's changes laid over it: the
    source this build was made from, in another folder."""
    run(["git", "clone", "--quiet", "--no-local", ROOT, target])
    changed = run(["git", "-C", ROOT, "ls-files", "-z", "--modified", "--others", "--exclude-standard"]).stdout
    deleted = run(["git", "-C", ROOT, "ls-files", "-z", "--deleted"]).stdout
    for name in filter(None, changed.split("\0")):
        if (ROOT / name).is_file():
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, target / name)
    for name in filter(None, deleted.split("\0")):
        (target / name).unlink(missing_ok=True)


def windows_parts() -> str:
    lines = (BUILD / "windows-parts.txt").read_text(encoding="utf-8").splitlines()
    return lines[1] if lines[0] == "found" else ""


def build(source: pathlib.Path, build_folder: pathlib.Path, package_folder: pathlib.Path):
    """Configures, builds and packages `source` as `make deb` and `make windows` do."""
    env = dict(os.environ, TMPDIR=str(build_folder / "tmp"))
    if windows_parts():
        env["Z47_WINDOWS_SDK"] = windows_parts()
    (build_folder / "tmp").mkdir(parents=True, exist_ok=True)
    run(["cmake", "-S", source, "-B", build_folder, "-DCMAKE_BUILD_TYPE=Release"], env=env, timeout=600)
    run(["cmake", "--build", build_folder, "-j2"], env=env, timeout=1800)
    package(build_folder, package_folder)


def package(build_folder: pathlib.Path, package_folder: pathlib.Path):
    run(["cpack", "--config", build_folder / "CPackConfig.cmake", "-B", package_folder], timeout=600)


def artefacts(build_folder: pathlib.Path, package_folder: pathlib.Path) -> dict:
    """What a user gets, by a name that is the same for both builds."""
    found = {path.name: path for path in package_folder.glob("*.deb")}
    found["SHA256SUMS (Debian)"] = package_folder / "SHA256SUMS"
    [module] = (build_folder / "centre").glob("Z47_Kurulum_Merkezi.*.so")
    found[module.name] = module
    if windows_parts():
        windows = build_folder / "dist" / "windows"
        for name in ("Z47_Masaustu_Araclari_Tam_Paketi.exe", "Z47_Kurulum_Merkezi.cp312-win_amd64.pyd"):
            found[name] = windows / "Z47_Masaustu_Araclari_Tam_Paketi" / name
        for path in windows.glob("*.zip"):
            found[path.name] = path
        for path in windows.glob("*-setup.exe"):
            found[path.name] = path
        found["SHA256SUMS (Windows)"] = windows / "SHA256SUMS"
    return found


def winget_manifest(source: pathlib.Path, build_folder: pathlib.Path, dest: pathlib.Path) -> dict:
    """The package manager's manifest the tree's writer makes for its build's setup, for one
    address (a build writes it only when Z47_RELEASE_URL gives one)."""
    env = dict(os.environ, Z47_RELEASE_URL="https://example.org/z47/")
    run([sys.executable, source / "scripts" / "write_winget_manifest.py", "--setup-folder",
         build_folder / "dist" / "windows", "--version", project_version(), "--dest", dest], env=env, timeout=120)
    return {f"winget/{path.name}": path for path in dest.iterdir()}


# ---- saying where two files differ ----------------------------------------------------------

def digest(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def ar_members(data: bytes) -> list:
    """The members of an ar archive (a .deb): (header, content) by name."""
    assert data.startswith(b"!<arch>\n")
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        members.append((header[:16].decode().strip(), header, data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


def tar_members(data: bytes) -> list:
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return [(m.name, (m.mode, m.uid, m.gid, m.uname, m.gname, m.mtime, m.size),
                 digest(archive.extractfile(m).read()) if m.isfile() else m.linkname)
                for m in archive.getmembers()]


def first_difference(a: pathlib.Path, b: pathlib.Path) -> str:
    """Where the files first differ: an archive's member, or else the byte."""
    one, other = a.read_bytes(), b.read_bytes()
    if one.startswith(b"!<arch>\n") and other.startswith(b"!<arch>\n"):
        for (name, head, data), (_, other_head, other_data) in zip(ar_members(one), ar_members(other)):
            if head != other_head:
                return f"the header of the package's member {name}"
            if data != other_data:
                if ".tar" in name:
                    for member, theirs in zip(tar_members(data), tar_members(other_data)):
                        if member != theirs:
                            return f"{name}: {member[0]} ({member[1:]} against {theirs[1:]})"
                return f"the package's member {name}"
    if zipfile.is_zipfile(a) and zipfile.is_zipfile(b):
        with zipfile.ZipFile(a) as x, zipfile.ZipFile(b) as y:
            for member, theirs in zip(x.infolist(), y.infolist()):
                if (member.filename, member.date_time, member.CRC) != (theirs.filename, theirs.date_time, theirs.CRC):
                    return f"the zip's member {member.filename}"
    at = next((i for i, (x, y) in enumerate(zip(one, other)) if x != y), min(len(one), len(other)))
    return f"byte {at} of {len(one)} and {len(other)}"


def diffoscope(a: pathlib.Path, b: pathlib.Path) -> str:
    """diffoscope's account of the difference, when Debian's diffoscope is installed."""
    tool = shutil.which("diffoscope")
    if tool is None:
        return ""
    done = subprocess.run([tool, "--text", "-", "--max-report-size", "20000", str(a), str(b)],
                          capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)
    return "\n" + done.stdout[:4000]


@pytest.mark.slow
def test_the_same_source_built_again_elsewhere_gives_the_same_bytes(tmp_path):
    here = tmp_path / "this-build"
    package(BUILD, here)

    elsewhere = tmp_path / "bir başka yer" / "kaynak"
    clone_of_the_tree(elsewhere)
    build(elsewhere, elsewhere / "build", tmp_path / "other-build")

    ours, theirs = artefacts(BUILD, here), artefacts(elsewhere / "build", tmp_path / "other-build")
    if windows_parts() and any((BUILD / "dist" / "windows").glob("*-setup.exe")):
        ours.update(winget_manifest(ROOT, BUILD, tmp_path / "this-winget"))
        theirs.update(winget_manifest(elsewhere, elsewhere / "build", tmp_path / "other-winget"))
    assert sorted(ours) == sorted(theirs)
    different = [name for name in sorted(ours) if ours[name].read_bytes() != theirs[name].read_bytes()]
    assert not different, "\n".join(f"{name} differs: {first_difference(ours[name], theirs[name])}"
                                    f"{diffoscope(ours[name], theirs[name])}" for name in different)
    # The checksums beside each release's files say what the files are.
    for sums in ("SHA256SUMS (Debian)", "SHA256SUMS (Windows)"):
        if sums in ours:
            run(["sha256sum", "--strict", "-c", ours[sums].name], cwd=ours[sums].parent)
