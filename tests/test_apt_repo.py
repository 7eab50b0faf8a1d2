"""The signed apt repository of the centre's packages (scripts/make_apt_repo.py, make apt-repo):
each release's package in its own suite, the Release files signed and checked with the keyring
the repository ships, apt following each release's .sources entry to that release's package,
nothing a user could add when nothing was signed, and the same bytes from the same packages and
key.  The keys are made on the fly in a GNUPGHOME of the test's own.

Where Z47_TEST_SYSTEM_INSTALL=1 on a machine the tests may change (as root), apt installs the
centre from the repository served over HTTP, upgrades it to a newer version built from a clone
of the tree, and refuses a repository changed after signing or signed by another key; the
transcript is kept in build/apt-repo-transcript.txt.  The machine is left as it was."""
import contextlib
import datetime
import email.utils
import os
import pathlib
import re
import shutil
import subprocess
import time

import pytest

from helpers import PYTHON, ROOT, poll_until, project_version

SCRIPT = ROOT / "scripts" / "make_apt_repo.py"
BUILD = ROOT / "build"
PACKAGE = "z47-kurulum-merkezi"
SUITES = {"12": "bookworm", "13": "trixie"}
KEYRING = "z47-archive-keyring.gpg"
TRANSCRIPT = BUILD / "apt-repo-transcript.txt"


def run(args, **kwargs) -> subprocess.CompletedProcess:
    kwargs.setdefault("timeout", 600)
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)


def checked(args, **kwargs) -> subprocess.CompletedProcess:
    done = run(args, **kwargs)
    assert done.returncode == 0, f"{' '.join(map(str, args))}:\n{done.stdout[-3000:]}{done.stderr[-3000:]}"
    return done


def this_release() -> str:
    return re.search(r'^VERSION_ID="?(\d+)', pathlib.Path("/etc/os-release").read_text(), re.M).group(1)


# ---- keys -------------------------------------------------------------------------------------

class Key:
    def __init__(self, file: pathlib.Path, fingerprint=None, passphrase_file=None, public=None):
        self.file, self.fingerprint, self.passphrase_file = file, fingerprint, passphrase_file
        self.public = public  # its public half, as a keyring of its own


def gpg_agents(home_part: str) -> list:
    """The gpg-agents still running for a GNUPGHOME whose path holds `home_part`."""
    found = []
    for proc in pathlib.Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            args = (proc / "cmdline").read_bytes().split(b"\0")
            stat = (proc / "stat").read_text()
        except OSError:
            continue
        if args and args[0].endswith(b"gpg-agent") and stat[stat.rindex(")") + 2] not in "ZX" \
                and any(home_part.encode() in arg for arg in args):
            found.append(int(proc.name))
    return found


@pytest.fixture(scope="module")
def keys(tmp_path_factory) -> dict:
    """Signing keys, made with gpg --quick-gen-key: "locked" (a passphrase, exported armoured),
    "plain" (none, exported binary), "other" and "new" (none, binary)."""
    # A short path: gpg-agent's sockets live in GNUPGHOME.
    home = tmp_path_factory.mktemp("k")
    home.chmod(0o700)
    env = dict(os.environ, GNUPGHOME=str(home))
    made = {}
    try:
        for name, passphrase, armour in (("locked", "doğru at pil zımba", True), ("plain", "", False),
                                         ("other", "", False), ("new", "", False)):
            passphrase_file = home / f"{name}.passphrase"
            passphrase_file.write_text(passphrase + "\n", encoding="utf-8")
            loopback = ["--batch", "--pinentry-mode", "loopback", "--passphrase-file", passphrase_file]
            uid = f"Z47 test archive {name} <apt-{name}@example.org>"
            checked(["gpg", *loopback, "--quick-gen-key", uid, "ed25519", "sign", "never"], env=env)
            listing = checked(["gpg", "--batch", "--with-colons", "--list-secret-keys", uid], env=env).stdout
            fingerprint = re.search(r"^fpr:(?:[^:]*:){8}([0-9A-F]{40}):", listing, re.M).group(1)
            key_file = home / f"{name}.{'asc' if armour else 'gpg'}"
            checked(["gpg", *loopback, *(["--armor"] if armour else []), "--output", key_file,
                     "--export-secret-keys", fingerprint], env=env)
            public = home / f"{name}.pub.gpg"
            checked(["gpg", "--batch", "--output", public, "--export", fingerprint], env=env)
            made[name] = Key(key_file, fingerprint, passphrase_file if passphrase else None, public)
    finally:
        run(["gpgconf", "--kill", "all"], env=env)
        poll_until(lambda: not gpg_agents(str(home)), "the test's gpg-agent ending", 30)
    return made


