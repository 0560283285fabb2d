"""Writes the release archive from a stage folder that holds orvel.dll and orvel.dll.debug: adds the
operator's guide, THIRD-PARTY-NOTICES, the SPDX bill of materials and SHA256SUMS, and zips them under one
folder."""

import argparse
import hashlib
import os
import sys

from archive import write_archive
from components import UnknownInput, find_components, read_compiled_in_headers
from linked_inputs import read_linked_inputs
from notices import write_notices
from spdx import write_spdx

PROJECT_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--stage", required=True, help="folder with orvel.dll and orvel.dll.debug")
    parser.add_argument("--map", required=True, help="the linker's map of orvel.dll")
    parser.add_argument("--version", required=True)
    parser.add_argument("--commit", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])

    build = os.path.dirname(os.path.abspath(args.map))
    try:
        components = find_components(read_linked_inputs(args.map), [PROJECT_ROOT, build],
                                     read_compiled_in_headers(os.path.join(build, "compiled-in-headers.txt")))
    except UnknownInput as error:
        sys.exit(f"release: {error}")

    def read(name):
        with open(os.path.join(args.stage, name), "rb") as file:
            return file.read()

    dll = read("orvel.dll")
    # The operators who deploy the DLL read its settings, log lines and symptoms here.
    with open(os.path.join(PROJECT_ROOT, "docs", "operations.md"), "rb") as file:
        guide = file.read()
    files = [
        ("orvel.dll", dll),
        ("orvel.dll.debug", read("orvel.dll.debug")),
        ("operations.md", guide),
        ("THIRD-PARTY-NOTICES", write_notices(components, args.version).encode()),
        ("orvel.spdx.json",
         write_spdx(components, args.version, args.commit, hashlib.sha256(dll).hexdigest(), epoch).encode()),
    ]
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
    files.append(("SHA256SUMS", sums.encode()))

    folder = os.path.splitext(os.path.basename(args.out))[0]
    write_archive(args.out, [(f"{folder}/{name}", data) for name, data in files], epoch)


if __name__ == "__main__":
    main()
