"""Writes the release archive from a stage folder that holds orvel.dll, orvel.dll.debug and the kit's
programs under tools/: adds the licence, the operator's guide, THIRD-PARTY-NOTICES, the SPDX bill of
materials, the kit's scenarios, README, scenario-key reference, report schema, wine-run and scripts, and
SHA256SUMS, and zips them under one folder. Every file of the archive that is code must be in the bill of
materials with its checksum, supplier and licences, or there is no archive."""

import argparse
import glob
import hashlib
import os
import sys

import json
import subprocess

from archive import write_archive
from code_files import unlisted_code
from components import UnknownInput, find_components, find_shipped_file, read_compiled_in_headers
from linked_inputs import read_linked_inputs
from notices import write_notices
from scenario_reference import scenario_reference
from spdx import DebianFile, Shipped, write_spdx

PROJECT_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The programs Orvel builds into the archive: (SPDX name, file in the archive, purpose, CMake target).
PROGRAMS = [("orvel", "orvel.dll", "LIBRARY", "orvel"),
            ("orvel-host", "tools/orvel-host.exe", "APPLICATION", "orvel_host"),
            ("orvel-sha256", "tools/orvel-sha256.exe", "APPLICATION", "orvel_sha256"),
            ("kelmRegist-double", "tools/doubles/kelm_regist/kelmRegist.dll", "LIBRARY", "kelm_regist_double"),
            ("kelmRegist-double-no_create", "tools/doubles/kelm_regist/no_create/kelmRegist.dll", "LIBRARY",
             "kelm_regist_double_no_create"),
            ("kelmRegist-double-no_send", "tools/doubles/kelm_regist/no_send/kelmRegist.dll", "LIBRARY",
             "kelm_regist_double_no_send"),
            ("NAXGetUserDll-double", "tools/doubles/nax_get_user/NAXGetUserDll.dll", "LIBRARY",
             "nax_get_user_double"),
            ("NAXGetUserDll-double-no_export", "tools/doubles/nax_get_user/no_export/NAXGetUserDll.dll", "LIBRARY",
             "nax_get_user_double_no_export"),
            ("kelmRegist-recording-proxy", "tools/doubles/regist_proxy/kelmRegist.dll", "LIBRARY", "regist_proxy")]
# The files the kit carries as Debian installs them: MinGW's shared GCC runtime, found through the compiler.
DEBIAN_FILES = ["tools/doubles/preload/libgcc_s_dw2-1.dll", "tools/doubles/preload/libwinpthread-1.dll"]
COMPILER = "i686-w64-mingw32-g++-posix"
# The kit's scripts, run as they are: the program under Wine, and the install and rollback of orvel.dll
# (for cmd.exe, with CR LF line ends).
KIT_SCRIPTS = [("tools/wine-run", "cmake/wine-run"), ("tools/install.cmd", "tools/kit/install.cmd"),
               ("tools/rollback.cmd", "tools/kit/rollback.cmd")]


def kit_script(name, data):
    """A cmd.exe script with CR LF line ends (cmd.exe misreads labels in a script without them), any other
    as it is."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n") if name.endswith(".cmd") else data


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
    def installed(file_name):
        """The installed file the compiler links `file_name` from, which must be the staged one byte for byte."""
        base = os.path.basename(file_name)
        path = subprocess.run([COMPILER, f"-print-file-name={base}"], capture_output=True, text=True,
                              check=True).stdout.strip()
        if not os.path.isabs(path) or read(path) != staged(file_name):
            sys.exit(f"release: {file_name} is not the {base} that {COMPILER} finds ({path})")
        return path

    try:
        notices_components = components_of(sorted(glob.glob(os.path.join(args.build, "maps", "*.map"))))
        shipped = [Shipped(name, file_name, purpose, hashlib.sha256(staged(file_name)).hexdigest(),
                           components_of([os.path.join(args.build, "maps", f"{target}.map")]))
                   for name, file_name, purpose, target in PROGRAMS]
        debian_files = [DebianFile(find_shipped_file(installed(name), name), hashlib.sha256(staged(name)).hexdigest())
                        for name in DEBIAN_FILES]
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
        ("THIRD-PARTY-NOTICES",
         write_notices(notices_components, [f.component for f in debian_files], args.version).encode()),
        ("orvel.spdx.json", write_spdx(shipped, debian_files, args.version, args.commit, epoch).encode()),
        ("tools/README.md", read(os.path.join(PROJECT_ROOT, "docs", "kit.md"))),
        ("tools/scenario-keys.md", scenario_reference(read(os.path.join(PROJECT_ROOT, "README.md")).decode())
         .encode()),
        ("tools/orvel-host.schema.json", read(os.path.join(PROJECT_ROOT, "docs", "orvel-host.schema.json"))),
        *[(name, kit_script(name, read(os.path.join(PROJECT_ROOT, source)))) for name, source in KIT_SCRIPTS],
        *[(name, staged(name)) for name in kit_binaries],
        *[(f"tools/examples/{os.path.basename(path)}", read(path)) for path in examples],
    ]
    problems = unlisted_code(dict(files), json.loads(dict(files)["orvel.spdx.json"]))
    if problems:
        sys.exit("release: the bill of materials does not account for the archive's code: " + "; ".join(problems))
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
    files.append(("SHA256SUMS", sums.encode()))

    folder = os.path.splitext(os.path.basename(args.out))[0]
    write_archive(args.out, [(f"{folder}/{name}", data) for name, data in files], epoch,
                  executable={f"{folder}/tools/wine-run"})


if __name__ == "__main__":
    main()