# ---- packages -----------------------------------------------------------------------------------

def stand_in_deb(folder: pathlib.Path, version: str, epoch: int) -> pathlib.Path:
    """A package named as the centre's, of `version`, built by dpkg-deb at the time `epoch`:
    what the repository does with the centre's package, without building the centre."""
    root = folder / f"root-{version}"
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN" / "control").write_text(
        f"Package: {PACKAGE}\nVersion: {version}\nArchitecture: amd64\nMaintainer: Z47 <z47@example.org>\n"
        "Description: stand-in of the centre for the repository's tests\n", encoding="utf-8")
    deb = folder / f"{PACKAGE}_{version}_amd64.deb"
    checked(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root, deb],
            env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
    return deb


# The stand-ins' build times: the repository's date is the newest package's.
STAND_IN_TIMES = {"bookworm": 1_760_000_000, "trixie": 1_760_000_500}


@pytest.fixture(scope="module")
def stand_ins(tmp_path_factory) -> dict:
    """A Debian 12 and a Debian 13 build, by suite."""
    folder = tmp_path_factory.mktemp("debs")
    return {suite: stand_in_deb(folder, f"2.0.0+deb{number}", STAND_IN_TIMES[suite])
            for number, suite in SUITES.items()}


# ---- building the repository --------------------------------------------------------------------

def make_repo(debs, out: pathlib.Path, key: Key = None, url: str = None, passphrase_file=None, umask=-1, **env):
    """Runs the script as `make apt-repo` does; afterwards nothing of its gpg runs, nor its
    working folders, may be left."""
    clean = {k: v for k, v in os.environ.items() if not k.startswith("Z47_APT_") and k != "SOURCE_DATE_EPOCH"}
    if key is not None:
        clean["Z47_APT_KEY"] = str(key.file)
        passphrase_file = passphrase_file or key.passphrase_file
    if passphrase_file is not None:
        clean["Z47_APT_PASSPHRASE_FILE"] = str(passphrase_file)
    if url is not None:
        clean["Z47_APT_URL"] = url
    clean.update(env)
    before = set(out.parent.iterdir()) if out.parent.exists() else set()
    done = run([PYTHON, SCRIPT, "--out", out, *debs], env=clean, umask=umask)
    assert not gpg_agents(str(BUILD / "apt-repo-work-")), "a gpg-agent of the build is still running"
    assert not list(BUILD.glob("apt-repo-work-*")), "the build's working folder is left"
    left = {p for p in out.parent.iterdir() if p != out} - before
    assert not left, f"left beside the repository: {left}"
    return done


def signed_text(keyring: pathlib.Path, signed: pathlib.Path, tmp_path: pathlib.Path, data=None) -> bytes:
    """What gpgv, given only `keyring`, finds signed in `signed` (with `data` for a detached
    signature); fails the test when it finds no good signature."""
    home = tmp_path / "gpgv-home"  # gpgv reads no keyring of the user's
    home.mkdir(mode=0o700, exist_ok=True)
    out = tmp_path / "gpgv-out"
    args = ["gpgv", "--keyring", keyring.resolve(), "--status-fd", "1"]
    args += ["--output", out, signed] if data is None else [signed, data]
    done = run(args, env=dict(os.environ, GNUPGHOME=str(home)))
    assert "[GNUPG:] GOODSIG" in done.stdout, done.stdout + done.stderr
    return out.read_bytes() if data is None else data.read_bytes()


def fields_of(paragraph: str) -> dict:
    fields, key = {}, None
    for line in paragraph.splitlines():
        if line.startswith("#"):
            continue
        if line.startswith((" ", "\t")):
            fields[key] += "\n" + line.strip()
        elif line.strip():
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def tree(folder: pathlib.Path) -> dict:
    """Every file of a folder by its relative path: (mode, bytes)."""
    return {p.relative_to(folder).as_posix(): (oct(p.stat().st_mode), p.read_bytes())
            for p in sorted(folder.rglob("*")) if p.is_file()}


