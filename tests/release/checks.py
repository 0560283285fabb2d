"""The archive-level checks of tests/release/run; each exits non-zero with a message when it fails.

  checks.py unpack ZIP DIR
  checks.py entries ZIP FOLDER COMMIT_EPOCH
  checks.py contents RELEASE_DIR
  checks.py host-run ORVEL_HOST_JSON PLUGIN_PATH
  checks.py versioninfo DLL_OR_EXE VERSION FILE_VERSION
  checks.py ordered OLDER_DLL NEWER_DLL
  checks.py guide-references RELEASE_DIR
  checks.py unknown-inputs WORK_DIR
  checks.py code-listed RELEASE_DIR

Runs under Debian's python3 (python3-jsonschema, python3-license-expression, python3-semver, python3-pefile).
spdx-2.3.schema.json beside this file is the SPDX 2.3 JSON schema as the SPDX project publishes it.
"""

import glob
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import time
import zipfile

import jsonschema
import pefile
import semver
from license_expression import get_spdx_licensing

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release_bundle"))
from code_files import is_code, unlisted_code  # noqa: E402
from components import UnknownInput, find_components  # noqa: E402
from linked_inputs import read_linked_inputs  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT_ROOT = os.path.join(HERE, "..", "..")
EXAMPLES = sorted(os.path.basename(path) for path in glob.glob(os.path.join(PROJECT_ROOT, "examples", "*.ini")))
# The kit: orvel-host and the doubles where it looks for them (doubles\ beside it), the recording proxy
# of an integrator's own registration library, the DLLs scenarios preload (Debian's MinGW GCC runtime),
# and the scenarios.
KIT = ["tools/doubles/kelm_regist/kelmRegist.dll", "tools/doubles/kelm_regist/no_create/kelmRegist.dll",
       "tools/doubles/kelm_regist/no_send/kelmRegist.dll", "tools/doubles/nax_get_user/NAXGetUserDll.dll",
       "tools/doubles/nax_get_user/no_export/NAXGetUserDll.dll", "tools/doubles/preload/libgcc_s_dw2-1.dll",
       "tools/doubles/preload/libwinpthread-1.dll", "tools/doubles/regist_proxy/kelmRegist.dll",
       "tools/orvel-host.exe", "tools/orvel-sha256.exe"]
# The kit's documents and scripts: its README, the scenario-key reference, the JSON report's schema, and
# the scripts it runs as they are.
KIT_DOCUMENTS = ["tools/README.md", "tools/scenario-keys.md", "tools/orvel-host.schema.json", "tools/wine-run",
                 "tools/install.cmd", "tools/rollback.cmd"]
ENTRIES = ["orvel.dll", "orvel.dll.debug", "LICENSE", "operations.md", "THIRD-PARTY-NOTICES", "orvel.spdx.json",
           *KIT_DOCUMENTS, *KIT, *[f"tools/examples/{name}" for name in EXAMPLES], "SHA256SUMS"]
# Entries that unzip makes runnable.
EXECUTABLE = {"tools/wine-run"}
# Files of the archive that are copies of the commit's: archive name -> path in the source tree.
COPIES = {"LICENSE": "LICENSE", "operations.md": "docs/operations.md", "tools/README.md": "docs/kit.md",
          "tools/orvel-host.schema.json": "docs/orvel-host.schema.json", "tools/wine-run": "cmake/wine-run",
          "tools/install.cmd": "tools/kit/install.cmd", "tools/rollback.cmd": "tools/kit/rollback.cmd",
          **{f"tools/examples/{name}": f"examples/{name}" for name in EXAMPLES}}
# The programs Orvel builds into the archive: SPDX name -> file in the archive.
PROGRAMS = {"orvel": "orvel.dll", "orvel-host": "tools/orvel-host.exe", "orvel-sha256": "tools/orvel-sha256.exe",
            "kelmRegist-double": "tools/doubles/kelm_regist/kelmRegist.dll",
            "kelmRegist-double-no_create": "tools/doubles/kelm_regist/no_create/kelmRegist.dll",
            "kelmRegist-double-no_send": "tools/doubles/kelm_regist/no_send/kelmRegist.dll",
            "NAXGetUserDll-double": "tools/doubles/nax_get_user/NAXGetUserDll.dll",
            "NAXGetUserDll-double-no_export": "tools/doubles/nax_get_user/no_export/NAXGetUserDll.dll",
            "kelmRegist-recording-proxy": "tools/doubles/regist_proxy/kelmRegist.dll"}
