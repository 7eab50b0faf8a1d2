#!/usr/bin/python3
"""Writes the Windows package manager's manifest of the setup program (schema 1.10.0), for a
release whose setup will be published in the folder at Z47_RELEASE_URL:

    write_winget_manifest.py --setup-folder build/dist/windows --version 2.0.0 \\
        --dest build/dist/windows/winget [--release-url https://example.org/z47/2.0.0/]

Four files, as the package manager's repository lays a package version out:

    <id>.yaml                  the version file (DefaultLocale tr-TR)
    <id>.installer.yaml        the setup: where it is, its SHA-256, its switches for the user's
                               and the machine's scope, its exit codes, its uninstall entry
    <id>.locale.tr-TR.yaml     the package's name, publisher, licence and summary, in Turkish
    <id>.locale.en-US.yaml     the same in English

Nothing in them is kept here a second time: the names, the uninstall entry's key and the
version are the setup's own (scripts/windows_setup.nsi and windows_setup_texts.nsh, with the
version the build passes makensis), the exit codes are read from the setup script's header and
must be the README's table, the summaries come from the AppStream entry
(cmake/debian/metainfo.xml.in), the licence from cmake/debian/copyright, and the release date
from SOURCE_DATE_EPOCH (scripts/source_date_epoch.py).  The SHA-256 is the setup's as it lies
in the setup folder, which is the signed one when the build signs: makensis signs it as it
writes it.

Without an address (no --release-url, no Z47_RELEASE_URL) no manifest is written, an earlier
one is removed, and one line on standard error says so; that is no failure.  Anything else that
is wrong (a code of the setup's that RESPONSES does not map, the README disagreeing with the
setup, a missing setup) fails, and no manifest is left.  The same inputs give the same bytes.
"""
import argparse
import datetime
import hashlib
import os
import pathlib
import re
import shutil
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree

from source_date_epoch import source_date_epoch

ROOT = pathlib.Path(__file__).resolve().parents[1]
SETUP_SCRIPT = ROOT / "scripts" / "windows_setup.nsi"
SETUP_TEXTS = ROOT / "scripts" / "windows_setup_texts.nsh"
README = ROOT / "README.md"
METAINFO = ROOT / "cmake" / "debian" / "metainfo.xml.in"
COPYRIGHT = ROOT / "cmake" / "debian" / "copyright"

MANIFEST_VERSION = "1.10.0"
DEFAULT_LOCALE = "tr-TR"
LOCALES = (DEFAULT_LOCALE, "en-US")
# The package manager knows the package by this identifier for good: the publisher, then the
# package's own name (its folder, its setup's file and its uninstall entry's key).  It is checked
# against those names at each run, so that a rename cannot quietly make a new package.
PACKAGE_IDENTIFIER = "Z47YazilimEkibi.Z47_Masaustu_Araclari_Tam_Paketi"

# What the package manager tells its user for each of the setup's exit codes (its
# ExpectedReturnCodes responses).  A code the setup documents and this table lacks stops the
# build: a new code needs its response chosen here.  2 and 4 have no response of their own in
# the package manager's list, and any named one would mislead (2 is an unusable folder, a file
# not written or an earlier version's uninstaller that failed; 4 needs administrator rights,
# which no organisation policy withholds): "custom" reports the setup's own failure with its
# code.
RESPONSES = {
    1: "cancelledByUser",     # the user cancelled
    2: "custom",              # an unusable folder, a file not written or removed
    3: "packageInUse",        # the centre or another program of the installation runs
    4: "custom",              # /AllUsers without administrator rights
    5: "downgrade",           # a newer version is installed
    6: "installInProgress",   # another setup or uninstaller of the package runs
    7: "invalidParameter",    # an unknown or misspelt switch
}

# How the package manager runs the setup (InstallerSwitches).  It puts the switches together in
# this order: the silent (or interactive) switch, the log, the manifest's Custom switches, its
# user's --custom ones, the upgrade switch, and the install location last: the setup reads /D=
# as the rest of its command line, so it must come last, and it does.  The folder goes
# unquoted, as the setup reads it.
SWITCHES = {"Silent": "/S", "SilentWithProgress": "/S", "InstallLocation": "/D=<INSTALLPATH>"}
# The machine's scope: the setup installs for all users with /AllUsers, and only when it runs
# with administrator rights (else it ends with 4); it does not ask for them itself.
MACHINE_SWITCH = "/AllUsers"