class PrivateApt:
    """apt with its state, cache and sources in a folder of the test's: the user's view of a
    sources entry, without changing the machine's apt.  No key of the machine's is trusted, so
    only the entry's Signed-By can make the repository's signature good."""

    def __init__(self, folder: pathlib.Path, sources: pathlib.Path):
        self.folder = folder
        for sub in ("state/lists/partial", "cache/archives/partial", "empty", "download"):
            (folder / sub).mkdir(parents=True, exist_ok=True)
        (folder / "status").touch()
        self.options = []
        for name, value in (("Dir::State", folder / "state"), ("Dir::State::status", folder / "status"),
                            ("Dir::Cache", folder / "cache"), ("Dir::Etc::sourcelist", sources),
                            ("Dir::Etc::sourceparts", folder / "empty"), ("Dir::Etc::trusted", folder / "none.gpg"),
                            ("Dir::Etc::trustedparts", folder / "empty"),
                            ("Dir::Etc::preferences", folder / "none.pref"),
                            ("Dir::Etc::preferencesparts", folder / "empty"), ("Debug::NoLocking", "1")):
            self.options += ["-o", f"{name}={value}"]
        if os.geteuid() == 0:  # the files are the test's: no download as another user
            self.options += ["-o", "APT::Sandbox::User=root"]

    def __call__(self, tool, *args, **kwargs) -> subprocess.CompletedProcess:
        return run([tool, *self.options, *args], **kwargs)

    def candidate_versions(self) -> list:
        done = self("apt-cache", "madison", PACKAGE)
        return [line.split("|")[1].strip() for line in done.stdout.splitlines() if "|" in line]


def user_sources(repo: pathlib.Path, suite: str, folder: pathlib.Path, keyring: pathlib.Path) -> pathlib.Path:
    """The suite's sources entry as the repository ships it, its keyring where the user keeps it
    replaced by `keyring` (the test installs nothing)."""
    text = (repo / f"z47-{suite}.sources").read_text(encoding="utf-8")
    entry = fields_of(text)
    assert entry["Signed-By"] == f"/etc/apt/keyrings/{KEYRING}"
    sources = folder / "z47.sources"
    sources.write_text(text.replace(entry["Signed-By"], str(keyring)), encoding="utf-8")
    return sources


# ---- what a repository holds ----------------------------------------------------------------------

@pytest.mark.parametrize("kind", ["locked", "plain"], ids=["key with a passphrase, armoured", "key without, binary"])
def test_each_release_gets_its_own_package_from_a_repository_its_keyring_verifies(stand_ins, keys, tmp_path, kind):
    repo = tmp_path / "repo"
    done = make_repo(list(stand_ins.values()), repo, keys[kind], url=repo.as_uri())
    assert done.returncode == 0, done.stderr
    assert keys[kind].fingerprint in done.stdout

    keyring = repo / KEYRING
    assert not keyring.read_bytes().startswith(b"-----"), "apt's Signed-By wants the binary keyring"
    newest = max(STAND_IN_TIMES.values())
    for number, suite in SUITES.items():
        dists = repo / "dists" / suite
        # Both signatures are the key's, over the Release file as it stands.
        assert signed_text(keyring, dists / "InRelease", tmp_path) == (dists / "Release").read_bytes()
        signed_text(keyring, dists / "Release.gpg", tmp_path, data=dists / "Release")
        release = fields_of((dists / "Release").read_text(encoding="utf-8"))
        assert (release["Suite"], release["Codename"], release["Components"], release["Architectures"]) == \
            (suite, suite, "main", "amd64")
        assert email.utils.parsedate_to_datetime(release["Date"]).timestamp() == newest

        # The user of that release, following its sources entry, finds its package and no other.
        entry = fields_of((repo / f"z47-{suite}.sources").read_text(encoding="utf-8"))
        assert entry == {"Types": "deb", "URIs": repo.as_uri(), "Suites": suite, "Components": "main",
                         "Architectures": "amd64", "Signed-By": f"/etc/apt/keyrings/{KEYRING}"}
        user = tmp_path / f"apt-{suite}"
        user.mkdir()
        apt = PrivateApt(user, user_sources(repo, suite, user, keyring))
        update = apt("apt-get", "update")
        said = update.stdout + update.stderr
        assert update.returncode == 0 and not re.search(r"^(W|Warning):", said, re.M), said
        assert apt.candidate_versions() == [f"2.0.0+deb{number}"]
        fetched = apt("apt-get", "download", PACKAGE, cwd=user / "download")
        assert fetched.returncode == 0, fetched.stdout + fetched.stderr
        [deb] = (user / "download").iterdir()
        assert deb.read_bytes() == stand_ins[suite].read_bytes()


