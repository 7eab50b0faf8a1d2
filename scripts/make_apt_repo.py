#!/usr/bin/python3
"""The signed apt repository of the centre's Debian packages, made with Debian's own tools:
apt-ftparchive writes the indexes and the Release files, gpg signs them.

    make_apt_repo.py [--out DIR] DEB...

Each package goes into the suite of the Debian release its version names (2.0.0+deb12:
bookworm, +deb13: trixie), component main, its file under pool/main/z/z47-kurulum-merkezi/.
DIR (build/apt-repo) then holds what is published, as it is:

    dists/<suite>/InRelease, Release, Release.gpg, main/binary-<arch>/Packages{,.gz,.xz}
    pool/main/z/z47-kurulum-merkezi/*.deb
    z47-archive-keyring.gpg   the public keys the Release files are signed with (binary), for
                              /etc/apt/keyrings/z47-archive-keyring.gpg
    z47-<suite>.sources       the entry a user of that release saves as
                              /etc/apt/sources.list.d/z47.sources

From the environment:

    Z47_APT_KEY              a file with the secret key to sign with, as `gpg
                             --export-secret-keys` writes it, armoured or not.  Every key in it
                             signs (two while a key is being replaced).
    Z47_APT_PASSPHRASE_FILE  a file holding the key's passphrase, where it has one: never an
                             argument or an environment value, which other users of the machine
                             can read.
    Z47_APT_URL              where the repository is published, for the .sources entries; the
                             placeholder PLACEHOLDER_URL otherwise.
    SOURCE_DATE_EPOCH        the Release files' date; by default the newest package's build time
                             (cpack stamps a package with its own SOURCE_DATE_EPOCH), so that
                             the same packages give the same repository wherever it is built, and
                             a newer release a later date: apt ignores a Release file older than
                             the one it has.

The signatures carry that time too (gpg's clock is set to it, or to the key's creation when that
is later), and Ed25519 and RSA signatures have no random part: the same packages and key give
the same repository, byte for byte.

gpg runs with a GNUPGHOME of its own in the build folder, removed afterwards; the user's
~/.gnupg is never read.  The repository is made beside DIR and takes its place only once it is
signed: without a key nothing is built (a repository nobody signed is none a user should add),
and a run that fails leaves no DIR behind.  Exit codes: 0 built; 1 not built, the reason in one
line on stderr ("z47: ...").
"""
import argparse
import datetime
import email.utils
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = ROOT / "build"
PACKAGE = "z47-kurulum-merkezi"
PLACEHOLDER_URL = "https://z47.example.org/apt"
KEYRING = "z47-archive-keyring.gpg"
KEYRING_INSTALLED = f"/etc/apt/keyrings/{KEYRING}"
COMPONENT = "main"
ORIGIN = "Z47"
# The Debian releases the centre is built for, by the number its package versions carry.
SUITES = {"12": "bookworm", "13": "trixie"}
# gpg-agent's sockets live in GNUPGHOME; a Unix socket's path has at most 107 bytes.
SOCKET_PATH_MAX = 107


class NotBuilt(Exception):
    pass


def run(args, **kwargs) -> subprocess.CompletedProcess:
    try:
        return subprocess.run([str(a) for a in args], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              **kwargs)
    except FileNotFoundError:
        raise NotBuilt(f"{args[0]} is not installed: scripts/install-deps.sh apt-repo") from None


def last_line(text: str) -> str:
    lines = [line for line in text.strip().splitlines() if line.strip()]
    return lines[-1].strip() if lines else "no message"


# ---- the packages ---------------------------------------------------------------------------

