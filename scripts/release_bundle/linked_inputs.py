"""The files the linker took into orvel.dll, read from its link map (ld -Map)."""

import re

_ARCHIVE_MEMBER = re.compile(r"^([^\s(]+)\([^)]*\)")
_LOAD = re.compile(r"^LOAD (\S+)$")


def read_linked_inputs(map_path):
    """Archives that gave at least one member, and object files loaded whole, as the map names them."""
    inputs = set()
    in_members = False
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("Archive member included"):
                in_members = True
                continue
            if in_members and line and not line[0].isspace():
                match = _ARCHIVE_MEMBER.match(line)
                if match:
                    inputs.add(match.group(1))
                    continue
                in_members = False
            load = _LOAD.match(line)
            if load and not load.group(1).endswith(".a"):
                inputs.add(load.group(1))
    return sorted(inputs)
