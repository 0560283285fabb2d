"""Writes the release's Windows test bundle, orvel-<version>-win32-tests.zip: the win32 lane's test
programs with everything they load or read, the release's own orvel.dll, orvel-host.exe and doubles in
place of the test build's copies, the runner orvel-wintest.exe and its list of tests, orvel-wintest.json,
which says how CTest runs each test in the win32 lane (program, arguments, environment, working folder,
time limit, code page, locks). The list comes from CTest's own description of the test build, so a test
added to the lane is in the next bundle without anyone listing it; a test that needs the build machine
(a CMake, Python or shell script, Wine's own server) is named in the list's "left_out" with the reason.

Unpacked into an empty folder the bundle needs nothing but Windows: every path in the list is relative
to the folder ("{root}" in the list, which the runner fills in)."""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

from archive import write_archive

PROJECT_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUNNER = "orvel-wintest.exe"
MANIFEST = "orvel-wintest.json"
ROOT = "{root}"

# The code page a locale of the lane gives the Windows programs Wine runs in it.
LOCALE_CODE_PAGES = {"zh_CN.UTF-8": 936, "C.UTF-8": 1252}
# Variables only Wine reads: the bundle runs without them.
WINE_ONLY_VARIABLES = {"ORVEL_WINEPREFIX"}
# The fixture that keeps one wineserver running for the lane: on Windows there is nothing to start.
WINE_FIXTURE = "wine"
# A test's label "windows_code_page=N": the ANSI code page it needs on Windows, where its locale cannot
# set one (orvel-host on Windows runs its scenarios in the system's code page).
CODE_PAGE_LABEL = re.compile(r"windows_code_page=(\d+)$")
# CTest's limit for a test that sets none.
DEFAULT_TIMEOUT_S = 1500


class BundleError(Exception):
    pass


def wine_form(path):
    return "Z:" + path.replace("/", "\\")


class Paths:
    """Maps the paths a test of the build names (Unix, or as Wine shows them) to the bundle: the build
    folder's files keep their place below the bundle's folder, the source tree's too."""

    def __init__(self, build, source):
        self.build = os.path.realpath(build)
        self.source = os.path.realpath(source)
        # The build folder first: it may lie inside the source tree.
        self.prefixes = [(self.build, "build"), (self.source, "source")]
        self.from_source = set()

    def _relative(self, path):
        path = os.path.normpath(path)
        for prefix, kind in self.prefixes:
            if path == prefix or path.startswith(prefix + os.sep):
                return kind, os.path.relpath(path, prefix)
        return None, None

    def bundled(self, unix_path):
        """"{root}\\a\\b" for a path of the build or the source tree, None for any other."""
        kind, relative = self._relative(unix_path)
        if kind is None:
            return None
        if kind == "source":
            self.from_source.add(relative)
        return ROOT if relative == "." else ROOT + "\\" + relative.replace("/", "\\")

    def text(self, value):
        """A value with every path of the build or the source tree in it (Unix or Wine form) rewritten."""
        def replace_wine(match):
            mapped = self.bundled(match.group(0)[2:].replace("\\", "/"))
            return mapped if mapped is not None else match.group(0)

        prefixes = "|".join(re.escape(wine_form(prefix)) for prefix, _ in self.prefixes)
        value = re.sub(rf"(?:{prefixes})(?:\\[^;\s\"]*)?", replace_wine, value)
        if value.startswith("/"):
            mapped = self.bundled(value)
            if mapped is not None:
                return mapped
        return value


def properties(test):
    return {item["name"]: item["value"] for item in test.get("properties", [])}


def read_ctest(build):
    output = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True, capture_output=True).stdout
    return json.loads(output)["tests"]


def why_not_windows(command, wine_run, paths):
    """None when the command runs a Windows program of the build under Wine, else why the bundle cannot
    carry it."""
    program = os.path.basename(command[0])
    if os.path.realpath(command[0]) == wine_run:
        if len(command) > 1 and command[1] in ("--start", "--stop"):
            return "starts or stops the wineserver the lane's tests share; Windows has none"
        if len(command) > 1 and command[1].lower().endswith(".exe") and paths._relative(command[1])[0] == "build":
            return None
        return f"runs {' '.join(command[1:2])} under Wine, which is not a program of the build"
    if program.startswith("python"):
        script = next((os.path.basename(arg) for arg in command[1:] if arg.endswith(".py")), "a script")
        return f"a Python script on the build machine ({script})"
    if program == "cmake" or program == "cmake.exe":
        script = next((os.path.basename(arg) for arg in command[1:] if arg.endswith(".cmake")), "a script")
        return f"a CMake script on the build machine ({script}) that reads the build's files with its tools"
    with open(command[0], "rb") as file:
        if file.read(2) == b"#!":
            return f"a shell script on the build machine ({program})"
    return f"runs {program}, which is not a Windows program of the build"