class Deb:
    def __init__(self, path: pathlib.Path):
        self.path = path
        done = run(["dpkg-deb", "--field", path, "Package", "Version", "Architecture"])
        if done.returncode != 0:
            raise NotBuilt(f"{path} is no Debian package: {last_line(done.stderr)}")
        fields = dict(line.split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
        self.name, self.version, self.arch = fields.get("Package"), fields.get("Version"), fields.get("Architecture")
        if self.name != PACKAGE:
            raise NotBuilt(f"{path} is the package {self.name}, not {PACKAGE}")
        if self.arch == "all":
            raise NotBuilt(f"{path} is for every architecture: the repository holds {PACKAGE} as built for one")
        # The release the package was built for, from its version (the machine that builds the
        # repository may run another).
        release = re.search(r"\+deb(\d+)(?:u\d+)?$", self.version)
        if not release:
            raise NotBuilt(f"{path}: its version {self.version} names no Debian release (+deb12, +deb13)")
        if release.group(1) not in SUITES:
            known = ", ".join(f"+deb{number} {suite}" for number, suite in SUITES.items())
            raise NotBuilt(f"{path}: no suite for Debian {release.group(1)} (known: {known})")
        self.suite = SUITES[release.group(1)]
        upstream = self.version.split(":", 1)[-1]  # the file name has no epoch
        self.pool_path = f"pool/{COMPONENT}/{self.name[0]}/{self.name}/{self.name}_{upstream}_{self.arch}.deb"

    def build_time(self) -> int:
        """The package's build time: its archive members' time stamp (the first member's)."""
        with open(self.path, "rb") as deb:
            head = deb.read(8 + 60)
        if head[:8] != b"!<arch>\n" or len(head) < 68:
            raise NotBuilt(f"{self.path} is no ar archive")
        return int(head[8 + 16:8 + 28].decode("ascii").strip())


def repository_time(debs: list) -> int:
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given:
        if not given.isdigit():
            raise NotBuilt(f"SOURCE_DATE_EPOCH is not a number of seconds: {given!r}")
        return int(given)
    return max(deb.build_time() for deb in debs)


def rfc1123(epoch: int) -> str:
    """A Release file's Date, as Debian's archive writes it."""
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    return email.utils.format_datetime(when, usegmt=True).replace(" GMT", " UTC")


# ---- gpg --------------------------------------------------------------------------------------

class Gpg:
    """gpg with a GNUPGHOME of its own, the key imported into it."""

    def __init__(self, home: pathlib.Path, passphrase_file):
        self.home = home
        self.passphrase_file = passphrase_file
        self.env = dict(os.environ, GNUPGHOME=str(home), LC_ALL="C.UTF-8", LANGUAGE="")
        self.env.pop("GPG_AGENT_INFO", None)
        socket = home / "S.gpg-agent.browser"  # the longest of the agent's sockets
        if len(os.fsencode(socket)) > SOCKET_PATH_MAX:
            raise NotBuilt(f"the build folder's path is too long for gpg-agent's sockets ({socket}): "
                           "build from a folder with a shorter path")
        home.mkdir(mode=0o700)

    def __call__(self, *args) -> subprocess.CompletedProcess:
        return run(["gpg", "--batch", "--no-tty", "--status-fd", "1", *args], env=self.env)

    def import_key(self, key_file: pathlib.Path) -> list:
        """Imports the key file; returns the fingerprints of its secret keys (each primary key's,
        gpg picks its signing subkey) and the time the newest of them was made."""
        if not key_file.is_file():
            raise NotBuilt(f"Z47_APT_KEY names no file: {key_file}")
        done = self("--import", key_file)
        if done.returncode != 0 and "IMPORT_OK" not in done.stdout:
            raise NotBuilt(f"gpg could not import the key in {key_file}: {last_line(done.stderr)}")
        listing = self("--with-colons", "--fixed-list-mode", "--list-secret-keys")
        keys, newest, current = [], 0, None
        for line in listing.stdout.splitlines():
            fields = line.split(":")
            if fields[0] in ("sec", "ssb"):
                newest = max(newest, int(fields[5]))
            if fields[0] == "sec":
                current = fields
            elif fields[0] == "fpr" and current is not None:
                fingerprint, validity, usable = fields[9], current[1], current[11]
                current = None
                if validity in ("e", "r"):
                    raise NotBuilt(f"the key {fingerprint} in {key_file} has "
                                   f"{'expired' if validity == 'e' else 'been revoked'}")
                if "S" not in usable:
                    raise NotBuilt(f"the key {fingerprint} in {key_file} cannot sign")
                keys.append(fingerprint)
        if not keys:
            raise NotBuilt(f"{key_file} holds no secret key (gpg --export-secret-keys writes one)")
        return keys, newest

    def export_public(self, keys: list, out: pathlib.Path):
        done = self("--export-options", "export-minimal", "--output", out, "--export", *keys)
        if done.returncode != 0 or not out.is_file():
            raise NotBuilt(f"gpg could not export the public keys: {last_line(done.stderr)}")

    def sign(self, keys: list, signing_time: int, release: pathlib.Path):
        """InRelease (clear-signed) and Release.gpg (detached) beside `release`, by every key."""
        passphrase = ["--pinentry-mode", "loopback"]
        if self.passphrase_file:
            passphrase += ["--passphrase-file", self.passphrase_file]
        signers = [arg for key in keys for arg in ("--local-user", key)]
        for how, name in (("--clearsign", "InRelease"), ("--detach-sign", "Release.gpg")):
            done = self(*passphrase, "--faked-system-time", f"{signing_time}!", "--digest-algo", "SHA512",
                        *signers, "--armor", "--output", release.with_name(name), how, release)
            if done.returncode == 0:
                continue
            # gpg's status says why: with a passphrase from the file, a FAILURE of code 11 (Bad
            # passphrase) or 177 (No passphrase given: an empty file); without one, it needed one.
            failure = re.search(r"^\[GNUPG:\] FAILURE \S+ (\d+)", done.stdout, re.M)
            if self.passphrase_file and ("BAD_PASSPHRASE" in done.stdout
                                         or failure and int(failure.group(1)) & 0xFFFF in (11, 177)):
                raise NotBuilt("the passphrase in Z47_APT_PASSPHRASE_FILE does not unlock the key in Z47_APT_KEY")
            if "NEED_PASSPHRASE" in done.stdout and not self.passphrase_file:
                raise NotBuilt("the key in Z47_APT_KEY has a passphrase: name the file that holds it "
                               "in Z47_APT_PASSPHRASE_FILE")
            raise NotBuilt(f"gpg could not sign {release}: {last_line(done.stderr)}")

    def stop(self):
        """Ends the agent gpg started for this home, and waits until it has gone (it removes its
        sockets as it ends)."""
        if not self.home.exists():
            return
        run(["gpgconf", "--kill", "all"], env=self.env)
        deadline = time.monotonic() + 10
        while list(self.home.glob("S.*")) and time.monotonic() < deadline:
            time.sleep(0.02)


# ---- the repository ---------------------------------------------------------------------------

def write_indexes(repo: pathlib.Path, work: pathlib.Path, suites: dict):
    """dists/<suite>/main/binary-<arch>/Packages{,.gz,.xz}, by apt-ftparchive from a list of
    each suite's files (in a fixed order)."""
    trees = []
    for suite, debs in sorted(suites.items()):
        arches = sorted({deb.arch for deb in debs})
        for arch in arches:
            (repo / "dists" / suite / COMPONENT / f"binary-{arch}").mkdir(parents=True, exist_ok=True)
            listed = sorted(deb.pool_path for deb in debs if deb.arch == arch)
            (work / f"{suite}_{arch}.list").write_text("".join(f"{path}\n" for path in listed), encoding="utf-8")
        trees.append(f'Tree "dists/{suite}" {{ Sections "{COMPONENT}"; Architectures "{" ".join(arches)}"; '
                     f'FileList "{work}/{suite}_$(ARCH).list"; }};\n')
    config = work / "apt-ftparchive.conf"
    config.write_text(f'Dir {{ ArchiveDir "{repo}"; CacheDir "{work}"; }};\n'
                      'Default { Packages::Compress ". gzip xz"; FileMode 0644; };\n' + "".join(trees),
                      encoding="utf-8")
    done = run(["apt-ftparchive", "--no-contents", "-qq", "generate", config], cwd=repo, env=tool_env())
    if done.returncode != 0:
        raise NotBuilt(f"apt-ftparchive generate failed: {last_line(done.stdout + done.stderr)}")


def write_release(repo: pathlib.Path, suite: str, debs: list, epoch: int) -> pathlib.Path:
    number = next(n for n, s in SUITES.items() if s == suite)
    fields = {"Origin": ORIGIN, "Label": ORIGIN, "Suite": suite, "Codename": suite, "Date": rfc1123(epoch),
              "Architectures": " ".join(sorted({deb.arch for deb in debs})), "Components": COMPONENT,
              "Description": f"Z47 Kurulum Merkezi for Debian {number} ({suite})"}
    options = [arg for name, value in fields.items() for arg in ("-o", f"APT::FTPArchive::Release::{name}={value}")]
    folder = repo / "dists" / suite
    done = run(["apt-ftparchive", *options, "release", "."], cwd=folder, env=tool_env())
    if done.returncode != 0:
        raise NotBuilt(f"apt-ftparchive release failed: {last_line(done.stderr)}")
    release = folder / "Release"
    release.write_text(done.stdout, encoding="utf-8")
    return release


def sources_entry(suite: str, debs: list, url: str) -> str:
    number = next(n for n, s in SUITES.items() if s == suite)
    return (f"# Z47 Kurulum Merkezi for Debian {number} ({suite}): /etc/apt/sources.list.d/z47.sources\n"
            "Types: deb\n"
            f"URIs: {url}\n"
            f"Suites: {suite}\n"
            f"Components: {COMPONENT}\n"
            f"Architectures: {' '.join(sorted({deb.arch for deb in debs}))}\n"
            f"Signed-By: {KEYRING_INSTALLED}\n")


def tool_env() -> dict:
    return dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="")


