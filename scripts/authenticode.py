#!/usr/bin/python3
"""Authenticode signatures of the package's own Windows programs (the launcher, the module, the
setup and its uninstaller), made with Debian's osslsigncode.

    authenticode.py sign FILE --name NAME --signatures DIR
    authenticode.py status

`sign` signs FILE in place and keeps its signature, detached, as DIR/NAME.sig (PEM): the
release publishes them.  What it signs with comes from the environment:

    Z47_SIGN_PKCS12          a PKCS#12 file holding the code-signing certificate, its chain and
                             key
    Z47_SIGN_PASSWORD_FILE   a file holding that file's password: never an argument or an
                             environment value, which other users of the machine can read
    Z47_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server that countersigns, when one is given
    Z47_SIGNATURES           instead of a certificate: the folder of a release's signatures.
                             Each is attached to this build's file of the same name, so that
                             whoever builds the same source gets the release's signed files
                             byte for byte (a signature covers everything but itself).

Without either, FILE stays unsigned and `sign` does nothing.  `status` prints one line saying
how the build signs.  The build calls `sign` for the launcher and the module before they are
zipped (make_windows_package.py), and makensis calls it for the uninstaller before it is packed
into the setup, and for the setup (windows_setup.nsi).
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys

PRODUCT = "Z47 Masaüstü Araçları Tam Paketi"


class SigningError(Exception):
    pass


def how() -> str:
    """"sign", "attach" or "none", from the environment."""
    if os.environ.get("Z47_SIGN_PKCS12"):
        return "sign"
    if os.environ.get("Z47_SIGNATURES"):
        return "attach"
    return "none"


def status() -> str:
    mode = how()
    if mode == "sign":
        return f"Windows programs: signed with {os.environ['Z47_SIGN_PKCS12']}"
    if mode == "attach":
        return f"Windows programs: the release's signatures in {os.environ['Z47_SIGNATURES']} attached"
    return "Windows programs: not signed (Z47_SIGN_PKCS12 is not set; README: signing a release)"


def osslsigncode(*args):
    done = subprocess.run(["osslsigncode", *map(str, args)], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise SigningError(f"osslsigncode {args[0]} failed: {(done.stdout + done.stderr).strip()[-800:]}")


def sign(file: pathlib.Path, name: str, signatures: pathlib.Path):
    mode = how()
    if mode == "none":
        return
    signatures.mkdir(parents=True, exist_ok=True)
    signature = signatures / f"{name}.sig"
    partial = file.with_name(f".{file.name}.signed")
    partial.unlink(missing_ok=True)
    try:
        if mode == "sign":
            password = os.environ.get("Z47_SIGN_PASSWORD_FILE")
            if not password:
                raise SigningError("Z47_SIGN_PASSWORD_FILE is not set: it names the file with the certificate's password")
            args = ["sign", "-pkcs12", os.environ["Z47_SIGN_PKCS12"], "-readpass", password, "-h", "sha256",
                    "-n", PRODUCT]
            if os.environ.get("Z47_SIGN_TIMESTAMP_URL"):
                args += ["-ts", os.environ["Z47_SIGN_TIMESTAMP_URL"]]
            osslsigncode(*args, "-in", file, "-out", partial)
            osslsigncode("extract-signature", "-pem", "-in", partial, "-out", signature)
        else:
            given = pathlib.Path(os.environ["Z47_SIGNATURES"]) / f"{name}.sig"
            if not given.is_file():
                raise SigningError(f"the release's signatures have no {given.name} ({given.parent})")
            # Attaching checks the signature against the system's authorities, which a test's own
            # authority is not: the bytes are the point here, and a verifier checks them after.
            done = subprocess.run(["osslsigncode", "attach-signature", "-sigin", str(given), "-in", str(file),
                                   "-out", str(partial)], stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if not partial.exists():
                raise SigningError(f"osslsigncode attach-signature failed: {(done.stdout + done.stderr).strip()[-800:]}")
            if given.resolve() != signature.resolve():
                shutil.copyfile(given, signature)
        partial.replace(file)
    finally:
        partial.unlink(missing_ok=True)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    signing = commands.add_parser("sign")
    signing.add_argument("file", type=pathlib.Path)
    signing.add_argument("--name", required=True, help="the file's name in the package, for its signature")
    signing.add_argument("--signatures", type=pathlib.Path, required=True, help="where the signatures go")
    commands.add_parser("status")
    args = parser.parse_args(argv)
    if args.command == "status":
        print(status())
        return 0
    try:
        sign(args.file, args.name, args.signatures)
    except (SigningError, OSError) as error:
        print(f"z47: {args.name} not signed: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
