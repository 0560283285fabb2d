"""Which files of the archive are code, and which of them the bill of materials does not account for.

Code is a PE image with code in it: a section that is executable or holds code and has bytes in the file.
orvel.dll.debug is a PE image too, but its sections keep only the debug information (the code sections
have no bytes), so it is not code. Read with Debian's python3-pefile.
"""

import hashlib

import pefile

_CODE = (pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"] |
         pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_CODE"])


def is_code(data):
    if data[:2] != b"MZ":
        return False
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError:
        return False
    return any(section.SizeOfRawData > 0 and section.Characteristics & _CODE for section in pe.sections)


def unlisted_code(files, document):
    """What the SPDX document (parsed JSON) lacks for the code among `files` ({name in the archive's
    folder: bytes}): each must be the packageFileName of one package with its SHA-256, a supplier and
    declared and concluded licences. Returns the problems, one sentence each."""
    packages = {}
    for package in document.get("packages", []):
        if "packageFileName" in package:
            packages.setdefault(package["packageFileName"], []).append(package)
    problems = []
    for name, data in sorted(files.items()):
        if not is_code(data):
            continue
        listed = packages.get(name, [])
        if len(listed) != 1:
            problems.append(f"{name} is code, and {len(listed)} packages of the bill of materials name it")
            continue
        package = listed[0]
        sha256 = hashlib.sha256(data).hexdigest()
        if package.get("checksums") != [{"algorithm": "SHA256", "checksumValue": sha256}]:
            problems.append(f"{name}: the bill of materials gives another checksum than the file's {sha256}")
        if not package.get("supplier", "").startswith(("Organization: ", "Person: ")):
            problems.append(f"{name}: no supplier in the bill of materials")
        for key in ("licenseDeclared", "licenseConcluded"):
            if package.get(key) in (None, "", "NOASSERTION", "NONE"):
                problems.append(f"{name}: {key} is {package.get(key)!r} in the bill of materials")
    return problems