def code_page_of(name, environment, labels):
    for label in labels:
        match = CODE_PAGE_LABEL.match(label)
        if match:
            return int(match.group(1))
    locales = {environment[key] for key in ("LC_ALL", "LANG") if key in environment}
    if not locales:
        return 0
    if len(locales) > 1:
        raise BundleError(f"{name}: LANG and LC_ALL differ ({', '.join(sorted(locales))})")
    locale = locales.pop()
    if locale not in LOCALE_CODE_PAGES:
        raise BundleError(f"{name}: no code page known for the locale {locale} (test_bundle.py's LOCALE_CODE_PAGES)")
    return LOCALE_CODE_PAGES[locale]


def describe(tests, build, source):
    """The manifest's tests and left-out tests, and the paths of the source tree they name."""
    paths = Paths(build, source)
    wine_run = os.path.realpath(os.path.join(source, "cmake", "wine-run"))
    reasons = {}
    for test in tests:
        reason = why_not_windows(test["command"], wine_run, paths) if test.get("command") else "has no command"
        if reason:
            reasons[test["name"]] = reason
    setups = {}
    for test in tests:
        for fixture in properties(test).get("FIXTURES_SETUP", []):
            setups.setdefault(fixture, []).append(test["name"])

    bundled, left_out = [], []
    for test in tests:
        name = test["name"]
        props = properties(test)
        if name in reasons:
            left_out.append({"name": name, "reason": reasons[name]})
            continue
        # A fixture's setup that the bundle cannot carry takes its tests with it.
        missing = [fixture for fixture in props.get("FIXTURES_REQUIRED", []) if fixture != WINE_FIXTURE]
        if missing:
            fixture = missing[0]
            setup = ", ".join(setups.get(fixture, ["nothing"]))
            left_out.append({"name": name, "reason": f"needs the fixture {fixture}, which {setup} makes on the "
                                                      f"build machine"})
            continue
        environment = {}
        for entry in props.get("ENVIRONMENT", []):
            key, _, value = entry.partition("=")
            if key not in WINE_ONLY_VARIABLES:
                environment[key] = paths.text(value)
        command = test["command"]
        working = props.get("WORKING_DIRECTORY", build)
        entry = {
            "name": name,
            "program": paths.bundled(command[1]),
            "arguments": [paths.text(argument) for argument in command[2:]],
            "environment": environment,
            "working_directory": paths.bundled(working) or ROOT,
            "timeout_s": float(props.get("TIMEOUT", DEFAULT_TIMEOUT_S)),
            "code_page": code_page_of(name, environment, props.get("LABELS", [])),
            "locks": sorted(props.get("RESOURCE_LOCK", [])),
        }
        if entry["code_page"] == 0:
            del entry["code_page"]
        bundled.append(entry)
    return bundled, left_out, paths.from_source


def is_pe(path):
    with open(path, "rb") as file:
        return file.read(2) == b"MZ"


def build_programs(build):
    """Every Windows program and DLL of the build (relative paths)."""
    programs = []
    for folder, subfolders, files in os.walk(build):
        relative = os.path.relpath(folder, build)
        subfolders[:] = sorted(name for name in subfolders if name not in ("wineprefix", "CMakeFiles"))
        for name in sorted(files):
            if name.lower().endswith((".exe", ".dll")) and is_pe(os.path.join(folder, name)):
                programs.append(os.path.normpath(os.path.join(relative, name)))
    return programs


def layout_folders(build, bundled):
    """The folders below each test program's own (an agent layout's "vesk"), as the build made them."""
    folders = set()
    for entry in bundled:
        top = os.path.dirname(entry["program"][len(ROOT) + 1:].replace("\\", "/"))
        if not top:
            continue
        for folder, subfolders, _ in os.walk(os.path.join(build, top)):
            subfolders[:] = [name for name in subfolders if name not in ("wineprefix", "CMakeFiles")]
            folders.add(os.path.normpath(os.path.relpath(folder, build)))
    folders.discard(".")
    return folders


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as file:
        return file.read()


def shipped_files(build, stage):
    """The release's own files by the content of the test build's copies: orvel.dll, orvel-host.exe and
    the doubles (the test build's copy of orvel.dll elsewhere, as in the layout of the agent-ABI tests,
    is the same file and so becomes the release's too)."""
    pairs = [("orvel.dll", "orvel.dll"), ("orvel-host.exe", "tools/orvel-host.exe")]
    for folder, _, files in os.walk(os.path.join(stage, "tools", "doubles")):
        for name in files:
            shipped = os.path.relpath(os.path.join(folder, name), stage)
            pairs.append((os.path.relpath(shipped, "tools"), shipped))
    replacements = {}
    for built, shipped in pairs:
        built_path = os.path.join(build, built)
        if not os.path.isfile(built_path):
            raise BundleError(f"the test build has no {built}, which the release ships as {shipped}")
        replacements[sha256(read(built_path))] = read(os.path.join(stage, shipped))
    return replacements


