"""The release's PE check against the shipped DLL and copies of it that each lack one mitigation.

  pe_checks.py RELEASED_DLL WORK_DIR

Exits non-zero with a message when the check fails the shipped DLL, or passes a copy it should fail.
"""

import os
import shutil
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release_bundle"))
from pe_check import header_problems  # noqa: E402


def without_flag(name):
    bit = pefile.DLL_CHARACTERISTICS[f"IMAGE_DLLCHARACTERISTICS_{name}"]

    def change(pe):
        pe.OPTIONAL_HEADER.DllCharacteristics &= ~bit

    return change, f"{name} is not set"


def writable_code(pe):
    for section in pe.sections:
        if section.Name.rstrip(b"\0") == b".text":
            section.Characteristics |= pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]


def renamed_export(pe):
    pe.set_bytes_at_offset(pe.DIRECTORY_ENTRY_EXPORT.symbols[0].name_offset, b"X")


def thread_control_import(pe):
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        for function in entry.imports:
            if function.name and len(function.name) >= len("SuspendThread"):
                padding = b"\0" * (len(function.name) - len("SuspendThread"))
                pe.set_bytes_at_offset(function.name_offset, b"SuspendThread" + padding)
                return


CHANGES = [
    without_flag("DYNAMIC_BASE"),
    without_flag("NX_COMPAT"),
    without_flag("NO_SEH"),
    (writable_code, "section .text is writable and executable"),
    (renamed_export, "exports [(2, 'XreateFunPlugin')]"),
    (thread_control_import, "imports SuspendThread from"),
]


def main():
    released, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    problems = header_problems(released)
    if problems:
        sys.exit(f"the shipped DLL fails the PE check: {problems}")
    for number, (change, expected) in enumerate(CHANGES):
        copy = os.path.join(work, f"changed-{number}.dll")
        shutil.copyfile(released, copy)
        pe = pefile.PE(copy)
        change(pe)
        pe.write(copy)
        pe.close()
        found = header_problems(copy)
        if not any(problem.startswith(expected) for problem in found):
            sys.exit(f"a copy changed to give {expected!r} passes the PE check with {found}")
    print(f"the shipped DLL passes; {len(CHANGES)} changed copies fail")


if __name__ == "__main__":
    main()