# The project's licence (cmake/debian/copyright's License field) as the locales word it.
LICENCES = {
    "all-rights-reserved": {"tr-TR": "Tescilli, tüm hakları saklıdır", "en-US": "Proprietary, all rights reserved"},
}


class ManifestError(Exception):
    pass


# ---- what the setup says of itself --------------------------------------------------------------

def nsis_defines(names, *texts: str, **given) -> dict:
    """The values of `names` as the `!define NAME "value"` lines of `texts` have them, with
    ${NAME} references filled in from each other and from `given` (the -D values makensis is
    passed)."""
    raw = dict(given)
    for text in texts:
        for name, value in re.findall(r'^!define\s+(\w+)\s+"((?:[^"$]|\$\$|\$\\"|\$\{\w+\})*)"\s*$', text, re.M):
            raw.setdefault(name, value)

    def value(name: str, seen=()) -> str:
        if name in seen:
            raise ManifestError(f"the define {name} refers to itself")
        if name not in raw:
            raise ManifestError(f"{SETUP_SCRIPT.name} and {SETUP_TEXTS.name} define no {name}")
        text = re.sub(r"\$\{(\w+)\}", lambda m: value(m.group(1), seen + (name,)), raw[name])
        return text.replace('$\\"', '"').replace("$$", "$")

    return {name: value(name) for name in names}


def setup_names(version: str) -> dict:
    """What the setup writes in its uninstall entry, and the name of its key."""
    script = SETUP_SCRIPT.read_text(encoding="utf-8")
    texts = SETUP_TEXTS.read_text(encoding="utf-8")
    found = nsis_defines(("NAME", "PRODUCT", "PUBLISHER", "COPYRIGHT", "UNINSTALL_KEY"), script, texts, VERSION=version)
    # The entry's values, as WriteEntry writes them.
    for value, define in (("DisplayName", "PRODUCT"), ("DisplayVersion", "VERSION"), ("Publisher", "PUBLISHER")):
        if not re.search(rf'^\s*WriteRegStr SHCTX "\$\{{UNINSTALL_KEY\}}" "{value}" "\$\{{{define}\}}"\s*$', script, re.M):
            raise ManifestError(f"{SETUP_SCRIPT.name} no longer writes {value} as ${{{define}}}: see what it writes")
    prefix = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    if not found["UNINSTALL_KEY"].startswith(prefix) or "\\" in found["UNINSTALL_KEY"][len(prefix):]:
        raise ManifestError(f"the setup's uninstall key is not one below {prefix}: {found['UNINSTALL_KEY']}")
    found["PRODUCT_CODE"] = found["UNINSTALL_KEY"][len(prefix):]
    found["VERSION"] = version
    return found


def exit_codes_of_setup(text: str) -> dict:
    """The codes the setup script's header documents: {code: text}, 0 included."""
    lines = text.splitlines()
    heading = "; Exit codes of the setup and of its uninstaller:"
    if heading not in lines:
        raise ManifestError(f"{SETUP_SCRIPT.name} has no line {heading!r}")
    codes, current = {}, None
    for line in lines[lines.index(heading) + 1:]:
        code = re.match(r"^;   (\d+)  (\S.*)$", line)
        more = re.match(r"^;      (\S.*)$", line)
        if code:
            current = int(code.group(1))
            if current in codes:
                raise ManifestError(f"{SETUP_SCRIPT.name} documents the exit code {current} twice")
            codes[current] = code.group(2)
        elif more and current is not None:
            codes[current] += " " + more.group(1)
        else:
            break
    if not codes:
        raise ManifestError(f"{SETUP_SCRIPT.name} lists no exit codes below {heading!r}")
    return codes


def exit_codes_of_readme(text: str) -> dict:
    """The README's table of the setup's exit codes: {code: text}."""
    lines = text.splitlines()
    heading = "| code | the setup or the uninstaller |"
    if heading not in lines:
        raise ManifestError(f"the README has no table headed {heading!r}")
    codes = {}
    for line in lines[lines.index(heading) + 2:]:
        row = re.match(r"^\| (\d+) \| (.*) \|$", line)
        if not row:
            break
        codes[int(row.group(1))] = row.group(2)
    return codes