def test_a_key_being_replaced_signs_with_both_and_either_keyring_verifies(stand_ins, keys, tmp_path):
    # The key file holds the old key and the new one; the keyring published with it, both.
    both = tmp_path / "both.gpg"
    both.write_bytes(keys["plain"].file.read_bytes() + keys["new"].file.read_bytes())
    repo = tmp_path / "repo"
    done = make_repo([stand_ins["bookworm"]], repo, Key(both), url=repo.as_uri())
    assert done.returncode == 0, done.stderr
    status = run(["gpgv", "--keyring", (repo / KEYRING).resolve(), "--status-fd", "1",
                  repo / "dists/bookworm/InRelease"], env=dict(os.environ, GNUPGHOME=str(tmp_path))).stdout
    assert sorted(re.findall(r"^\[GNUPG:\] VALIDSIG (\S+)", status, re.M)) == \
        sorted([keys["plain"].fingerprint, keys["new"].fingerprint])

    # A user who has only the old key's keyring, and one who already has only the new one's.
    for kind in ("plain", "new"):
        user = tmp_path / f"apt-{kind}"
        user.mkdir()
        apt = PrivateApt(user, user_sources(repo, "bookworm", user, keys[kind].public))
        update = apt("apt-get", "update")
        assert update.returncode == 0, update.stdout + update.stderr
        assert apt.candidate_versions() == ["2.0.0+deb12"]


def test_the_same_packages_and_key_give_the_same_repository_byte_for_byte(stand_ins, keys, tmp_path):
    debs = list(stand_ins.values())
    first, second, later = tmp_path / "first", tmp_path / "second", tmp_path / "later"
    assert make_repo(debs, first, keys["locked"]).returncode == 0
    # Another folder, another umask, the packages given in the other order.
    done = make_repo(debs[::-1], second, keys["locked"], umask=0o077)
    assert done.returncode == 0, done.stderr
    assert tree(second) == tree(first)  # the signatures too: gpg signs at the repository's time

    # SOURCE_DATE_EPOCH, where given, dates the Release files; the indexes stay as they are.
    assert make_repo(debs, later, keys["locked"], SOURCE_DATE_EPOCH="1790000000").returncode == 0
    for suite in SUITES.values():
        release = fields_of((later / "dists" / suite / "Release").read_text(encoding="utf-8"))
        assert email.utils.parsedate_to_datetime(release["Date"]).timestamp() == 1790000000
    differ = {name for name, content in tree(later).items() if tree(first)[name] != content}
    assert differ == {f"dists/{suite}/{name}" for suite in SUITES.values()
                      for name in ("Release", "InRelease", "Release.gpg")}


# ---- nothing a user could add --------------------------------------------------------------------

