"""Checks of the Windows test bundle and of what its runner reported, for tests/release/run-bundle.

  bundle_checks.py selection MANIFEST CODE_PAGE
      the --filter that selects the bundle's tests needing CODE_PAGE (nothing printed: none does)
  bundle_checks.py run MANIFEST OUTPUT JUNIT [--filter-code-page N]
      the runner's last line is "N passed, 0 failed" (", N skipped"); the JUnit file is valid XML with one
      testcase per test of the run (every test of the manifest, or those needing code page N), no failure,
      every skip with its reason, and counts that agree with the last line
  bundle_checks.py covered MANIFEST JUNIT...
      every test of the manifest passed in one of the runs
"""

import json
import re
import sys
import xml.etree.ElementTree as ElementTree

SUMMARY = re.compile(r"^(\d+) passed, (\d+) failed(?:, (\d+) skipped)?$")


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def outcomes(junit_path):
    """{test name: ("passed" | "failed" | "skipped", message)} from a JUnit file."""
    root = ElementTree.parse(junit_path).getroot()
    suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
    found = {}
    for suite in suites:
        for case in suite.findall("testcase"):
            name = case.get("name")
            if name in found:
                raise SystemExit(f"{junit_path}: {name} appears twice")
            failure, skipped = case.find("failure"), case.find("skipped")
            if failure is not None:
                found[name] = ("failed", failure.get("message", ""))
            elif skipped is not None:
                found[name] = ("skipped", skipped.get("message", ""))
            else:
                found[name] = ("passed", "")
    return found


def check_run(manifest_path, output_path, junit_path, code_page):
    manifest = load(manifest_path)
    expected = [test["name"] for test in manifest["tests"]
                if code_page is None or test.get("code_page") == code_page]
    problems = []
    with open(output_path, encoding="utf-8", errors="replace") as file:
        lines = file.read().splitlines()
    match = SUMMARY.match(lines[-1]) if lines else None
    if not match:
        raise SystemExit(f"the last line is not a summary: {lines[-1] if lines else '(no output)'!r}")
    passed, failed, skipped = int(match.group(1)), int(match.group(2)), int(match.group(3) or 0)
    if failed:
        problems.append(f"the runner reports {failed} failed")
    found = outcomes(junit_path)
    missing = [name for name in expected if name not in found]
    extra = [name for name in found if name not in expected]
    if missing:
        problems.append(f"the JUnit file lacks {', '.join(missing)}")
    if extra:
        problems.append(f"the JUnit file has tests the run did not select: {', '.join(extra)}")
    counted = {kind: sum(1 for outcome, _ in found.values() if outcome == kind) for kind in
               ("passed", "failed", "skipped")}
    if (counted["passed"], counted["failed"], counted["skipped"]) != (passed, failed, skipped):
        problems.append(f"the JUnit file counts {counted}, the last line {lines[-1]!r}")
    for name, (outcome, message) in sorted(found.items()):
        if outcome == "failed":
            problems.append(f"{name} failed: {message}")
        if outcome == "skipped" and not message.strip():
            problems.append(f"{name} was skipped without a reason")
    if problems:
        raise SystemExit("\n".join(problems))


def check_covered(manifest_path, junit_paths):
    passed = set()
    for path in junit_paths:
        passed |= {name for name, (outcome, _) in outcomes(path).items() if outcome == "passed"}
    never = [test["name"] for test in load(manifest_path)["tests"] if test["name"] not in passed]
    if never:
        raise SystemExit(f"never passed in any run: {', '.join(never)}")


def main():
    command, manifest = sys.argv[1], sys.argv[2]
    if command == "selection":
        code_page = int(sys.argv[3])
        print(":".join(test["name"] for test in load(manifest)["tests"] if test.get("code_page") == code_page))
    elif command == "run":
        code_page = int(sys.argv[6]) if len(sys.argv) > 6 and sys.argv[5] == "--filter-code-page" else None
        check_run(manifest, sys.argv[3], sys.argv[4], code_page)
    elif command == "covered":
        check_covered(manifest, sys.argv[3:])
    else:
        raise SystemExit(f"unknown check: {command}")


if __name__ == "__main__":
    main()