def expected_return_codes() -> list:
    setup = exit_codes_of_setup(SETUP_SCRIPT.read_text(encoding="utf-8"))
    readme = exit_codes_of_readme(README.read_text(encoding="utf-8"))
    if sorted(setup) != sorted(readme):
        raise ManifestError(f"the setup's exit codes ({SETUP_SCRIPT.name}: {sorted(setup)}) are not the README's "
                            f"table's ({sorted(readme)})")
    if 0 not in setup:
        raise ManifestError(f"{SETUP_SCRIPT.name} does not document 0, success")
    unmapped = sorted(set(setup) - {0} - set(RESPONSES))
    if unmapped:
        raise ManifestError("the setup documents exit codes the manifest has no response for: "
                            + "; ".join(f"{code} ({setup[code]})" for code in unmapped)
                            + f": add each to RESPONSES in {pathlib.Path(__file__).name}")
    return [{"InstallerReturnCode": code, "ReturnResponse": RESPONSES[code]} for code in sorted(setup) if code != 0]


def summaries() -> dict:
    """The AppStream entry's summary in each locale: the untranslated one is English."""
    component = ElementTree.parse(METAINFO).getroot()
    found = {}
    for summary in component.findall("summary"):
        language = summary.get("{http://www.w3.org/XML/1998/namespace}lang", "en")
        found[{"tr": "tr-TR", "en": "en-US"}.get(language, language)] = " ".join(summary.text.split())
    missing = [locale for locale in LOCALES if locale not in found]
    if missing:
        raise ManifestError(f"{METAINFO.name} has no summary for {', '.join(missing)}")
    return found


def licence() -> dict:
    field = re.search(r"^License: (\S+)$", COPYRIGHT.read_text(encoding="utf-8"), re.M)
    if not field or field.group(1) not in LICENCES:
        raise ManifestError(f"{COPYRIGHT} names a licence the manifest does not know "
                            f"({field.group(1) if field else 'none'}): add it to LICENCES")
    return LICENCES[field.group(1)]


def identifier_part(text: str) -> str:
    """A name as a part of an identifier: Latin letters and digits only (Turkish letters folded)."""
    folded = unicodedata.normalize("NFKD", text.translate(str.maketrans("ıİ", "iI")))
    return "".join(c for c in folded if c.isascii() and c.isalnum() or c == "_")


def check_identifier(names: dict):
    derived = f"{identifier_part(names['PUBLISHER'])}.{names['PRODUCT_CODE']}"
    if derived != PACKAGE_IDENTIFIER:
        raise ManifestError(f"the package's names give the identifier {derived}, not {PACKAGE_IDENTIFIER}: the package "
                            "manager would take it for a new package; change PACKAGE_IDENTIFIER if that is meant")


# ---- the manifest ---------------------------------------------------------------------------------

def sha256_of(path: pathlib.Path) -> str:
    digest = hashlib.sha256()
    with path.open("rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


def release_url(folder_url: str, setup_name: str) -> str:
    if not re.match(r"^[Hh][Tt][Tt][Pp][Ss]?://[^/\s]+", folder_url) or re.search(r"[\s?#]", folder_url):
        raise ManifestError(f"Z47_RELEASE_URL is not the http(s) address of a folder: {folder_url!r}")
    return folder_url.rstrip("/") + "/" + setup_name


def manifests(names: dict, setup: pathlib.Path, url: str, epoch: int) -> dict:
    """The four manifests, {file name: data}, each in the key order it is written in."""
    head = {"PackageIdentifier": PACKAGE_IDENTIFIER, "PackageVersion": names["VERSION"]}
    tail = {"ManifestVersion": MANIFEST_VERSION}
    sha256 = sha256_of(setup)
    installers = []
    for scope, extra in (("user", {}), ("machine", {"Custom": MACHINE_SWITCH})):
        installer = {
            "Architecture": "x64",
            "Scope": scope,
            "InstallerUrl": url,
            "InstallerSha256": sha256,
            "InstallerSwitches": {**SWITCHES, **extra},
        }
        if scope == "machine":
            installer["ElevationRequirement"] = "elevationRequired"
        installers.append(installer)
    installer = {
        **head,
        "InstallerLocale": DEFAULT_LOCALE,
        "InstallerType": "nullsoft",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        "ExpectedReturnCodes": expected_return_codes(),
        "UpgradeBehavior": "install",
        "ProductCode": names["PRODUCT_CODE"],
        "ReleaseDate": datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).date().isoformat(),
        "AppsAndFeaturesEntries": [{
            "DisplayName": names["PRODUCT"],
            "Publisher": names["PUBLISHER"],
            "DisplayVersion": names["VERSION"],
            "ProductCode": names["PRODUCT_CODE"],
            "InstallerType": "nullsoft",
        }],
        "Installers": installers,
        "ManifestType": "installer",
        **tail,
    }
    summary, licences = summaries(), licence()
    files = {
        f"{PACKAGE_IDENTIFIER}.yaml": {**head, "DefaultLocale": DEFAULT_LOCALE, "ManifestType": "version", **tail},
        f"{PACKAGE_IDENTIFIER}.installer.yaml": installer,
    }
    for locale in LOCALES:
        files[f"{PACKAGE_IDENTIFIER}.locale.{locale}.yaml"] = {
            **head,
            "PackageLocale": locale,
            "Publisher": names["PUBLISHER"],
            "PackageName": names["PRODUCT"],
            "License": licences[locale],
            "Copyright": names["COPYRIGHT"],
            "ShortDescription": summary[locale],
            "ManifestType": "defaultLocale" if locale == DEFAULT_LOCALE else "locale",
            **tail,
        }
    return files


