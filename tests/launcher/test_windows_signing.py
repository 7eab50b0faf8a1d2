"""Signing a release: the package and its setup made as the build makes them, with a throwaway
code-signing certificate of a private authority, are signed by it where Windows looks (the
launcher, the module, the setup, and the uninstaller a silent install writes); a tampered file
fails; and without the certificate the same bytes come back, by stripping the signatures or by
attaching the release's published ones to a build of one's own."""
import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

from launcher_env import (BUILD, LAUNCHER_NAME, MODULE_PYD, ROOT, built, windows_parts_missing, wine_for_tests)
from vocabulary import FOLDERS


def setup_missing():
    if windows_parts_missing() is not None:
        return windows_parts_missing()
    for tool in ("makensis", "osslsigncode", "openssl"):
        if shutil.which(tool) is None:
            return f"{tool} missing: make test installs it"
    return None


pytestmark = [pytest.mark.skipif(setup_missing() is not None, reason=str(setup_missing())), pytest.mark.slow]

VERSION = "2.0.0"
SETUP_NAME = f"{LAUNCHER_NAME}-{VERSION}-setup.exe"
ZIP_NAME = f"{LAUNCHER_NAME}-{VERSION}-win64.zip"
SIGNER = "Z47 Yazılım Ekibi (deneme)"
CERTIFICATE_EXTENSIONS = """
[req]
distinguished_name = dn
[dn]
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def run(args, **kwargs) -> subprocess.CompletedProcess:
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)
    assert done.returncode == 0, f"{args[0]} failed:\n{done.stdout[-2000:]}{done.stderr[-2000:]}"
    return done


@pytest.fixture(scope="module")
def certificate(tmp_path_factory) -> dict:
    """A private authority and a code-signing certificate it issued, as a PKCS#12 file whose
    password is in a file of its own."""
    folder = tmp_path_factory.mktemp("certificate")
    config = folder / "openssl.cnf"
    config.write_text(CERTIFICATE_EXTENSIONS, encoding="utf-8")
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "ca.key", "-out",
         folder / "ca.crt", "-days", "7", "-subj", "/CN=Z47 Deneme Sertifika Makamı", "-utf8", "-config", config,
         "-extensions", "authority"])
    run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "signer.key", "-out",
         folder / "signer.csr", "-subj", f"/CN={SIGNER}/O=Z47", "-utf8", "-config", config])
    run(["openssl", "x509", "-req", "-in", folder / "signer.csr", "-CA", folder / "ca.crt", "-CAkey",
         folder / "ca.key", "-CAcreateserial", "-out", folder / "signer.crt", "-days", "7", "-extfile", config,
         "-extensions", "signer"])
    password = folder / "parola"
    password.write_text("gizli bir parola\n", encoding="utf-8")
    password.chmod(0o600)
    run(["openssl", "pkcs12", "-export", "-out", folder / "signer.p12", "-inkey", folder / "signer.key", "-in",
         folder / "signer.crt", "-certfile", folder / "ca.crt", "-passout", f"file:{password}"])
    serial = run(["openssl", "x509", "-serial", "-noout", "-in", folder / "signer.crt"]).stdout.strip()
    return {"pkcs12": folder / "signer.p12", "password": password, "authority": folder / "ca.crt",
            "serial": serial.split("=", 1)[1]}


def make_release(dest: pathlib.Path, **signing) -> pathlib.Path:
    """The package, its zip and its setup made from this build's Windows programs into `dest`,
    as the build makes them, with the signing environment given."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("Z47_SIGN")}
    env.update({key: str(value) for key, value in signing.items()})
    env["Z47_WINDOWS_SDK"] = (BUILD / "windows-parts.txt").read_text(encoding="utf-8").splitlines()[1]
    run([sys.executable, ROOT / "scripts" / "make_windows_package.py", "--build", BUILD, "--dest", dest,
         "--version", VERSION, "--tools", *FOLDERS], env=env, timeout=600)
    run([sys.executable, ROOT / "scripts" / "make_windows_setup.py", "--package", dest / LAUNCHER_NAME,
         "--version", VERSION, "--icon", built(BUILD / "windows" / "launcher" / "icon" / "z47_centre.ico"),
         "--work", dest / "work", "--dest", dest], env=env, timeout=600)
    return dest


