"""The archive-level checks of tests/release/run; each exits non-zero with a message when it fails.

  checks.py unpack ZIP DIR
  checks.py entries ZIP FOLDER COMMIT_EPOCH
  checks.py contents RELEASE_DIR
  checks.py host-run ORVEL_HOST_JSON PLUGIN_PATH
  checks.py versioninfo DLL VERSION
  checks.py unknown-inputs WORK_DIR
"""

import hashlib
import json
import os
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release_bundle"))
from components import UnknownInput, find_components  # noqa: E402
from linked_inputs import read_linked_inputs  # noqa: E402

ENTRIES = ["orvel.dll", "orvel.dll.debug", "operations.md", "THIRD-PARTY-NOTICES", "orvel.spdx.json", "SHA256SUMS"]

# Component name in the notices and the bill of materials -> the Debian package whose version it carries.
COMPONENTS = {
    "RapidJSON": "rapidjson-dev",
    "MinGW-w64 runtime": "mingw-w64-i686-dev",
    "winpthreads": "mingw-w64-i686-dev",
    "libgcc": "gcc-mingw-w64-i686-posix",
    "libstdc++": "g++-mingw-w64-i686-posix",
}


def expect(condition, message):
    if not condition:
        sys.exit(message)


def unpack(archive, folder):
    with zipfile.ZipFile(archive) as zip_file:
        zip_file.extractall(folder)


def entries(archive, folder, commit_epoch):
    with zipfile.ZipFile(archive) as zip_file:
        infos = zip_file.infolist()
    names = [info.filename for info in infos]
    expect(names == [f"{folder}/{name}" for name in ENTRIES], f"entries: {names}")
    # Zip times have two-second steps.
    expected = time.gmtime(int(commit_epoch) // 2 * 2)[:6]
    for info in infos:
        expect(info.date_time == expected, f"{info.filename}: dated {info.date_time}, the commit {expected}")
        expect(info.external_attr >> 16 == 0o100644, f"{info.filename}: mode {oct(info.external_attr >> 16)}")


def installed_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True, check=True).stdout


def contents(release):
    with open(os.path.join(release, "THIRD-PARTY-NOTICES"), encoding="utf-8") as file:
        notices = file.read()
    with open(os.path.join(release, "orvel.spdx.json"), encoding="utf-8") as file:
        document = json.load(file)
    with open(os.path.join(release, "orvel.dll"), "rb") as file:
        dll_sha256 = hashlib.sha256(file.read()).hexdigest()

    for text in ("GCC RUNTIME LIBRARY EXCEPTION", "GNU GENERAL PUBLIC LICENSE\n                       Version 3",
                 "Copyright (C) 2011-2014 Milo Yip", "winpthreads"):
        expect(text in notices, f"THIRD-PARTY-NOTICES lacks {text!r}")

    expect(document["spdxVersion"] == "SPDX-2.3", "not an SPDX 2.3 document")
    for key in ("dataLicense", "SPDXID", "name", "documentNamespace", "creationInfo", "packages"):
        expect(key in document, f"the SPDX document has no {key}")
    packages = {package["name"]: package for package in document["packages"]}
    ids = {package["SPDXID"] for package in document["packages"]} | {"SPDXRef-DOCUMENT"}
    orvel = packages["orvel"]
    expect(orvel["checksums"] == [{"algorithm": "SHA256", "checksumValue": dll_sha256}],
           "the bill of materials gives another checksum for orvel.dll")
    linked = {r["relatedSpdxElement"] for r in document["relationships"]
              if r["spdxElementId"] == orvel["SPDXID"] and r["relationshipType"] == "STATIC_LINK"}
    for relationship in document["relationships"]:
        expect({relationship["spdxElementId"], relationship["relatedSpdxElement"]} <= ids,
               f"a relationship names an unknown element: {relationship}")

    for name, package_name in COMPONENTS.items():
        expect(name in packages, f"the bill of materials lacks {name}")
        package = packages[name]
        expect(package["SPDXID"] in linked, f"orvel is not marked as statically linking {name}")
        version = installed_version(package_name)
        expect(package["versionInfo"] == version, f"{name}: {package['versionInfo']}, installed {version}")
        expect(f"  {name} {version} (" in notices, f"THIRD-PARTY-NOTICES does not list {name} {version}")
    expect(set(packages) == set(COMPONENTS) | {"orvel"}, f"unexpected packages: {sorted(packages)}")

    guide = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "operations.md")
    with open(guide, "rb") as shipped_from, open(os.path.join(release, "operations.md"), "rb") as shipped:
        expect(shipped.read() == shipped_from.read(), "operations.md is not the operator's guide of the commit")


