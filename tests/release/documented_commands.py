"""Runs the commands of the release's documents as they are written, on the unpacked archive under Wine:

  documented_commands.py kit ARCHIVE WORK_DIR WINE_RUN
  documented_commands.py guide ARCHIVE WORK_DIR WINE_RUN HOLD_LIBRARY OLDER_DLL

kit: the kit's README (tools/README.md): its shell blocks with bash in a folder that holds the archive,
with no Wine prefix named and a user cache of their own, so that wine-run makes the kit's prefix afresh;
nothing of Wine may be left running afterwards. Then its cmd.exe blocks under Wine's cmd.
guide: the operator's guide (operations.md): its cmd.exe blocks under Wine's cmd, in the order of the
procedures, on an agent's plug-in folder that first holds OLDER_DLL, with HOLD_LIBRARY (a process that
keeps a DLL loaded) playing the running agent; the scripts' failures besides.

Only the documented placeholders are replaced. Every command block must say which shell it is for, and
every cmd.exe block must be one this test knows what to expect of. Exits non-zero naming what failed.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import zipfile

CMD = r"C:\windows\system32\cmd.exe"
SHELLS = {"bat": "cmd.exe", "powershell": "PowerShell", "sh": "shell"}
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
        print(f"    FAILED: {message}")
    return condition


def fenced_blocks(text):
    """(language, the heading above, the paragraph that introduces it, the code) of each fenced block; the
    fence's own indentation (a block inside a list item) is taken off its lines."""
    blocks = []
    heading, paragraph, code, fence, intro = "", [], None, None, ""
    for line in text.splitlines():
        stripped = line.lstrip()
        if code is None and stripped.startswith("```"):
            fence = (len(line) - len(stripped), stripped[3:].strip())
            # A block right after another one shares its paragraph ("cmd.exe, then PowerShell").
            intro = "\n".join(paragraph) if paragraph else intro
            code = []
        elif code is not None and stripped.startswith("```"):
            blocks.append((fence[1], heading, intro, "\n".join(code)))
            code, paragraph = None, []
        elif code is not None:
            code.append(line[fence[0]:])
        elif line.startswith("#"):
            heading, paragraph, intro = line.lstrip("# ").strip(), [], ""
        elif not line.strip():
            continue
        elif re.match(r"^\s*([0-9]+\.|-) ", line):
            paragraph = [line]
        else:
            paragraph.append(line)
    return blocks


def check_shells_named(blocks, document):
    for language, heading, paragraph, code in blocks:
        # Output, a file's contents and a CI system's job definition are no commands to type.
        if language in ("text", "ini", "yaml"):
            continue
        expect(language in SHELLS, f"{document}, {heading}: a block of {language!r}, which no shell runs")
        expect(SHELLS.get(language, "?") in paragraph,
               f"{document}, {heading}: the paragraph before the {language} block does not say "
               f"{SHELLS.get(language)}: {paragraph!r}")


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def substituted(code, placeholders):
    for placeholder, value in placeholders.items():
        code = code.replace(placeholder, value)
    return code


def run_cmd(code, env, cwd):
    """The block typed into Wine's cmd line by line (its standard input), with echo off so that only the
    commands' output is seen."""
    script = "\r\n".join(code.splitlines()) + "\r\nexit\r\n"
    # From a file: Wine's cmd reads nothing more from a pipe after a cd.
    typed = os.path.join(cwd, "typed.txt")
    with open(typed, "wb") as file:
        file.write(script.encode("utf-8"))
    with open(typed, "rb") as stdin:
        done = subprocess.run([env["WINE_RUN"], CMD, "/q"], stdin=stdin, cwd=cwd, env=env, capture_output=True,
                              timeout=900)
    os.remove(typed)
    output = done.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")
    # Less cmd's banner ("Microsoft Windows 6.1.7601" under Wine), which it prints before the first command.
    lines = [line.rstrip() for line in output.splitlines() if line.strip()]
    return lines[1:] if lines and lines[0].startswith("Microsoft Windows") else lines


def processes_of_prefix(prefix):
    prefix = os.path.realpath(prefix)
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as file:
                environment = file.read().split(b"\0")
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                command = file.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if any(entry.startswith(b"WINEPREFIX=") and os.path.realpath(entry[11:].decode(errors="replace")) == prefix
               for entry in environment):
            found.append(f"{pid} {command}")
    return found