@pytest.fixture(scope="module")
def signed(certificate, tmp_path_factory) -> pathlib.Path:
    return make_release(tmp_path_factory.mktemp("signed"), Z47_SIGN_PKCS12=certificate["pkcs12"],
                        Z47_SIGN_PASSWORD_FILE=certificate["password"])


def verify(path: pathlib.Path, certificate) -> subprocess.CompletedProcess:
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(certificate["authority"]), "-in", str(path)],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)


def signed_by_us(path: pathlib.Path, certificate) -> bool:
    """Whether the file's signature verifies, made by the certificate (its serial number)."""
    done = verify(path, certificate)
    return done.returncode == 0 and f"Serial : {certificate['serial']}" in done.stdout


def test_the_programs_of_a_signed_release_are_signed_by_its_certificate(signed, certificate, tmp_path):
    for path in (signed / LAUNCHER_NAME / f"{LAUNCHER_NAME}.exe", signed / LAUNCHER_NAME / MODULE_PYD,
                 signed / SETUP_NAME):
        assert signed_by_us(path, certificate), verify(path, certificate).stdout
    # The zip carries the signed files.
    with zipfile.ZipFile(signed / ZIP_NAME) as archive:
        assert archive.read(f"{LAUNCHER_NAME}/{MODULE_PYD}") == (signed / LAUNCHER_NAME / MODULE_PYD).read_bytes()
    # A file changed after signing fails.
    tampered = tmp_path / f"{LAUNCHER_NAME}.exe"
    data = bytearray((signed / LAUNCHER_NAME / f"{LAUNCHER_NAME}.exe").read_bytes())
    data[0x2000] ^= 0xFF
    tampered.write_bytes(bytes(data))
    assert verify(tampered, certificate).returncode != 0
    # The signatures the release publishes, and the checksums beside it.
    assert sorted(p.name for p in (signed / "signatures").iterdir()) == sorted(
        f"{name}.sig" for name in (f"{LAUNCHER_NAME}.exe", MODULE_PYD, "uninstall.exe", SETUP_NAME))
    run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=signed)


def test_a_silent_install_of_the_signed_setup_writes_signed_programs(signed, certificate):
    with wine_for_tests("wine-signing-", user="Ayşe") as (wine, base):
        assert wine.run(signed / SETUP_NAME, "/S", cwd=base, timeout=300).returncode == 0
        installed = next((pathlib.Path(wine.env["WINEPREFIX"]) / "drive_c" / "users").glob(
            f"*/AppData/Local/Programs/{LAUNCHER_NAME}"))
        assert signed_by_us(installed / "uninstall.exe", certificate), verify(installed / "uninstall.exe",
                                                                               certificate).stdout
        for name in (f"{LAUNCHER_NAME}.exe", MODULE_PYD):
            assert (installed / name).read_bytes() == (signed / LAUNCHER_NAME / name).read_bytes(), name


def test_without_the_certificate_a_release_is_the_same_bytes(signed, certificate, tmp_path):
    # Stripped of its signature, a signed program is this build's unsigned one.
    unsigned = BUILD / "dist" / "windows" / LAUNCHER_NAME
    for name in (f"{LAUNCHER_NAME}.exe", MODULE_PYD):
        run(["osslsigncode", "remove-signature", "-in", signed / LAUNCHER_NAME / name, "-out", tmp_path / name])
        assert (tmp_path / name).read_bytes() == (unsigned / name).read_bytes(), name
    # A build given the release's signatures makes the release itself, setup and all: its
    # uninstaller's signature is attached before it is packed.
    replayed = make_release(tmp_path / "replayed", Z47_SIGNATURES=signed / "signatures")
    for name in (SETUP_NAME, ZIP_NAME, "SHA256SUMS"):
        assert (replayed / name).read_bytes() == (signed / name).read_bytes(), name