def host_run(report_path, plugin):
    with open(report_path, encoding="utf-8") as file:
        report = json.load(file)
    expect(report["plugin"].lower() == plugin.lower(), f"orvel-host loaded {report['plugin']}")
    first = report["runs"][0]
    texts = [entry.get("text", "") for entry in first["log"]]
    expect(first["end"] == "notified", f"the first run ended {first['end']!r}")
    expect(any(text.endswith("重新注册成功") for text in texts), "no successful registration in the log")
    expect(len(first["notifications"]) == 1, f"notifications: {first['notifications']}")
    files = {entry.get("file") for entry in first["log"]}
    expect(".\\domainfun.cpp" in files, f"log line sources: {sorted(f for f in files if f)}")


def versioninfo(dll_path, version):
    """The DLL's VERSIONINFO names the version, and flags a pre-release exactly when the version has a
    suffix."""
    with open(dll_path, "rb") as file:
        dll = file.read()
    for key in ("FileVersion", "ProductVersion"):
        text = f"{key}\0".encode("utf-16-le")
        at = dll.find(text)
        expect(at >= 0, f"no {key} in the version resource")
        value = dll[at + len(text):].lstrip(b"\0").split(b"\0\0")[0] + b"\0"
        value = value[:len(value) // 2 * 2].decode("utf-16-le").rstrip("\0")
        expect(value == version, f"{key} is {value!r}, the release {version!r}")
    fixed = dll.find(struct.pack("<I", 0xFEEF04BD))
    expect(fixed >= 0, "no fixed file information in the version resource")
    flags = struct.unpack_from("<I", dll, fixed + 28)[0]
    prerelease = bool(flags & 0x2)
    expect(prerelease == ("-" in version), f"file flags {flags:#x} for version {version}")


def unknown_inputs(work):
    """A link input that no component covers stops the release: one that another Debian package owns,
    and one that no package owns; the project's own inputs (build folder, source folder) beside them
    are not in question."""
    foreign = os.path.join(work, "libforeign.a")
    open(foreign, "wb").close()
    own = os.path.join(work, "own")
    for path, reason in (("/usr/bin/cmake", "(package cmake)"), (foreign, "(no Debian package owns it)")):
        link_map = os.path.join(work, "orvel.map")
        with open(link_map, "w", encoding="utf-8") as file:
            file.write("Archive member included to satisfy reference by file (symbol)\n\n"
                       f"{path}(member.o)\n                              liborvel_core.a(x.obj) (symbol)\n"
                       "liborvel_core.a(x.obj)\n                              (CreateFunPlugin)\n\n"
                       f"Linker script and memory map\n\nLOAD {own}/plugin/orvel.def\nLOAD plugin/dll_main.cpp.obj\n")
        inputs = read_linked_inputs(link_map)
        expect(path in inputs, f"the map's inputs: {inputs}")
        try:
            find_components(inputs, [own])
        except UnknownInput as error:
            expect(reason in str(error), f"the release stopped, but for another reason: {error}")
        else:
            sys.exit(f"{path} did not stop the release")


COMMANDS = {"unpack": unpack, "entries": entries, "contents": contents, "host-run": host_run,
            "versioninfo": versioninfo, "unknown-inputs": unknown_inputs}

if __name__ == "__main__":
    expect(len(sys.argv) >= 2 and sys.argv[1] in COMMANDS, __doc__)
    COMMANDS[sys.argv[1]](*sys.argv[2:])
