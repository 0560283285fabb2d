"""orvel-wintest on its fixture programs under Wine: the outcome and reason of each kind of test, the
summary as the last line, the exit status, the JUnit file, a hung test ended with the process it started,
--filter and --list."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_runner(*options, environment=None):
    """The runner's (status, output lines, seconds taken) for the fixture manifest."""
    env = dict(os.environ, **(environment or {}))
    manifest = wine_path(os.path.join(ARGS.fixtures, "fixtures.json"))
    began = time.monotonic()
    done = subprocess.run([ARGS.wine_run, ARGS.runner, "--manifest", manifest, *options], env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    output = done.stdout.decode("utf-8", errors="replace").splitlines()
    return done.returncode, output, time.monotonic() - began


class FullRun(unittest.TestCase):
    """Every fixture at once, two at a time."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.junit = os.path.join(cls.folder.name, "results.xml")
        cls.status, cls.lines, cls.seconds = run_runner(
            "--jobs", "2", "--junit", wine_path(cls.junit),
            environment={"FIXTURE_FOLDER": wine_path(ARGS.fixtures), "FIXTURE_VALUE": "not the root"})

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def result_line(self, name):
        found = [line for line in self.lines if re.match(rf"(passed|failed|skipped) +{re.escape(name)}\b", line)]
        self.assertEqual(len(found), 1, f"one line for {name} in:\n" + "\n".join(self.lines))
        return found[0]

    def test_each_kind_of_test_has_its_outcome_and_reason(self):
        cases = [
            ("passes", "passed", None),
            ("environment", "passed", None),
            ("nothing_survives_the_hang", "passed", None),
            ("nothing_outlives_an_earlier_run", "passed", None),
            ("leaves_a_child_holding_its_output", "passed", None),
            ("fails", "failed", r": exit code 3$"),
            ("hangs", "failed", r": timed out after 2 s"),
            ("crashes", "failed", r": exit code 0xC0000005$"),
            ("writes_much", "failed", r": exit code 1$"),
            ("no_such_program", "failed", r": cannot start .*no-such-program\.exe"),
            ("needs-another-code-page", "skipped", r": needs the ANSI code page 1; this system's is \d+$"),
        ]
        for name, verdict, reason in cases:
            with self.subTest(name):
                line = self.result_line(name)
                self.assertTrue(line.startswith(verdict), line)
                if reason:
                    self.assertRegex(line, reason)
                if verdict != "skipped":
                    self.assertRegex(line, rf"{re.escape(name)} \(\d+\.\d\d s\)")

    def test_the_last_line_is_the_summary_and_the_status_says_failed(self):
        self.assertEqual(self.lines[-1], "5 passed, 5 failed, 1 skipped")
        self.assertEqual(self.status, 1)

    def test_a_failed_test_shows_its_last_lines_before_the_summary(self):
        at = self.lines.index(self.result_line("writes_much")) + 1
        tail = []
        while self.lines[at].startswith("    | "):
            tail.append(self.lines[at])
            at += 1
        self.assertEqual(len(tail), 40)
        self.assertEqual(tail[-1], "    | last line of many")

    def test_the_hung_test_ends_at_its_limit_and_the_run_does_not_wait_for_it(self):
        match = re.search(r"hangs \((\d+\.\d\d) s\)", self.result_line("hangs"))
        self.assertGreaterEqual(float(match.group(1)), 2.0)
        self.assertLess(float(match.group(1)), 30.0)
        self.assertLess(self.seconds, 120)

    def test_a_child_left_holding_the_output_neither_holds_up_its_test_nor_outlives_the_runner(self):
        match = re.search(r"\((\d+\.\d\d) s\)", self.result_line("leaves_a_child_holding_its_output"))
        self.assertLess(float(match.group(1)), 10.0)
        status, lines, _ = run_runner("--filter", "nothing_outlives_an_earlier_run")
        self.assertEqual((status, lines[-1]), (0, "1 passed, 0 failed"), "\n".join(lines))

    def test_junit_has_one_testcase_per_test_with_failures_and_skips(self):
        root = ElementTree.parse(self.junit).getroot()
        suite = root.find("testsuite")
        cases = {case.get("name"): case for case in suite.findall("testcase")}
        passed = ["passes", "environment", "nothing_survives_the_hang", "nothing_outlives_an_earlier_run",
                  "leaves_a_child_holding_its_output"]
        failed = ["fails", "hangs", "crashes", "writes_much", "no_such_program"]
        self.assertEqual(sorted(cases), sorted(passed + failed + ["needs-another-code-page"]))
        self.assertEqual((suite.get("tests"), suite.get("failures"), suite.get("skipped")), ("11", "5", "1"))
        for name in failed:
            with self.subTest(name):
                self.assertIsNotNone(cases[name].find("failure"))
        for name in passed:
            with self.subTest(name):
                self.assertEqual(list(cases[name]), [])
        self.assertIn("needs the ANSI code page 1", cases["needs-another-code-page"].find("skipped").get("message"))
        self.assertEqual(cases["hangs"].find("failure").text.strip(), "hanging")

    def test_junit_failure_text_is_the_output_escaped(self):
        text = ElementTree.parse(self.junit).getroot().find(".//testcase[@name='fails']/failure").text
        self.assertIn('markup <&> "quoted" \ufffd \xff end', text)
        self.assertTrue(text.rstrip().endswith("last line before the failure"))

    def test_junit_failure_text_is_only_the_tail_of_much_output(self):
        text = ElementTree.parse(self.junit).getroot().find(".//testcase[@name='writes_much']/failure").text
        lines = text.strip().splitlines()
        self.assertEqual(lines[-1], "last line of many")
        self.assertEqual(len(lines), 40)
        self.assertNotIn("line 0 of many", text)


class Selection(unittest.TestCase):
    def test_filters_select_by_globs_and_a_run_without_failures_exits_0(self):
        cases = [
            ("pass*:needs-*", "1 passed, 0 failed, 1 skipped"),  # a dash inside a glob is part of it
            ("pass*:needs-*:-needs-*", "1 passed, 0 failed"),  # a leading dash leaves out
            ("-*s*", "1 passed, 0 failed"),  # of the names only "environment" has no "s"
            ("?nvironmen?", "1 passed, 0 failed"),
        ]
        for pattern, summary in cases:
            with self.subTest(pattern):
                status, lines, _ = run_runner("--filter", pattern,
                                              environment={"FIXTURE_FOLDER": wine_path(ARGS.fixtures)})
                self.assertEqual(lines[-1], summary)
                self.assertEqual(status, 0)

    def test_a_filter_that_matches_nothing_is_an_error(self):
        status, _, _ = run_runner("--filter", "nothing-like-this")
        self.assertEqual(status, 2)

    def test_list_names_the_tests_and_those_left_out_and_runs_nothing(self):
        status, lines, _ = run_runner("--list")
        self.assertEqual(status, 0)
        self.assertEqual(lines[:3], ["passes", "fails", "hangs"])
        self.assertIn("not in the bundle: a_script: a Python script on the build machine", lines)
        self.assertFalse(any(re.match("(passed|failed) ", line) for line in lines))

    def test_an_unknown_option_is_an_error(self):
        status, _, _ = run_runner("--no-such-option")
        self.assertEqual(status, 2)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--wine-run", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