def schema_address(manifest_type: str) -> str:
    return f"https://aka.ms/winget-manifest.{manifest_type.lower()}.{MANIFEST_VERSION}.schema.json"


def yaml_text(data: dict) -> str:
    """The file's text: the schema line editors read, then the YAML, in the data's own key order;
    read back, it must give the data."""
    try:
        import yaml
    except ImportError:
        raise ManifestError("PyYAML is missing: scripts/install-deps.sh test installs python3-yaml") from None
    body = yaml.safe_dump(data, sort_keys=False, allow_unicode=True, default_flow_style=False, width=4096, indent=2)
    text = f"# yaml-language-server: $schema={schema_address(data['ManifestType'])}\n\n{body}"
    if yaml.safe_load(text) != data:
        raise ManifestError(f"the {data['ManifestType']} manifest does not read back as written")
    return text


def write(dest: pathlib.Path, files: dict):
    """Puts the files in `dest` whole, in place of whatever was there."""
    partial = dest.with_name(f".{dest.name}.partial")
    shutil.rmtree(partial, ignore_errors=True)
    partial.mkdir(parents=True)
    try:
        for name, data in files.items():
            (partial / name).write_bytes(yaml_text(data).encode("utf-8"))
        shutil.rmtree(dest, ignore_errors=True)
        partial.rename(dest)
    finally:
        shutil.rmtree(partial, ignore_errors=True)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--setup-folder", type=pathlib.Path, required=True, help="where the setup program lies")
    parser.add_argument("--version", required=True, help="the version the setup was made with: 2.0.0")
    parser.add_argument("--dest", type=pathlib.Path, required=True, help="the manifest's folder")
    parser.add_argument("--release-url", default=os.environ.get("Z47_RELEASE_URL", ""),
                        help="the folder the setup will be published in (default: Z47_RELEASE_URL)")
    args = parser.parse_args(argv)
    if not args.release_url:
        shutil.rmtree(args.dest, ignore_errors=True)
        print("z47: no Windows package manager manifest: Z47_RELEASE_URL is not set (the address of the folder the "
              "setup will be published in)", file=sys.stderr)
        return 0
    try:
        names = setup_names(args.version)
        check_identifier(names)
        setup = args.setup_folder / f"{names['NAME']}-{args.version}-setup.exe"
        if not setup.is_file():
            raise ManifestError(f"the setup program is missing: {setup}")
        files = manifests(names, setup, release_url(args.release_url, setup.name), source_date_epoch(ROOT))
        write(args.dest, files)
    except (ManifestError, OSError, ValueError) as error:
        shutil.rmtree(args.dest, ignore_errors=True)
        print(f"z47: Windows package manager manifest not written: {error}", file=sys.stderr)
        return 1
    print(f"Package manager: {args.dest} ({PACKAGE_IDENTIFIER} {args.version}, {files[f'{PACKAGE_IDENTIFIER}.installer.yaml']['Installers'][0]['InstallerUrl']})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