@pytest.mark.parametrize("case, reason", [
    ("no key", r"Z47_APT_KEY is not set: nothing was signed"),
    ("wrong passphrase", r"passphrase in Z47_APT_PASSPHRASE_FILE does not unlock"),
    ("passphrase not given", r"has a passphrase: name the file that holds it in Z47_APT_PASSPHRASE_FILE"),
    ("public key only", r"holds no secret key"),
    ("package of no release", r"names no Debian release"),
    ("package of an unknown release", r"no suite for Debian 11"),
])
def test_nothing_a_user_could_add_is_left_when_the_repository_is_not_signed(stand_ins, keys, tmp_path, case, reason):
    # The repository of an earlier run is there: it goes too, so that nothing stale is published.
    repo = tmp_path / "repo"
    assert make_repo([stand_ins["bookworm"]], repo, keys["plain"]).returncode == 0
    debs, key, passphrase = [stand_ins["bookworm"]], keys["locked"], None
    if case == "no key":
        key = None
    elif case == "wrong passphrase":
        passphrase = tmp_path / "wrong-passphrase"
        passphrase.write_text("yanlış\n", encoding="utf-8")
    elif case == "passphrase not given":
        key = Key(keys["locked"].file)
    elif case == "public key only":
        key = Key(keys["plain"].public)
    elif case == "package of no release":
        debs = [stand_in_deb(tmp_path, "2.0.0", 1_760_000_000)]
    elif case == "package of an unknown release":
        debs = [stand_in_deb(tmp_path, "2.0.0+deb11", 1_760_000_000)]

    done = make_repo(debs, repo, key, passphrase_file=passphrase)
    assert done.returncode == 1
    [line] = done.stderr.splitlines()
    assert line.startswith("z47: apt repository not built: ") and re.search(reason, line), line
    assert not repo.exists()


def test_make_apt_repo_builds_the_package_only_when_there_is_a_key_to_sign_with(stand_ins, keys, tmp_path):
    env = {k: v for k, v in os.environ.items() if not k.startswith("Z47_APT_") and not k.startswith("MAKE")}
    # Without a key: the one line, make's own, and no package built for nothing.
    plan = checked(["make", "-n", "apt-repo"], cwd=ROOT, env=env).stdout
    assert "--target package" not in plan and "make_apt_repo.py" in plan
    done = run(["make", "-s", "apt-repo", f"BUILD={tmp_path}", f"Z47_APT_DEBS={stand_ins['trixie']}"],
               cwd=ROOT, env=env)
    assert done.returncode != 0
    ours = [line for line in done.stderr.splitlines() if not line.startswith("make: ")]
    assert len(ours) == 1 and ours[0].startswith("z47: ") and "nothing was signed" in ours[0], done.stderr
    assert not (tmp_path / "apt-repo").exists()
    # With one: the package this machine builds, unless the packages are named.
    plan = checked(["make", "-n", "apt-repo"], cwd=ROOT, env=dict(env, Z47_APT_KEY=str(keys["plain"].file))).stdout
    assert "--target package" in plan
    done = run(["make", "-s", "apt-repo", f"BUILD={tmp_path}", f"Z47_APT_DEBS={stand_ins['trixie']}"],
               cwd=ROOT, env=dict(env, Z47_APT_KEY=str(keys["plain"].file)))
    assert done.returncode == 0, done.stdout + done.stderr
    assert sorted(p.name for p in (tmp_path / "apt-repo" / "dists").iterdir()) == ["trixie"]


# ---- installing from the repository for real -----------------------------------------------------

SYSTEM_INSTALL = (os.environ.get("Z47_TEST_SYSTEM_INSTALL") == "1" and os.geteuid() == 0
                  and shutil.which("apt-get") is not None)
# What the test adds to the machine's apt, named apart from anything a user has.
TEST_KEYRING = pathlib.Path("/etc/apt/keyrings/z47-test-archive-keyring.gpg")
TEST_SOURCES = pathlib.Path("/etc/apt/sources.list.d/z47-test.sources")
LISTS = pathlib.Path("/var/lib/apt/lists")
ARCHIVES = pathlib.Path("/var/cache/apt/archives")
# apt with the test's source only: the machine's other sources are neither fetched nor used, and
# the lists of theirs that apt has stay (apt-get update would remove the lists of every source it
# was not given).
APT = ["apt-get", "-o", f"Dir::Etc::sourcelist={TEST_SOURCES}", "-o", "Dir::Etc::sourceparts=-",
       "-o", "APT::Get::List-Cleanup=0", "-o", "DPkg::Lock::Timeout=300"]
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8")
REFUSED = "An error occurred during the signature verification. The repository is not updated"


def installed_version() -> str:
    done = run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", PACKAGE])
    status, _, version = done.stdout.partition(" ")
    return version if done.returncode == 0 and status == "installed" else "(none)"