def unpack(archive, folder):
    with zipfile.ZipFile(archive) as zip_file:
        zip_file.extractall(folder)
    name = os.path.splitext(os.path.basename(archive))[0]
    return os.path.join(folder, name), name


def kit(archive, work, wine_run):
    name = os.path.splitext(os.path.basename(archive))[0]
    with zipfile.ZipFile(archive) as zip_file:
        readme = zip_file.read(f"{name}/tools/README.md").decode("utf-8")
        examples = sorted(os.path.basename(entry) for entry in zip_file.namelist()
                          if entry.startswith(f"{name}/tools/examples/") and entry.endswith(".ini"))
    blocks = fenced_blocks(readme)
    check_shells_named(blocks, "tools/README.md")
    folder = os.path.join(work, "kit")
    cache = os.path.join(work, "cache")
    os.makedirs(folder)
    shutil.copy(archive, folder)
    env = {key: value for key, value in os.environ.items() if key != "ORVEL_WINEPREFIX"}
    env["XDG_CACHE_HOME"] = cache

    # The shell blocks, as a Linux user types them (the archive's name in place of the example's).
    shell_blocks = [code for language, _, _, code in blocks if language == "sh"]
    expect(shell_blocks, "tools/README.md gives no shell commands for Wine")
    for code in shell_blocks:
        code = substituted(code, {"orvel-1.0.0-win32": name})
        print(f"  sh: {code.splitlines()[-1]}")
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", code], cwd=folder, env=env, capture_output=True,
                              text=True, timeout=900)
        expect(done.returncode == 0, f"the shell block ending {code.splitlines()[-1]!r} exits {done.returncode}: "
                                     f"{done.stdout[-2000:]}{done.stderr[-2000:]}")
        prefixes = [os.path.join(cache, "orvel", entry) for entry in os.listdir(os.path.join(cache, "orvel"))]
        expect(len(prefixes) == 1, f"the kit's prefixes: {prefixes}")
        for prefix in prefixes:
            left = processes_of_prefix(prefix)
            expect(not left, f"left running in {prefix} after wine-run returned: {left}")

    # The cmd.exe blocks, in the kit's own prefix, on the archive as the shell block unpacked it.
    env["ORVEL_WINEPREFIX"] = prefixes[0]
    env["WINE_RUN"] = wine_run
    placeholders = {r"C:\Temp\orvel-1.0.0-win32": wine_path(os.path.join(folder, name))}
    # The README's blocks follow on from each other in one console (the loop runs in the folder that the
    # first block changed to).
    cmd_blocks = [(heading, code) for language, heading, _, code in blocks if language == "bat"]
    for heading, code in cmd_blocks:
        expect("forcetime-zero.ini" in code and code.rstrip().endswith("echo %ERRORLEVEL%") or
               code.startswith("for %f in (examples\\*.ini)"),
               f"tools/README.md, {heading}: a cmd.exe block this test has no expectation for: {code!r}")
    lines = run_cmd(substituted("\n".join(code for _, code in cmd_blocks), placeholders), env, folder)
    print(f"  cmd.exe: {len(cmd_blocks)} blocks in one console")
    ran = [line for line in lines if line.startswith("== ") and not line.startswith("== run ")]
    expect(len(ran) == 1 and ran[0].startswith("== ok (exit 0)"), f"the scenario's summary: {ran}")
    expect("0" in lines and lines.index("0") > lines.index(ran[0]) if ran else False,
           f"%ERRORLEVEL% after the scenario: {lines}")
    expected = [f"ok examples\\{example}" for example in examples]
    expect(sorted(line for line in lines if line.startswith(("ok ", "FAILED "))) == expected,
           f"the loop over every scenario printed {lines}")
    left = processes_of_prefix(prefixes[0])
    expect(not left, f"left running after the cmd.exe blocks: {left}")


def digests(folder):
    """Every file of the folder with its SHA-256: what a failed script must leave as it was."""
    result = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            result[name] = hashlib.sha256(file.read()).hexdigest()
    return result