def strip(path, strip_tool):
    """The program without its symbols (the win32 lane's builds carry no debug information)."""
    with tempfile.TemporaryDirectory() as folder:
        stripped = os.path.join(folder, os.path.basename(path))
        subprocess.run([strip_tool, "--strip-all", "-o", stripped, path], check=True, capture_output=True)
        return read(stripped)


def signed(data, version):
    """`data`, a program, signed as scripts/release signs the archive's programs: with the certificate of
    ORVEL_SIGN_PKCS12 (its password from ORVEL_SIGN_PASSWORD, through standard input) and, where
    ORVEL_SIGN_TIMESTAMP_URL names one, a timestamp."""
    timestamp = os.environ.get("ORVEL_SIGN_TIMESTAMP_URL")
    with tempfile.TemporaryDirectory() as folder:
        unsigned, signed_path = os.path.join(folder, "unsigned"), os.path.join(folder, "signed")
        with open(unsigned, "wb") as f:
            f.write(data)
        subprocess.run(["osslsigncode", "sign", "-pkcs12", os.environ["ORVEL_SIGN_PKCS12"], "-readpass", "-",
                        "-h", "sha256", "-n", f"Orvel {version}", *(["-ts", timestamp] if timestamp else []),
                        "-in", unsigned, "-out", signed_path],
                       input=os.environ["ORVEL_SIGN_PASSWORD"].encode(), check=True, capture_output=True)
        return read(signed_path)


def bundle_entries(tests_build, stage, source, version, strip_tool, sign=False):
    tests = read_ctest(tests_build)
    bundled, left_out, from_source = describe(tests, tests_build, source)
    if not bundled:
        raise BundleError(f"CTest lists no Windows test in {tests_build} (built without tests?)")
    if not os.path.isfile(os.path.join(tests_build, RUNNER)):
        raise BundleError(f"the test build has no {RUNNER}")
    replacements = shipped_files(tests_build, stage)
    programs = build_programs(tests_build)
    folders = layout_folders(tests_build, bundled)

    files = {}
    for program in programs:
        data = read(os.path.join(tests_build, program))
        shipped = replacements.get(sha256(data))
        if shipped is not None:
            files[program] = shipped  # signed, where the release is, as the archive has it
        else:
            stripped = strip(os.path.join(tests_build, program), strip_tool)
            files[program] = signed(stripped, version) if sign else stripped
    built = set(files)
    for relative in sorted(from_source):
        path = os.path.join(source, relative)
        found = [path] if os.path.isfile(path) else sorted(
            os.path.join(folder, name) for folder, _, names in os.walk(path) for name in names)
        for file_path in found:
            name = os.path.relpath(file_path, source)
            if name in built:
                raise BundleError(f"{name} is both a file of the build and of the source tree")
            files[name] = read(file_path)
            folders.discard(os.path.dirname(name))
    for entry in bundled:
        for key in ("program", "working_directory"):
            relative = entry[key][len(ROOT) + 1:].replace("\\", "/")
            if relative and relative not in files and relative not in folders and not any(
                    name.startswith(relative + "/") for name in files):
                raise BundleError(f"{entry['name']}: its {key} {relative} is not in the bundle")
    manifest = {"version": version, "tests": bundled, "left_out": left_out}
    files[MANIFEST] = (json.dumps(manifest, indent=2, ensure_ascii=False) + "\n").encode()
    files["TESTING-ON-WINDOWS.md"] = read(os.path.join(source, "docs", "testing-on-windows.md"))
    files["LICENSE"] = read(os.path.join(source, "LICENSE"))

    # Folders that hold files are implied by them; only the empty ones need an entry of their own.
    occupied = {os.path.dirname(name) for name in files}
    occupied |= {os.path.dirname(folder) for folder in folders}
    parents = set()
    for name in list(occupied):
        while name:
            parents.add(name)
            name = os.path.dirname(name)
    empty = sorted(folder for folder in folders if folder not in parents)
    entries = [(name.replace(os.sep, "/"), files[name]) for name in sorted(files)]
    entries += [(folder.replace(os.sep, "/") + "/", None) for folder in empty]
    return entries, manifest


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tests-build", required=True, help="a win32 build of the same commit with its tests")
    parser.add_argument("--stage", required=True, help="the release's stage folder (orvel.dll, tools/)")
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--strip", default="i686-w64-mingw32-strip")
    parser.add_argument("--sign", action="store_true",
                        help="sign every program of the bundle (ORVEL_SIGN_PKCS12, ORVEL_SIGN_PASSWORD)")
    args = parser.parse_args()
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        entries, manifest = bundle_entries(os.path.realpath(args.tests_build), args.stage, PROJECT_ROOT,
                                           args.version, args.strip, args.sign)
    except BundleError as error:
        sys.exit(f"release: the Windows test bundle: {error}")
    write_archive(args.out, entries, epoch)
    print(f"{len(manifest['tests'])} tests in the bundle, {len(manifest['left_out'])} left out", file=sys.stderr)


if __name__ == "__main__":
    main()