# The files the kit carries as Debian installs them: SPDX name -> (file in the archive, Debian package,
# the licence its copyright file gives, or one term of it).
DEBIAN_FILES = {
    "libgcc_s_dw2-1.dll": ("tools/doubles/preload/libgcc_s_dw2-1.dll", "gcc-mingw-w64-i686-posix-runtime",
                           "GPL-3.0-or-later WITH GCC-exception-3.1"),
    "libwinpthread-1.dll": ("tools/doubles/preload/libwinpthread-1.dll", "mingw-w64-i686-dev", "MIT"),
}
ORVEL_COPYRIGHT = "Copyright The Orvel authors"

# Component name in the notices and the bill of materials -> the Debian package whose version it carries.
COMPONENTS = {
    "RapidJSON": "rapidjson-dev",
    "MinGW-w64 runtime": "mingw-w64-i686-dev",
    "libgcc": "gcc-mingw-w64-i686-posix",
    "libstdc++": "g++-mingw-w64-i686-posix",
}
# Components that only orvel-host (the kit) compiles in: orvel.dll has the runtime's thread primitives of
# its own in place of winpthreads.
HOST_COMPONENTS = {"nlohmann-json": "nlohmann-json3-dev", "CLI11": "libcli11-dev", "winpthreads": "mingw-w64-i686-dev"}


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
        mode = 0o100755 if info.filename.split("/", 1)[1] in EXECUTABLE else 0o100644
        expect(info.external_attr >> 16 == mode, f"{info.filename}: mode {oct(info.external_attr >> 16)}")


def installed_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True, check=True).stdout


def _sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def _copyright_file(package):
    """The Debian copyright file a component's notice comes from."""
    return f"/usr/share/doc/{package}/copyright"


