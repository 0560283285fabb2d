"""The shipped orvel.dll's mitigations and interface, read from its PE headers (Debian's python3-pefile).

  pe_check.py DLL [--unstripped DLL]

Fails, naming each problem, unless the image has DYNAMIC_BASE, NX_COMPAT and NO_SEH; no section that is both
writable and executable; exactly one export, CreateFunPlugin at ordinal 2; imports from system libraries
only, none from a crypto provider and none of the calls that suspend or redirect a thread (winpthreads
brings them; the module's own thread primitives need none). With --unstripped (the same DLL before stripping) it also checks the
code: the entry point is the module's own, which seeds the stack protector's guard; the start file is the
module's own (startup/crtbegin.c), not the toolchain's; the guard is the module's own, not libssp's, and
protects some of its functions; winpthreads is not linked (startup/runtime_threads.c takes its place);
and nothing installs a structured exception handler (fs:0), which is what
makes NO_SEH true.
"""

import argparse
import re
import subprocess
import sys

import pefile

SYSTEM_LIBRARIES = {"kernel32.dll", "advapi32.dll", "msvcrt.dll"}
# What winpthreads imports to stop and redirect another thread (its cancellation) and to pin the process's
# processors: nothing in a plug-in of the host's process calls them.
THREAD_CONTROL = {"SuspendThread", "GetThreadContext", "SetThreadContext", "SetProcessAffinityMask"}
EXPORTS = [(2, "CreateFunPlugin")]
OBJDUMP = "i686-w64-mingw32-objdump"
NM = "i686-w64-mingw32-nm"

_FLAGS = {
    "DYNAMIC_BASE": pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"],
    "NX_COMPAT": pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"],
    "NO_SEH": pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NO_SEH"],
}
_WRITE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
_EXECUTE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]


def header_problems(path):
    pe = pefile.PE(path)
    problems = []
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    problems += [f"{name} is not set" for name, bit in _FLAGS.items() if not flags & bit]
    for section in pe.sections:
        if section.Characteristics & _WRITE and section.Characteristics & _EXECUTE:
            name = section.Name.rstrip(b"\0").decode(errors="replace")
            problems.append(f"section {name} is writable and executable")

    exports = []
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        exports = [(symbol.ordinal, (symbol.name or b"").decode()) for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols]
    if exports != EXPORTS:
        problems.append(f"exports {exports}, expected {EXPORTS}")

    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        library = entry.dll.decode()
        if library.lower() not in SYSTEM_LIBRARIES:
            problems.append(f"imports from {library}, which is not a system library")
        for function in entry.imports:
            name = (function.name or b"").decode()
            if name.startswith("Crypt"):
                problems.append(f"imports {name} from {library}: a crypto provider at load")
            if name in THREAD_CONTROL:
                problems.append(f"imports {name} from {library}: another thread's control, winpthreads'")
    return problems


def code_problems(unstripped):
    symbols = {}
    for line in subprocess.run([NM, unstripped], capture_output=True, text=True, check=True).stdout.splitlines():
        match = re.match(r"([0-9a-f]{8}) \w (\S+)$", line)
        if match:
            symbols[match.group(2)] = int(match.group(1), 16)
    problems = []
    pe = pefile.PE(unstripped, fast_load=True)
    entry = pe.OPTIONAL_HEADER.ImageBase + pe.OPTIONAL_HEADER.AddressOfEntryPoint
    if symbols.get("_OrvelModuleEntry@12") != entry:
        problems.append("the entry point is not OrvelModuleEntry, which seeds the stack protector's guard")
    if "_hmod_libgcc" in symbols or "___EH_FRAME_BEGIN__" in symbols:
        problems.append("the toolchain's crtbegin.o is linked: it hands the unwind tables to a shared libgcc_s")
    if "___dyn_tls_pthread@12" in symbols or "_pthread_create" in symbols:
        problems.append("winpthreads is linked: it leaves handles and memory behind at every unload")
    if "___stack_chk_fail_local" in symbols:
        problems.append("libssp's guard is linked in, with its constructor that asks a crypto provider")
    elif "___stack_chk_guard" not in symbols:
        problems.append("the image has no stack protector's guard")
    code = subprocess.run([OBJDUMP, "-d", unstripped], capture_output=True, text=True, check=True).stdout
    if not re.search(r"call\s+\S+ <___stack_chk_fail>", code):
        problems.append("no function is compiled with the stack protector")
    if re.search(r"%fs:0x0\b", code):
        problems.append("the code reads or writes fs:0, the structured exception handler chain")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dll")
    parser.add_argument("--unstripped")
    args = parser.parse_args()
    problems = header_problems(args.dll)
    if args.unstripped:
        problems += code_problems(args.unstripped)
    for problem in problems:
        print(f"pe_check: {args.dll}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
