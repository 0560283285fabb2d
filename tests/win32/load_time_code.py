"""No code of the plug-in's own runs when orvel.dll loads or unloads, short of its start-up code.

  load_time_code.py --objdump OBJDUMP --nm NM --dll DLL OBJECT_OR_ARCHIVE...

Fails when one of the plug-in's objects (the layers' archives, DllMain's and the other objects linked into
the DLL) has a section that the loader or the runtime runs under the loader lock: static constructors or
destructors (.ctors, .dtors), C runtime initialisers and TLS callbacks (.CRT$X...), or thread-local data
(.tls). The DLL's own constructors and TLS callbacks are listed for the record: they are the toolchain's
(docs/architecture.md, "What runs under the loader lock").
"""

import argparse
import re
import subprocess
import sys

import pefile

LOADER_SECTIONS = re.compile(r"^\s*\d+\s+(\.ctors\S*|\.dtors\S*|\.CRT\$X\S*|\.tls\S*)\s")


def loader_sections(objdump, path):
    """(member, section) for every such section of an object or of each member of an archive."""
    listing = subprocess.run([objdump, "-h", path], capture_output=True, text=True, check=True).stdout
    found = []
    member = path
    for line in listing.splitlines():
        header = re.match(r"^(\S+):\s+file format", line)
        if header:
            member = header.group(1)
            continue
        section = LOADER_SECTIONS.match(line)
        if section:
            found.append((member, section.group(1)))
    return found


def toolchain_entries(nm, dll):
    """The DLL's constructors and TLS callbacks by symbol name (the DLL must carry its symbols)."""
    symbols = {}
    by_name = {}
    for line in subprocess.run([nm, dll], capture_output=True, text=True, check=True).stdout.splitlines():
        match = re.match(r"([0-9a-f]{8}) [A-Za-z] (\S+)$", line)
        if match:
            address, name = int(match.group(1), 16), match.group(2)
            by_name[name] = address
            if address not in symbols or symbols[address].startswith("."):
                symbols[address] = name
    pe = pefile.PE(dll)
    base = pe.OPTIONAL_HEADER.ImageBase

    def word(address):
        return pe.get_dword_at_rva(address - base)

    constructors = []
    start, end = by_name.get("___CTOR_LIST__", 0), by_name.get("___DTOR_LIST__", 0)
    for address in range(start, end, 4):
        if word(address) not in (0, 0xFFFFFFFF):
            constructors.append(symbols.get(word(address), hex(word(address))).replace(".text.startup.", ""))
    callbacks = []
    address = pe.DIRECTORY_ENTRY_TLS.struct.AddressOfCallBacks if hasattr(pe, "DIRECTORY_ENTRY_TLS") else 0
    while address and word(address) != 0:
        callbacks.append(symbols.get(word(address), hex(word(address))))
        address += 4
    return constructors, callbacks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    constructors, callbacks = toolchain_entries(args.nm, args.dll)
    print(f"{args.dll}: {len(constructors)} constructors: {', '.join(constructors)}")
    print(f"{args.dll}: {len(callbacks)} TLS callbacks: {', '.join(callbacks)}")
    found = [entry for path in args.objects for entry in loader_sections(args.objdump, path)]
    for member, section in found:
        print(f"load_time_code: {member} has {section}: its code would run under the loader lock", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