def fix_modes(repo: pathlib.Path):
    """Folders 0755, files 0644, whatever the umask."""
    for path in (repo, *repo.rglob("*")):
        path.chmod(0o755 if path.is_dir() else 0o644)


def build(paths: list, out: pathlib.Path) -> str:
    key = os.environ.get("Z47_APT_KEY")
    if not key:
        raise NotBuilt("Z47_APT_KEY is not set: nothing was signed, so no repository was built "
                       "(README: Updates through apt)")
    passphrase_file = os.environ.get("Z47_APT_PASSPHRASE_FILE") or None
    if passphrase_file and not os.access(passphrase_file, os.R_OK):
        raise NotBuilt(f"Z47_APT_PASSPHRASE_FILE names no file this user can read: {passphrase_file}")
    url = os.environ.get("Z47_APT_URL") or PLACEHOLDER_URL
    if re.search(r"\s", url) or "://" not in url:
        raise NotBuilt(f"Z47_APT_URL is no address apt can use: {url!r}")
    if not paths:
        raise NotBuilt("no package given")
    debs = [Deb(pathlib.Path(p)) for p in paths]
    epoch = repository_time(debs)

    BUILD.mkdir(exist_ok=True)
    out.parent.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="apt-repo-", dir=BUILD))
    repo = pathlib.Path(tempfile.mkdtemp(prefix=f".{out.name}-", dir=out.parent))
    gpg = None
    try:
        gpg = Gpg(work / "gnupg", passphrase_file)
        keys, key_made = gpg.import_key(pathlib.Path(key))

        suites, placed = {}, {}
        for deb in debs:
            if deb.pool_path in placed:
                if placed[deb.pool_path].read_bytes() != deb.path.read_bytes():
                    raise NotBuilt(f"{placed[deb.pool_path]} and {deb.path} are two different builds of "
                                   f"{deb.name} {deb.version} {deb.arch}")
                continue
            placed[deb.pool_path] = deb.path
            target = repo / deb.pool_path
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(deb.path, target)
            suites.setdefault(deb.suite, []).append(deb)

        write_indexes(repo, work, suites)
        for suite, suite_debs in sorted(suites.items()):
            release = write_release(repo, suite, suite_debs, epoch)
            gpg.sign(keys, max(epoch, key_made), release)
            (repo / f"z47-{suite}.sources").write_text(sources_entry(suite, suite_debs, url), encoding="utf-8")
        gpg.export_public(keys, repo / KEYRING)
        fix_modes(repo)

        shutil.rmtree(out, ignore_errors=True)
        repo.rename(out)
    finally:
        if gpg is not None:
            gpg.stop()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(repo, ignore_errors=True)
    built = ", ".join(f"{suite} ({' '.join(d.version for d in ds)})" for suite, ds in sorted(suites.items()))
    note = "" if url != PLACEHOLDER_URL else f"; the .sources name the placeholder {url}: set Z47_APT_URL"
    return f"{out}: {built}, signed by {' '.join(keys)}{note}"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", type=pathlib.Path, default=BUILD / "apt-repo", help="the repository's folder")
    parser.add_argument("debs", nargs="*", help="the packages")
    args = parser.parse_args(argv)
    out = args.out.absolute()
    try:
        print(build(args.debs, out))
    except (NotBuilt, OSError) as error:
        # Nothing a user could add stays behind: not the repository of an earlier run either.
        shutil.rmtree(out, ignore_errors=True)
        print(f"z47: apt repository not built: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