def _names_a_licence(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    return re.search(r"^License: *\S", text, re.MULTILINE) is not None or "GCC Runtime Library Exception" in text


def check_licenses(document):
    """Every licence in the bill of materials is a valid SPDX expression over the SPDX licence list and the
    document's own LicenseRef- entries, each of those with its text."""
    licensing = get_spdx_licensing()
    extracted = {info["licenseId"]: info for info in document.get("hasExtractedLicensingInfos", [])}
    for identifier, info in extracted.items():
        expect(re.fullmatch(r"LicenseRef-[A-Za-z0-9.-]+", identifier), f"not a LicenseRef- identifier: {identifier!r}")
        expect(info["extractedText"].strip(), f"{identifier} has no text")
    used = set()
    for package in document["packages"]:
        for key in ("licenseDeclared", "licenseConcluded"):
            expression = package[key]
            if expression in ("NOASSERTION", "NONE"):
                continue
            info = licensing.validate(expression)
            unknown = set(info.invalid_symbols)
            expect(all(error.startswith("Unknown license key") for error in info.errors) and unknown <= set(extracted),
                   f"{package['name']}: {key} {expression!r}: {info.errors}")
            used |= {symbol for symbol in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", expression)}
    expect(used == set(extracted), f"LicenseRef- entries used {sorted(used)}, defined {sorted(extracted)}")


def contents(release):
    with open(os.path.join(release, "THIRD-PARTY-NOTICES"), encoding="utf-8") as file:
        notices = file.read()
    with open(os.path.join(release, "orvel.spdx.json"), encoding="utf-8") as file:
        document = json.load(file)

    for text in ("GCC RUNTIME LIBRARY EXCEPTION", "GNU GENERAL PUBLIC LICENSE\n                       Version 3",
                 "Copyright (C) 2011-2014 Milo Yip", "winpthreads"):
        expect(text in notices, f"THIRD-PARTY-NOTICES lacks {text!r}")
    for name, source in COPIES.items():
        with open(os.path.join(PROJECT_ROOT, source), "rb") as original, open(os.path.join(release, name), "rb") as copy:
            expected = original.read()
            if name.endswith(".cmd"):  # with CR LF line ends, and only those
                expected = expected.replace(b"\n", b"\r\n")
            expect(copy.read() == expected, f"{name} is not the commit's {source}")
    # The kit's scenario-key reference is the README's, every row of its table included.
    with open(os.path.join(PROJECT_ROOT, "README.md"), encoding="utf-8") as file:
        rows = [line for line in file.read().splitlines() if line.startswith(("| section | keys |", "| `["))]
    with open(os.path.join(release, "tools", "scenario-keys.md"), encoding="utf-8") as file:
        reference = file.read()
    expect(len(rows) > 5 and all(f"\n{row}\n" in reference for row in rows),
           "tools/scenario-keys.md lacks rows of the README's scenario table")
    with open(os.path.join(release, "LICENSE"), encoding="utf-8") as file:
        expect("Apache License\n                           Version 2.0, January 2004" in file.read(),
               "LICENSE is not the Apache License 2.0")

    with open(os.path.join(HERE, "spdx-2.3.schema.json"), encoding="utf-8") as file:
        schema = json.load(file)
    errors = [f"{'/'.join(map(str, error.path))}: {error.message}"
              for error in jsonschema.Draft201909Validator(schema).iter_errors(document)]
    expect(not errors, "the bill of materials does not follow the SPDX 2.3 schema: " + "; ".join(errors))
    expect(document["spdxVersion"] == "SPDX-2.3", "not an SPDX 2.3 document")
    check_licenses(document)
    packages = {package["name"]: package for package in document["packages"]}
    ids = {package["SPDXID"] for package in document["packages"]} | {"SPDXRef-DOCUMENT"}
    for relationship in document["relationships"]:
        expect({relationship["spdxElementId"], relationship["relatedSpdxElement"]} <= ids,
               f"a relationship names an unknown element: {relationship}")
    linked = {}
    for relationship in document["relationships"]:
        if relationship["relationshipType"] == "STATIC_LINK":
            linked.setdefault(relationship["spdxElementId"], set()).add(relationship["relatedSpdxElement"])

    # Orvel's own programs: the file's checksum, Apache-2.0, and what they link.
    for name, file_name in PROGRAMS.items():
        expect(name in packages, f"the bill of materials lacks {name}")
        package = packages[name]
        expect(package["packageFileName"] == file_name, f"{name}: packageFileName {package['packageFileName']}")
        expect(package["checksums"] == [{"algorithm": "SHA256", "checksumValue": _sha256(os.path.join(release, file_name))}],
               f"the bill of materials gives another checksum for {file_name}")
        expect(package["licenseDeclared"] == package["licenseConcluded"] == "Apache-2.0", f"{name}: not Apache-2.0")
        expect(package["copyrightText"] == ORVEL_COPYRIGHT, f"{name}: copyright {package['copyrightText']!r}")
    orvel_links = linked.get(packages["orvel"]["SPDXID"], set())

    host_links = linked.get(packages["orvel-host"]["SPDXID"], set())

    for name, package_name in {**COMPONENTS, **HOST_COMPONENTS}.items():
        expect(name in packages, f"the bill of materials lacks {name}")
        package = packages[name]
        if name in HOST_COMPONENTS:
            expect(package["SPDXID"] in host_links and package["SPDXID"] not in orvel_links,
                   f"{name} is not marked as linked by orvel-host alone")
        else:
            expect(package["SPDXID"] in orvel_links, f"orvel is not marked as statically linking {name}")
        version = installed_version(package_name)
        expect(package["versionInfo"] == version, f"{name}: {package['versionInfo']}, installed {version}")
        expect(f"  {name} {version} (" in notices, f"THIRD-PARTY-NOTICES does not list {name} {version}")
        if _names_a_licence(_copyright_file(package_name)):
            for key in ("licenseDeclared", "licenseConcluded"):
                expect(package[key] != "NOASSERTION", f"{name}: {key} is NOASSERTION, but its copyright file names one")
    # The files that come as Debian installs them: the package's version and licence, named in the notices.
    for name, (file_name, package_name, licence) in DEBIAN_FILES.items():
        expect(name in packages, f"the bill of materials lacks {name}")
        package = packages[name]
        version = installed_version(package_name)
        expect(package["packageFileName"] == file_name, f"{name}: packageFileName {package['packageFileName']}")
        expect(package["supplier"] == "Organization: Debian", f"{name}: supplier {package['supplier']}")
        expect(package["versionInfo"] == version, f"{name}: {package['versionInfo']}, installed {version}")
        expect(f"pkg:deb/debian/{package_name}@" in json.dumps(package["externalRefs"]), f"{name}: {package['externalRefs']}")
        expect(licence in package["licenseDeclared"].split(" AND "), f"{name}: {package['licenseDeclared']}")
        expect(f"  {file_name}: " in notices and f" {version} ({package_name})" in notices,
               f"THIRD-PARTY-NOTICES does not list {file_name} from {package_name} {version}")
        expect(package["SPDXID"] in document["documentDescribes"], f"the document does not describe {name}")
        with open(_copyright_file(package_name), encoding="utf-8") as file:
            expect(file.read().rstrip("\n") in notices, f"THIRD-PARTY-NOTICES lacks the copyright file of {package_name}")
    expect(set(packages) == set(COMPONENTS) | set(HOST_COMPONENTS) | set(PROGRAMS) | set(DEBIAN_FILES),
           f"unexpected packages: {sorted(packages)}")
    # What the Debian copyright files say of the runtime.
    for name in ("libgcc", "libstdc++"):
        expect(packages[name]["licenseDeclared"] == "GPL-3.0-or-later WITH GCC-exception-3.1",
               f"{name}: {packages[name]['licenseDeclared']}")
    expect("ZPL-2.1" in packages["MinGW-w64 runtime"]["licenseDeclared"].split(" AND "), "the MinGW-w64 runtime is not ZPL-2.1")
    expect("MIT" in packages["winpthreads"]["licenseDeclared"].split(" AND "), "winpthreads is not MIT")
    for name in ("RapidJSON", "nlohmann-json"):
        expect("MIT" in packages[name]["licenseDeclared"].split(" AND "), f"{name} is not MIT")
    expect("BSD-3-Clause" in packages["CLI11"]["licenseDeclared"].split(" AND "), "CLI11 is not BSD-3-Clause")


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


def _version_resource(dll_path):
    """(FileVersion text, ProductVersion text, LegalCopyright, four-part file version, product version,
    file flags) of a DLL's VERSIONINFO."""
    with open(dll_path, "rb") as file:
        dll = file.read()
    # The resource starts with its key; the program's own data may hold the same key names before it.
    resource = dll.find("VS_VERSION_INFO\0".encode("utf-16-le"))
    expect(resource >= 0, f"no version resource in {dll_path}")
    texts = []
    for key in ("FileVersion", "ProductVersion", "LegalCopyright"):
        text = f"{key}\0".encode("utf-16-le")
        at = dll.find(text, resource)
        expect(at >= 0, f"no {key} in the version resource of {dll_path}")
        value = dll[at + len(text):].lstrip(b"\0").split(b"\0\0")[0] + b"\0"
        texts.append(value[:len(value) // 2 * 2].decode("utf-16-le").rstrip("\0"))
    fixed = dll.find(struct.pack("<I", 0xFEEF04BD), resource)
    expect(fixed >= 0, f"no fixed file information in the version resource of {dll_path}")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", dll, fixed + 8)
    flags = struct.unpack_from("<I", dll, fixed + 28)[0]
    four = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    return (*texts, four(file_ms, file_ls), four(product_ms, product_ls), flags)


def versioninfo(dll_path, version, file_version):
    """The program's VERSIONINFO names the version and the four-part file version, carries the copyright, and
    flags a pre-release exactly when the version has a suffix."""
    file_text, product_text, copyright_text, fixed, product, flags = _version_resource(dll_path)
    expect(file_text == product_text == version, f"FileVersion {file_text!r}, ProductVersion {product_text!r}, "
                                                 f"the release {version!r}")
    expected = tuple(int(part) for part in file_version.split("."))
    expect(fixed == product == expected, f"FILEVERSION {fixed}, PRODUCTVERSION {product}, expected {expected}")
    expect(copyright_text == ORVEL_COPYRIGHT, f"LegalCopyright {copyright_text!r}")
    prerelease = bool(flags & 0x2)
    expect(prerelease == ("-" in version), f"file flags {flags:#x} for version {version}")
    # What Windows' version functions read: the resource as pefile parses it.
    pe = pefile.PE(dll_path)
    strings = {key.decode(): value.decode() for info in getattr(pe, "FileInfo", []) for entry in info
               if hasattr(entry, "StringTable") for table in entry.StringTable for key, value in table.entries.items()}
    expect(strings.get("FileVersion") == strings.get("ProductVersion") == version,
           f"pefile reads FileVersion {strings.get('FileVersion')!r}, ProductVersion {strings.get('ProductVersion')!r}")
    fixed_info = pe.VS_FIXEDFILEINFO[0]
    read = (fixed_info.FileVersionMS >> 16, fixed_info.FileVersionMS & 0xFFFF, fixed_info.FileVersionLS >> 16,
            fixed_info.FileVersionLS & 0xFFFF)
    expect(read == expected, f"pefile reads FILEVERSION {read}, expected {expected}")


def ordered(older_dll, newer_dll):
    """The DLL built from the later commit has the higher four-part version and the higher version text."""
    old_text, _, _, old_fixed, _, _ = _version_resource(older_dll)
    new_text, _, _, new_fixed, _, _ = _version_resource(newer_dll)
    expect(old_fixed < new_fixed, f"FILEVERSION {new_fixed} of the later build is not above {old_fixed}")
    expect(semver.compare(old_text, new_text) < 0, f"version {new_text} of the later build does not sort after {old_text}")


# A file, script or folder of the project named in the guide: `examples/slow-server.ini`, `scripts/run-example`.
_PROJECT_PATH = re.compile(r"^[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.*-]*)+$")
_LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
_SOURCE_TREE = "source tree"


def _guide_blocks(text):
    """The guide in blocks: a paragraph, a list item or a table row each, a code block together with the
    paragraph that introduces it. Each block is (its prose, the words of its code)."""
    blocks = []
    prose, code = [], []
    fenced = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif fenced:
            code.extend(line.split())
        elif not line.strip() or line.startswith(("- ", "|", "#")) or re.match(r"^[0-9]+\. ", line):
            if prose or code:
                blocks.append(["\n".join(prose), code])
            prose, code = ([line] if line.strip() else []), []
        else:
            prose.append(line)
    if prose or code:
        blocks.append(["\n".join(prose), code])
    merged = []
    for block in blocks:
        if not block[0] and merged:  # a code block alone: it belongs to the paragraph before it
            merged[-1][1].extend(block[1])
        else:
            merged.append(block)
    return merged


def _in_archive(path, names):
    """Whether the archive's files `names` hold the file or folder `path` ("*" matching within a name)."""
    folders = {"/".join(name.split("/")[:depth]) for name in names for depth in range(1, name.count("/") + 1)}
    pattern = re.compile(re.escape(path.rstrip("/")).replace(r"\*", "[^/]*") + "$")
    return any(pattern.match(name) for name in [*names, *folders])


def unresolved_references(guide, names):
    """What the guide names that the archive (its files `names`, relative to the release folder) does not
    hold and that is not marked as part of the source tree. The kit's folder tools/ carries the scenarios
    as the source tree does, so `examples/x.ini` is found as tools/examples/x.ini."""
    def present(path):
        return any(_in_archive(candidate, names) for candidate in (path, "tools/" + path))

    unresolved = []
    for prose, code in _guide_blocks(guide):
        if _SOURCE_TREE in prose:
            continue
        named = set(_LINK.findall(prose))
        named |= {span for span in re.findall(r"`([^`\n]+)`", prose) if _PROJECT_PATH.match(span)}
        named |= {word for word in code if _PROJECT_PATH.match(word)}
        for target in sorted(named):
            if not target.startswith(("http://", "https://", "#")) and not present(target.split("#")[0]):
                unresolved.append(target)
        if re.search(r"\bthe README\b", prose):
            unresolved.append("the README (name the kit's tools/README.md or mark the source tree's)")
    return unresolved


# A file or folder of the kit as its README names it from the kit's folder: `doubles\`, `..\operations.md`.
_KIT_PATH = re.compile(r"^(?:\.\.\\)?[A-Za-z0-9_.*-]+(?:\\[A-Za-z0-9_.*-]*)*$")


def unresolved_kit_references(readme, names):
    """The files and folders the kit's README names (Windows paths from its folder, the folder itself, or
    bare file names found anywhere in the archive) that the archive does not hold."""
    unresolved = []
    for span in re.findall(r"`([^`\n]+)`", readme):
        if "\\" not in span and not span.endswith((".exe", ".dll", ".md", ".ini")) or not _KIT_PATH.match(span):
            continue
        path = os.path.normpath(os.path.join("tools", span.replace("\\", "/").rstrip("/"))).replace(os.sep, "/")
        if "\\" not in span:  # a bare file name: somewhere in the archive (the doubles carry the agent's names)
            found = any(name.split("/")[-1] == span for name in names)
        else:
            found = span.rstrip("\\") == "tools" or _in_archive(path, names)
        if not found:
            unresolved.append(span)
    return unresolved


def guide_references(release):
    names = sorted(os.path.relpath(os.path.join(folder, name), release).replace(os.sep, "/")
                   for folder, _, files in os.walk(release) for name in files)
    with open(os.path.join(release, "operations.md"), encoding="utf-8") as file:
        unresolved = unresolved_references(file.read(), names)
    expect(not unresolved, "the guide names what the archive does not hold, without saying it is in the source "
                           "tree: " + ", ".join(unresolved))
    with open(os.path.join(release, "tools", "README.md"), encoding="utf-8") as file:
        unresolved = unresolved_kit_references(file.read(), names)
    expect(not unresolved, "the kit's README names what the archive does not hold: " + ", ".join(unresolved))
    found = unresolved_kit_references("Run `orvel-host.exe` on `examples\\gone.ini` and `..\\NOTES.md`.", names)
    expect(found == ["examples\\gone.ini", "..\\NOTES.md"], f"the kit README's check finds {found}")
    # The check itself: a name that is missing, and one of the source tree said without the mark, are found.
    for guide, expected in (("Run `scripts/fuzz` now.\n", ["scripts/fuzz"]),
                            ("See [the plots](fleet/load.svg).\n\n- in `examples/nothing-here.ini`\n",
                             ["fleet/load.svg", "examples/nothing-here.ini"]),
                            ("```sh\nscripts/bench\n```\n", ["scripts/bench"]),
                            ("In the source tree: `scripts/fuzz`.\n\n`examples/slow-server.ini`\n", [])):
        found = unresolved_references(guide, names)
        expect(found == expected, f"the reference check finds {found} in {guide!r}, expected {expected}")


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


def _release_files(release):
    files = {}
    for folder, _, names in os.walk(release):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, release).replace(os.sep, "/")] = file.read()
    return files


def code_listed(release):
    """Every file of the archive that is code is in the bill of materials with its checksum, supplier and
    licences; the check finds each way an altered archive can break that."""
    files = _release_files(release)
    document = json.loads(files["orvel.spdx.json"])
    code = sorted(name for name, data in files.items() if is_code(data))
    expect(code == sorted([*PROGRAMS.values(), *(f for f, _, _ in DEBIAN_FILES.values())]), f"code in the archive: {code}")
    expect(not is_code(files["orvel.dll.debug"]), "orvel.dll.debug (debug information only) counts as code")
    problems = unlisted_code(files, document)
    expect(not problems, "; ".join(problems))

    def without_package(name):
        changed = json.loads(files["orvel.spdx.json"])
        changed["packages"] = [p for p in changed["packages"] if p["name"] != name]
        return changed

    def with_package_field(name, key, value):
        changed = json.loads(files["orvel.spdx.json"])
        for package in changed["packages"]:
            if package["name"] == name:
                package[key] = value
        return changed

    double = files["tools/doubles/kelm_regist/kelmRegist.dll"]
    alterations = [
        ("a PE file the document does not name", {"tools/doubles/extra/extra.dll": double}, document,
         "tools/doubles/extra/extra.dll is code, and 0 packages"),
        ("a program changed after the document was written", {"tools/orvel-host.exe": files["tools/orvel-host.exe"] + b"\0"},
         document, "tools/orvel-host.exe: the bill of materials gives another checksum"),
        ("a runtime DLL left out of the document", {}, without_package("libwinpthread-1.dll"),
         "tools/doubles/preload/libwinpthread-1.dll is code, and 0 packages"),
        ("a double without a supplier", {}, with_package_field("NAXGetUserDll-double", "supplier", "NOASSERTION"),
         "tools/doubles/nax_get_user/NAXGetUserDll.dll: no supplier"),
        ("a program without a licence", {}, with_package_field("orvel", "licenseConcluded", "NOASSERTION"),
         "orvel.dll: licenseConcluded is 'NOASSERTION'"),
    ]
    for what, changed_files, changed_document, expected in alterations:
        found = unlisted_code({**files, **changed_files}, changed_document)
        expect(any(problem.startswith(expected) for problem in found), f"{what}: the check finds {found}")
    # A text file by a DLL's name is not code, and needs no entry.
    expect(not unlisted_code({**files, "tools/notes.dll": b"MZ, but text"}, document), "a text file counted as code")


COMMANDS = {"unpack": unpack, "entries": entries, "contents": contents, "host-run": host_run,
            "versioninfo": versioninfo, "ordered": ordered, "guide-references": guide_references,
            "unknown-inputs": unknown_inputs, "code-listed": code_listed}

if __name__ == "__main__":
    expect(len(sys.argv) >= 2 and sys.argv[1] in COMMANDS, __doc__)
    COMMANDS[sys.argv[1]](*sys.argv[2:])
