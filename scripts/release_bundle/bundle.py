"""Writes the release archive from a stage folder that holds orvel.dll, orvel.dll.debug and the kit's
programs under tools/: adds the licence, the operator's guide, THIRD-PARTY-NOTICES, the SPDX bill of
materials, the kit's scenarios and README, and SHA256SUMS, and zips them under one folder."""

import argparse
import glob
import hashlib
import os
import sys

from archive import write_archive
from components import UnknownInput, find_components, read_compiled_in_headers
from linked_inputs import read_linked_inputs
from notices import write_notices
from spdx import Shipped, write_spdx

PROJECT_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The programs Orvel builds into the archive: (SPDX name, file in the archive, purpose, CMake target).
PROGRAMS = [("orvel", "orvel.dll", "LIBRARY", "orvel"),
            ("orvel-host", "tools/orvel-host.exe", "APPLICATION", "orvel_host")]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--stage", required=True, help="folder with orvel.dll, orvel.dll.debug and tools/")
    parser.add_argument("--build", required=True, help="the release build folder, with a link map of every "
                                                       "program in maps/")
    parser.add_argument("--version", required=True)
    parser.add_argument("--commit", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])

    def components_of(map_paths):
        inputs = sorted({path for map_path in map_paths for path in read_linked_inputs(map_path)})
        headers = sorted({path for map_path in map_paths for path in read_compiled_in_headers(map_path)})
        return find_components(inputs, [PROJECT_ROOT, args.build], headers)

    def read(path):
        with open(path, "rb") as file:
            return file.read()

    def staged(name):
        return read(os.path.join(args.stage, name))

    # Every binary of the archive (the doubles too) links the components the notices must name; the bill
    # of materials gives them for each program Orvel ships.
    try:
        notices_components = components_of(sorted(glob.glob(os.path.join(args.build, "maps", "*.map"))))
        shipped = [Shipped(name, file_name, purpose, hashlib.sha256(staged(file_name)).hexdigest(),
                           components_of([os.path.join(args.build, "maps", f"{target}.map")]))
                   for name, file_name, purpose, target in PROGRAMS]
    except UnknownInput as error:
        sys.exit(f"release: {error}")

    kit_binaries = sorted(os.path.relpath(path, args.stage).replace(os.sep, "/")
                          for path in glob.glob(os.path.join(args.stage, "tools", "**", "*.*"), recursive=True)
                          if os.path.isfile(path))
    examples = sorted(glob.glob(os.path.join(PROJECT_ROOT, "examples", "*.ini")))
    files = [
        ("orvel.dll", staged("orvel.dll")),
        ("orvel.dll.debug", staged("orvel.dll.debug")),
        ("LICENSE", read(os.path.join(PROJECT_ROOT, "LICENSE"))),
        # The operators who deploy the DLL read its settings, log lines, symptoms and procedures here.
        ("operations.md", read(os.path.join(PROJECT_ROOT, "docs", "operations.md"))),
        ("THIRD-PARTY-NOTICES", write_notices(notices_components, args.version).encode()),
        ("orvel.spdx.json", write_spdx(shipped, args.version, args.commit, epoch).encode()),
        ("tools/README.md", read(os.path.join(PROJECT_ROOT, "docs", "kit.md"))),
        *[(name, staged(name)) for name in kit_binaries],
        *[(f"tools/examples/{os.path.basename(path)}", read(path)) for path in examples],
    ]
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
    files.append(("SHA256SUMS", sums.encode()))

    folder = os.path.splitext(os.path.basename(args.out))[0]
    write_archive(args.out, [(f"{folder}/{name}", data) for name, data in files], epoch)


if __name__ == "__main__":
    main()