class Agent:
    """The running agent: a process of the prefix that has a file loaded, until it is ended."""

    def __init__(self, env, hold_library, dll):
        self.process = subprocess.Popen([env["WINE_RUN"], hold_library, wine_path(dll)], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        first = self.process.stdout.readline()
        expect(first.strip() == b"loaded", f"the agent's stand-in did not load {dll}: {first!r}")

    def restart(self):
        self.process.stdin.close()
        self.process.wait(timeout=120)


def guide(archive, work, wine_run, hold_library, older_dll):
    release, name = unpack(archive, os.path.join(work, "download"))
    version = name[len("orvel-"):-len("-win32")]
    with open(os.path.join(release, "operations.md"), encoding="utf-8") as file:
        blocks = fenced_blocks(file.read())
    check_shells_named(blocks, "operations.md")
    agent = os.path.join(work, "agent")
    plugins = os.path.join(agent, "plugins")
    os.makedirs(os.path.join(agent, "vesk"))
    os.makedirs(plugins)
    env = dict(os.environ, WINE_RUN=wine_run)
    placeholders = {"<download folder>": wine_path(os.path.join(work, "download")), "<version>": version,
                    "<plug-in folder>": wine_path(plugins), "<agent folder>": wine_path(agent)}
    with open(older_dll, "rb") as file:
        older = file.read()
    with open(os.path.join(release, "orvel.dll"), "rb") as file:
        shipped = file.read()
    sums_lines = open(os.path.join(release, "SHA256SUMS"), encoding="utf-8").read().splitlines()

    def run(code):
        lines = run_cmd(substituted(code, placeholders), env, work)
        return lines

    def installed():
        with open(os.path.join(plugins, "orvel.dll"), "rb") as file:
            return file.read()

    def put_older(name="orvel.dll"):
        with open(os.path.join(plugins, name), "wb") as file:
            file.write(older)

    def olds():
        return sorted(entry for entry in os.listdir(plugins) if entry.startswith("orvel.dll.old"))

    def script_block(heading, script):
        found = [code for language, block_heading, _, code in blocks
                 if language == "bat" and block_heading == heading and script in code]
        expect(len(found) == 1, f"operations.md, {heading}: {len(found)} cmd.exe blocks run {script}")
        return found[0] if found else "exit"

    known = set()
    for language, heading, _, code in blocks:
        if language != "bat":
            continue
        if "orvel-host.exe examples\\forcetime-zero.ini" in code:
            known.add(code)
            lines = run(code)
            print("  cmd.exe: the kit's scenarios")
            expect(sum(line.startswith("== ok (exit 0)") for line in lines) == 2, f"{heading}: {lines[-6:]}")
        elif "--version --plugin" in code:
            known.add(code)
            put_older()
            lines = run(code)
            print("  cmd.exe: the installed version")
            expect(any(line.startswith(f"orvel-host {version} (file version ") for line in lines) and
                   any("\\orvel.dll: " in line and "(file version " in line for line in lines),
                   f"{heading}: {lines}")
            os.remove(os.path.join(plugins, "orvel.dll"))
        elif "--check SHA256SUMS" in code:
            known.add(code)
            lines = run(code)
            print("  cmd.exe: the download's checksums")
            expect(lines[:1] == ["orvel.dll: OK"], f"{heading}: {lines[:3]}")
            listed = sorted(line.split("  ", 1)[1] for line in sums_lines)
            expect(sorted(line[:-len(": OK")] for line in lines[1:] if line.endswith(": OK")) == listed and
                   len(lines) == len(listed) + 1, f"{heading}: not one OK line for each file: {lines}")

    # The procedures, in order, on one plug-in folder.
    first = script_block("First installation", "install.cmd")
    upgrade = script_block("Upgrade while the agent runs", "install.cmd")
    rollback = script_block("Rollback to the previous release", "rollback.cmd")
    known |= {first, upgrade, rollback}
    for language, heading, _, code in blocks:
        expect(language != "bat" or code in known,
               f"operations.md, {heading}: a cmd.exe block this test has no expectation for: {code!r}")

    def step(what, code, status, then):
        lines = run(code)
        print(f"  cmd.exe: {what}: exit {lines[-1:] and lines[-1]}")
        expect(lines[-1:] == [str(status)], f"{what}: expected exit status {status}: {lines}")
        for condition, message in then:
            expect(condition(), f"{what}: {message} ({sorted(os.listdir(plugins))})")

    step("first installation into an empty folder", first, 0,
         [(lambda: installed() == shipped, "orvel.dll is not the release's"), (lambda: not olds(), "old copies")])

    # An upgrade while the agent has the older version loaded; after its restart the old copy goes.
    for entry in os.listdir(plugins):
        os.remove(os.path.join(plugins, entry))
    put_older()
    running = Agent(env, hold_library, os.path.join(plugins, "orvel.dll"))
    step("upgrade while the agent runs", upgrade, 2,
         [(lambda: installed() == shipped, "orvel.dll is not the release's"),
          (lambda: olds() == ["orvel.dll.old"], "the loaded copy is not orvel.dll.old"),
          (lambda: open(os.path.join(plugins, "orvel.dll.previous"), "rb").read() == older, "no previous copy")])
    running.restart()
    step("the upgrade again after the restart", upgrade, 0,
         [(lambda: installed() == shipped, "orvel.dll changed"), (lambda: not olds(), "the old copy is left")])

    # A leftover: an orvel.dll.old that an earlier upgrade left, still loaded because the restart never came.
    put_older()
    put_older("orvel.dll.old")
    stuck = Agent(env, hold_library, os.path.join(plugins, "orvel.dll.old"))
    step("an upgrade over a leftover orvel.dll.old that is still loaded", upgrade, 2,
         [(lambda: installed() == shipped, "orvel.dll is not the release's"),
          (lambda: olds() == ["orvel.dll.old.1"], "the leftover was not moved aside alone")])
    stuck.restart()
    step("the upgrade again after the restart", upgrade, 0, [(lambda: not olds(), "old copies are left")])

    # A rollback while the agent runs the release: the kept copy comes back, and the release is kept in turn.
    running = Agent(env, hold_library, os.path.join(plugins, "orvel.dll"))
    step("rollback while the agent runs", rollback, 2,
         [(lambda: installed() == older, "orvel.dll is not the kept copy"),
          (lambda: olds() == ["orvel.dll.old"], "the loaded release is not orvel.dll.old")])
    running.restart()
    step("the rollback again after the restart", rollback, 0,
         [(lambda: installed() == older, "orvel.dll changed"), (lambda: not olds(), "the old copy is left"),
          (lambda: open(os.path.join(plugins, "orvel.dll.previous"), "rb").read() == older,
           "the kept copy is not the one rolled back to")])

    # Failures change nothing: a damaged download, no kept copy to go back to, no such folder.
    before = digests(plugins)
    with open(os.path.join(release, "orvel.dll"), "r+b") as file:
        file.seek(len(shipped) // 2)
        file.write(bytes([shipped[len(shipped) // 2] ^ 0xFF]))
    step("an upgrade from a damaged download", upgrade, 1, [(lambda: digests(plugins) == before, "the folder changed")])
    with open(os.path.join(release, "orvel.dll"), "wb") as file:
        file.write(shipped)
    for entry in ("orvel.dll.previous", "orvel.dll.previous.sha256"):
        os.remove(os.path.join(plugins, entry))
    before = digests(plugins)
    step("a rollback without a kept copy", rollback, 1, [(lambda: digests(plugins) == before, "the folder changed")])
    with open(os.path.join(plugins, "orvel.dll.previous"), "wb") as file:
        file.write(shipped)
    with open(os.path.join(plugins, "orvel.dll.previous.sha256"), "w", encoding="ascii") as file:
        file.write("0" * 64 + "  orvel.dll\n")
    before = digests(plugins)
    step("a rollback to a kept copy that does not match its digest", rollback, 1,
         [(lambda: digests(plugins) == before, "the folder changed")])
    placeholders["<plug-in folder>"] = wine_path(os.path.join(agent, "no such folder"))
    step("an installation into a folder that does not exist", first, 1,
         [(lambda: not os.path.exists(os.path.join(agent, "no such folder")), "the folder was made")])


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "kit" and len(sys.argv) == 5:
        kit(*sys.argv[2:])
    elif command == "guide" and len(sys.argv) == 7:
        guide(*sys.argv[2:])
    else:
        sys.exit(__doc__)
    if failures:
        sys.exit(f"{len(failures)} failed")


if __name__ == "__main__":
    main()