class Transcript:
    """What apt said, with the versions before and after, in build/apt-repo-transcript.txt:
    written as it happens, so that a failed run keeps it too."""

    def __init__(self, path: pathlib.Path):
        self.path = path
        path.write_text(f"# apt and the Z47 repository on Debian {this_release()}, "
                        f"{time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}\n", encoding="utf-8")

    def write(self, text: str):
        with self.path.open("a", encoding="utf-8") as out:
            out.write(text.rstrip("\n") + "\n")

    def apt(self, what: str, *args) -> subprocess.CompletedProcess:
        before = installed_version()
        done = run([*APT, *args], env=APT_ENV)
        said = re.sub(r"^\(Reading database \.\.\. (\d+%)?\n", "", done.stdout, flags=re.M)  # dpkg's progress
        self.write(f"\n== {what}\n$ apt-get {' '.join(args)}\n{said}{done.stderr}"
                   f"(exit {done.returncode}; {PACKAGE}: {before} -> {installed_version()})")
        return done

    def policy(self):
        done = run(["apt-cache", *APT[1:], "policy", PACKAGE], env=APT_ENV)
        self.write(f"$ apt-cache policy {PACKAGE}\n{done.stdout}{done.stderr}")


@contextlib.contextmanager
def served(folder: pathlib.Path, log: pathlib.Path):
    """Python's HTTP server on a free port of 127.0.0.1, serving `folder`; yields the port once the
    server listens (it says so when its socket is bound), and ends it afterwards."""
    with log.open("w") as requests:
        server = subprocess.Popen([PYTHON, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                   "--directory", folder], stdout=subprocess.PIPE, stderr=requests,
                                  stdin=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            port = re.search(r" port (\d+) ", line)
            assert port, f"the HTTP server did not start: {line!r} {log.read_text()}"
            yield int(port.group(1))
        finally:
            server.terminate()
            server.wait(timeout=30)
            server.stdout.close()


@pytest.fixture
def system_apt():
    """The machine's apt as the test found it, afterwards and also when the test fails: the
    package purged, the test's keyring, sources entry, package lists and downloaded packages
    removed."""
    assert not TEST_KEYRING.exists() and not TEST_SOURCES.exists(), "left by an earlier run: remove them"
    keyrings_existed = TEST_KEYRING.parent.exists()
    lists, archives = set(LISTS.rglob("*")), set(ARCHIVES.glob("*.deb"))
    try:
        yield
    finally:
        purged = None
        if run(["dpkg-query", "-W", PACKAGE]).returncode == 0:
            purged = run(["apt-get", "-o", "DPkg::Lock::Timeout=300", "purge", "-y", PACKAGE], env=APT_ENV)
        TEST_SOURCES.unlink(missing_ok=True)
        TEST_KEYRING.unlink(missing_ok=True)
        if not keyrings_existed:
            shutil.rmtree(TEST_KEYRING.parent, ignore_errors=True)
        for path in sorted(set(LISTS.rglob("*")) - lists, reverse=True):
            if path.name.startswith("127.0.0.1"):
                path.unlink(missing_ok=True)
        for path in set(ARCHIVES.glob(f"{PACKAGE}_*.deb")) - archives:
            path.unlink(missing_ok=True)
        assert purged is None or purged.returncode == 0, purged.stdout + purged.stderr
        assert run(["dpkg-query", "-W", PACKAGE]).returncode != 0, "dpkg still knows the package"
        assert not [p for p in set(LISTS.rglob("*")) - lists if p.name.startswith("127.0.0.1")]


@pytest.fixture(scope="module")
def nothing_installed():
    """Taken first: a machine with the centre installed already is left alone."""
    if run(["dpkg-query", "-W", PACKAGE]).returncode == 0:
        pytest.skip(f"{PACKAGE} is installed on this machine already; the test would remove it")


@pytest.fixture(scope="module")
def this_deb(tmp_path_factory) -> pathlib.Path:
    """The centre's package of this release, made by cpack from the built tree as make deb does."""
    config = BUILD / "CPackConfig.cmake"
    assert config.exists(), "the build is not configured: make build"
    out = tmp_path_factory.mktemp("this")
    checked(["cpack", "--config", config, "-B", out], cwd=out, env=dict(os.environ, TMPDIR=str(out)))
    [deb] = out.glob("*.deb")
    return deb


@pytest.fixture(scope="module")
def newer_deb(tmp_path_factory) -> pathlib.Path:
    """The next version of the centre: a clone of the commit the tree is at with the version
    raised and its changelog entry added (cmake takes the version from CMakeLists.txt and wants
    the changelog's newest entry to name it), committed as a release is, then built and packaged
    as make deb does: only what the package holds (the module, the tool folders, the Debian
    files)."""
    folder = tmp_path_factory.mktemp("newer")
    source, build, out = folder / "source", folder / "build", folder / "out"
    checked(["git", "clone", "--quiet", "--depth", "1", ROOT.as_uri(), source])
    current = project_version()
    major, minor, patch = map(int, current.split("."))
    newer = f"{major}.{minor}.{patch + 1}"
    cmakelists = source / "CMakeLists.txt"
    text = cmakelists.read_text(encoding="utf-8")
    assert f"project(z47_centre VERSION {current} " in text
    cmakelists.write_text(text.replace(f"project(z47_centre VERSION {current} ",
                                       f"project(z47_centre VERSION {newer} ", 1), encoding="utf-8")
    changelog = source / "cmake" / "debian" / "changelog"
    entry = (f"{PACKAGE} ({newer}) unstable; urgency=medium\n\n"
             f"  * The release after {current}, published through the apt repository.\n\n"
             f" -- Z47 Yazılım Ekibi <z47@example.org>  "
             f"{email.utils.format_datetime(datetime.datetime.now(datetime.timezone.utc))}\n\n")
    changelog.write_text(entry + changelog.read_text(encoding="utf-8"), encoding="utf-8")
    checked(["git", "-C", source, "-c", "user.name=Z47 test", "-c", "user.email=z47@example.org",
             "commit", "--quiet", "--all", "--message", f"Version {newer}"])
    env = {k: v for k, v in os.environ.items() if k not in ("SOURCE_DATE_EPOCH", "Z47_WINDOWS_SDK")}
    env["TMPDIR"] = str(folder)
    checked(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release"], env=env)
    checked(["cmake", "--build", build, "-j2", "--target", "Z47_Kurulum_Merkezi", "sample_tools", "debian_files"],
            env=env, timeout=3600)
    checked(["cpack", "--config", build / "CPackConfig.cmake", "-B", out], cwd=folder, env=env)
    [deb] = out.glob("*.deb")
    return deb


def forged(genuine: pathlib.Path, other: pathlib.Path, target: pathlib.Path):
    """The genuine repository with the other one's indexes and Release text under the genuine
    signatures: a Release changed after it was signed."""
    shutil.copytree(other, target)
    for suite in (p.name for p in (other / "dists").iterdir()):
        real, fake = genuine / "dists" / suite, target / "dists" / suite
        head, _, rest = (real / "InRelease").read_text(encoding="utf-8").partition("\n\n")
        _, _, signature = rest.partition("-----BEGIN PGP SIGNATURE-----")
        (fake / "InRelease").write_text(f"{head}\n\n{(fake / 'Release').read_text(encoding='utf-8')}"
                                        f"-----BEGIN PGP SIGNATURE-----{signature}", encoding="utf-8")
        shutil.copyfile(real / "Release.gpg", fake / "Release.gpg")


class Publisher:
    """Puts a repository where the server serves it, as an upload replaces the last one: its
    files' times later than the last upload's, whose If-Modified-Since the server answers."""

    def __init__(self, www: pathlib.Path):
        self.www, self.uploaded = www, time.time() - 3600

    def __call__(self, repo: pathlib.Path):
        shutil.rmtree(self.www / "apt", ignore_errors=True)
        shutil.copytree(repo, self.www / "apt")
        self.uploaded += 60
        for path in (self.www / "apt").rglob("*"):
            os.utime(path, (self.uploaded, self.uploaded))


@pytest.mark.slow
@pytest.mark.skipif(not SYSTEM_INSTALL, reason="installs the centre from the repository with the machine's apt: "
                    "set Z47_TEST_SYSTEM_INSTALL=1 (as root, with apt-get) to run it")
def test_apt_installs_then_upgrades_from_the_repository_and_refuses_a_forged_one(
        nothing_installed, this_deb, newer_deb, keys, tmp_path, system_apt):
    release = this_release()
    if release not in SUITES:
        pytest.skip(f"the repository has no suite for Debian {release}")
    suite = SUITES[release]
    other_release = next(number for number in SUITES if number != release)
    # Traps: the other release's build, newer than anything, that a user of this release must
    # never get; and a newer centre only a forger offers.
    trap = stand_in_deb(tmp_path, f"9.9.9+deb{other_release}", 1_000_000_000)
    forgery = stand_in_deb(tmp_path, f"9.0.0+deb{release}", 1_000_000_000)
    this_version, newer_version = (dpkg_field(deb, "Version") for deb in (this_deb, newer_deb))
    assert this_version.endswith(f"+deb{release}") and newer_version.endswith(f"+deb{release}")

    transcript = Transcript(TRANSCRIPT)
    www = tmp_path / "www"
    www.mkdir()
    publish = Publisher(www)
    with served(www, tmp_path / "requests.log") as port:
        url = f"http://127.0.0.1:{port}/apt"
        built = {}
        for name, debs, key in (("first", [this_deb, trap], "locked"), ("newer", [newer_deb, trap], "locked"),
                                ("other key", [newer_deb, trap, forgery], "other")):
            built[name] = tmp_path / "repos" / name
            done = make_repo(debs, built[name], keys[key], url=url)
            assert done.returncode == 0, done.stderr
        forged(built["newer"], built["other key"], tmp_path / "repos" / "changed")
        transcript.write(f"repository: {url} ({suite}), signed by {keys['locked'].fingerprint}; "
                         f"{trap.name} waits in the other release's suite")

        # The user's two files, then apt update, then apt install.
        publish(built["first"])
        TEST_KEYRING.parent.mkdir(mode=0o755, exist_ok=True)
        shutil.copyfile(built["first"] / KEYRING, TEST_KEYRING)
        text = (built["first"] / f"z47-{suite}.sources").read_text(encoding="utf-8")
        TEST_SOURCES.write_text(text.replace(f"/etc/apt/keyrings/{KEYRING}", str(TEST_KEYRING)), encoding="utf-8")
        transcript.write(f"\n$ cat {TEST_SOURCES}\n{TEST_SOURCES.read_text(encoding='utf-8')}")
        done = transcript.apt("update: the first release", "update")
        assert done.returncode == 0 and REFUSED not in done.stdout + done.stderr, done.stdout + done.stderr
        done = transcript.apt("install", "install", "-y", PACKAGE)
        assert done.returncode == 0, done.stdout + done.stderr
        assert installed_version() == this_version
        transcript.policy()

        # The next release is published: apt update and apt upgrade bring it.
        publish(built["newer"])
        assert transcript.apt("update: the next release", "update").returncode == 0
        done = transcript.apt("upgrade", "upgrade", "-y")
        assert done.returncode == 0, done.stdout + done.stderr
        assert installed_version() == newer_version
        transcript.policy()
        def our_lists() -> dict:
            return {p: p.read_bytes() for p in LISTS.iterdir() if re.match(rf"127\.0\.0\.1(:|%3a){port}_", p.name)}
        lists = our_lists()
        assert any(p.name.endswith("InRelease") for p in lists), sorted(LISTS.iterdir())

        # A Release changed after signing, and one signed by another key: apt keeps what it had,
        # and the forger's newer centre is never installed.
        for name in ("changed", "other key"):
            publish(tmp_path / "repos" / name)
            done = transcript.apt(f"update: a repository {'changed after signing' if name == 'changed' else 'signed by another key'}",
                                  "update")
            said = done.stdout + done.stderr
            assert REFUSED in said and f"{url} {suite} InRelease" in said, said
            transcript.policy()
            done = transcript.apt("upgrade after the refusal", "upgrade", "-y")
            assert done.returncode == 0, done.stdout + done.stderr
            assert installed_version() == newer_version
            assert our_lists() == lists
    transcript.write(f"\n{PACKAGE}: {this_version} installed, {newer_version} by apt upgrade; "
                     "both forged repositories refused")


def dpkg_field(deb: pathlib.Path, name: str) -> str:
    return checked(["dpkg-deb", "--field", deb, name]).stdout.strip()
