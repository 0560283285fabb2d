"""cmake/OrvelVersion.cmake over a small history: every build of a later commit has a higher four-part
file version and a higher version text (SemVer precedence), a clean checkout of the release tag is
exactly the release, a build after it is the next patch's pre-release, and the version files are only
rewritten when the version changes.

  version_test.py  (run by ctest; needs git and cmake)
"""

import os
import re
import subprocess
import sys
import tempfile

import semver

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "OrvelVersion.cmake")
failures = []


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, "-c", "user.name=t", "-c", "user.email=t@example.invalid", *args],
                          check=True, capture_output=True, text=True).stdout.strip()


def build_version(repo, out, project_version):
    """(text, file version tuple, file flags) as the build of `repo` would carry them."""
    # An untracked file does not make the checkout dirty.
    with open(os.path.join(repo, "version.rc.in"), "w") as file:
        file.write("@ORVEL_FILE_VERSION@|@ORVEL_VERSION@|@ORVEL_VERSION_FILE_FLAGS@\n")
    result = subprocess.run(["cmake", f"-DSOURCE_DIR={repo}", f"-DPROJECT_VERSION={project_version}",
                             f"-DBINARY_DIR={out}", "-DRC_TEMPLATES=version.rc.in", "-P", SCRIPT],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return None, None, result.stderr
    with open(os.path.join(out, "orvel-version.txt")) as file:
        text = file.read().strip()
    with open(os.path.join(out, "orvel_version.h")) as file:
        header = file.read()
    with open(os.path.join(out, "version.rc")) as file:
        numbers, rc_text, flags = file.read().strip().split("|")
    check(f'#define ORVEL_VERSION "{text}"' in header, f"{text}: the header says {header!r}")
    check(rc_text == text, f"{text}: the resource says {rc_text}")
    fixed = tuple(int(part) for part in numbers.split(","))
    check(f'#define ORVEL_FILE_VERSION_TEXT "{".".join(map(str, fixed))}"' in header,
          f"{text}: the header's file version differs from the resource's {fixed}")
    return text, fixed, flags


def check(condition, message):
    if not condition:
        failures.append(message)


def commit(repo, message):
    with open(os.path.join(repo, "file.txt"), "a") as file:
        file.write(message + "\n")
    git(repo, "add", "file.txt")
    git(repo, "commit", "-q", "-m", message)
    return git(repo, "rev-parse", "--short=12", "HEAD")


def main():
    with tempfile.TemporaryDirectory() as work:
        repo = os.path.join(work, "repo")
        out = os.path.join(work, "out")
        os.makedirs(out)
        git(work, "init", "-q", repo)

        builds = []  # (what, text, fixed), in the order of the history

        def build(what, project_version="1.0.0"):
            text, fixed, flags = build_version(repo, out, project_version)
            check(text is not None, f"{what}: the script failed: {flags}")
            if text is not None:
                builds.append((what, text, fixed))
                check((flags == "0") == ("-" not in text), f"{what}: {text} with file flags {flags}")
            return text, fixed

        first = commit(repo, "one")
        text, fixed = build("the first commit")
        check(text == f"1.0.0-dev.1+{first}", f"the first commit: {text}")
        check(fixed == (1, 0, 0, 1), f"the first commit: file version {fixed}")

        second = commit(repo, "two")
        text, fixed = build("a second commit")
        check(text == f"1.0.0-dev.2+{second}", f"a second commit: {text}")

        with open(os.path.join(repo, "file.txt"), "a") as file:
            file.write("uncommitted\n")
        text, fixed = build("uncommitted changes")
        check(text == f"1.0.0-dev.2+{second}.dirty", f"uncommitted changes: {text}")
        builds.pop()  # the same commit: not a step of the history
        git(repo, "checkout", "-q", "file.txt")

        # A tag of another form, or another version than the project's, is no release.
        commit(repo, "three")
        git(repo, "tag", "v1.0.0-rc1")
        git(repo, "tag", "v0.9.0")
        text, _ = build("a commit tagged v1.0.0-rc1 and v0.9.0")
        check(text.startswith("1.0.0-dev.3+"), f"a commit tagged v1.0.0-rc1 and v0.9.0: {text}")

        commit(repo, "the release")
        git(repo, "tag", "v1.0.0")
        text, fixed = build("the release tag")
        check(text == "1.0.0", f"the release tag: {text}")
        check(fixed == (1, 0, 0, 4), f"the release tag: file version {fixed}")

        with open(os.path.join(repo, "file.txt"), "a") as file:
            file.write("uncommitted\n")
        text, fixed = build("the release tag with uncommitted changes")
        check(re.fullmatch(r"1\.0\.1-dev\.4\+[0-9a-f]{12}\.dirty", text or ""),
              f"the release tag with uncommitted changes: {text}")
        builds.pop()
        git(repo, "checkout", "-q", "file.txt")

        after = commit(repo, "after the release")
        text, fixed = build("a commit after the release")
        check(text == f"1.0.1-dev.5+{after}", f"a commit after the release: {text}")
        check(fixed == (1, 0, 1, 5), f"a commit after the release: file version {fixed}")

        commit(repo, "towards 1.1.0")
        text, _ = build("the project version raised to 1.1.0", "1.1.0")
        check(text.startswith("1.1.0-dev.6+"), f"the project version raised to 1.1.0: {text}")

        commit(repo, "release 1.1.0")
        git(repo, "tag", "v1.1.0")
        text, fixed = build("the release 1.1.0", "1.1.0")
        check(text == "1.1.0" and fixed == (1, 1, 0, 7), f"the release 1.1.0: {text} {fixed}")

        for (what_a, text_a, fixed_a), (what_b, text_b, fixed_b) in zip(builds, builds[1:]):
            check(fixed_a < fixed_b, f"file version of {what_b} ({fixed_b}) not above {what_a} ({fixed_a})")
            check(semver.compare(text_a, text_b) < 0, f"{text_b} ({what_b}) does not sort after {text_a}")

        # An unchanged version leaves the files as they are (nothing is rebuilt).
        stamps = {name: os.stat(os.path.join(out, name)).st_mtime_ns
                  for name in ("orvel-version.txt", "orvel_version.h", "version.rc")}
        os.utime(os.path.join(out, "orvel_version.h"), ns=(1, 1))
        build_version(repo, out, "1.1.0")
        check(os.stat(os.path.join(out, "orvel_version.h")).st_mtime_ns == 1, "an unchanged header was rewritten")
        check(os.stat(os.path.join(out, "orvel-version.txt")).st_mtime_ns == stamps["orvel-version.txt"],
              "an unchanged orvel-version.txt was rewritten")

        # Outside git: the project version as a development build.
        plain = os.path.join(work, "plain")
        os.makedirs(plain)
        text, fixed, _ = build_version(plain, out, "1.0.0")
        check(text == "1.0.0-dev" and fixed == (1, 0, 0, 0), f"outside git: {text} {fixed}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"version_test: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
