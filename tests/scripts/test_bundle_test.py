"""scripts/release_bundle/test_bundle.py: how CTest's description of the win32 build becomes the Windows
test bundle's list of tests. A Windows program of the build keeps its arguments, environment, working
folder, limit and locks with every path of the build or the source tree made relative to the bundle;
Wine's own variables go; a locale becomes the code page it needs; anything that needs the build machine
is left out with the reason, and so is a test whose fixture such a thing makes.

  test_bundle_test.py  (run by ctest)
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release_bundle"))
from test_bundle import BundleError, describe  # noqa: E402


def wine(path):
    return "Z:" + path.replace("/", "\\")


def test(name, command, **properties):
    return {"name": name, "command": command,
            "properties": [{"name": key, "value": value} for key, value in properties.items()]}


class Fixture(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        top = os.path.realpath(self.folder.name)
        self.source = os.path.join(top, "source")
        self.build = os.path.join(self.source, "build", "win32")
        for path, data in (("cmake/wine-run", b"#!/bin/sh\n"), ("tests/win32/readonly-vesk", b"#!/bin/sh\n")):
            os.makedirs(os.path.dirname(os.path.join(self.source, path)), exist_ok=True)
            with open(os.path.join(self.source, path), "wb") as file:
                file.write(data)
        os.makedirs(os.path.join(self.build, "tests", "win32"))
        self.wine_run = os.path.join(self.source, "cmake", "wine-run")
        self.program = os.path.join(self.build, "tests", "win32", "record_test.exe")

    def tearDown(self):
        self.folder.cleanup()

    def describe(self, *tests):
        return describe(list(tests), self.build, self.source)


class WindowsPrograms(Fixture):
    def test_a_windows_program_keeps_how_ctest_runs_it_relative_to_the_bundle(self):
        bundled, left_out, from_source = self.describe(test(
            "record_test.zh_CN_UTF_8",
            [self.wine_run, self.program, "--scenario", wine(self.source + "/examples/policy-change.ini"),
             "--outside", "Z:\\elsewhere\\file.ini"],
            ENVIRONMENT=[f"ORVEL_WINEPREFIX={self.build}/wineprefix", f"ORVEL_DLL={wine(self.build)}\\orvel.dll",
                         f"ORVEL_EXAMPLES={wine(self.source)}\\examples", "LANG=zh_CN.UTF-8",
                         "LC_ALL=zh_CN.UTF-8", "GTEST_FILTER=-RecordWithoutVesk.*:A.b"],
            FIXTURES_REQUIRED=["wine"], RESOURCE_LOCK=["orvel_record_agent"], TIMEOUT=300.0,
            WORKING_DIRECTORY=os.path.join(self.build, "tests", "win32")))
        self.assertEqual(left_out, [])
        self.assertEqual(bundled, [{
            "name": "record_test.zh_CN_UTF_8",
            "program": "{root}\\tests\\win32\\record_test.exe",
            "arguments": ["--scenario", "{root}\\examples\\policy-change.ini", "--outside", "Z:\\elsewhere\\file.ini"],
            "environment": {"ORVEL_DLL": "{root}\\orvel.dll", "ORVEL_EXAMPLES": "{root}\\examples",
                            "LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8",
                            "GTEST_FILTER": "-RecordWithoutVesk.*:A.b"},
            "working_directory": "{root}\\tests\\win32",
            "timeout_s": 300.0,
            "code_page": 936,
            "locks": ["orvel_record_agent"],
        }])
        self.assertEqual(from_source, {"examples", os.path.join("examples", "policy-change.ini")})

    def test_the_code_page_comes_from_the_locale_or_the_label(self):
        cases = [
            (["LANG=C.UTF-8", "LC_ALL=C.UTF-8"], [], 1252),
            (["LANG=zh_CN.UTF-8"], [], 936),
            ([], [], None),
            (["LANG=C.UTF-8", "LC_ALL=C.UTF-8"], ["windows_code_page=936"], 936),
            ([], ["slow", "windows_code_page=1252"], 1252),
        ]
        for environment, labels, code_page in cases:
            with self.subTest(environment=environment, labels=labels):
                (entry,), _, _ = self.describe(test("t", [self.wine_run, self.program], ENVIRONMENT=environment,
                                                    LABELS=labels))
                self.assertEqual(entry.get("code_page"), code_page)

    def test_a_locale_without_a_known_code_page_or_two_locales_stop_the_bundle(self):
        for environment in (["LANG=de_DE.UTF-8"], ["LANG=C.UTF-8", "LC_ALL=zh_CN.UTF-8"]):
            with self.subTest(environment):
                with self.assertRaises(BundleError):
                    self.describe(test("t", [self.wine_run, self.program], ENVIRONMENT=environment))

    def test_ctests_default_limit_when_a_test_sets_none(self):
        (entry,), _, _ = self.describe(test("t", [self.wine_run, self.program]))
        self.assertEqual(entry["timeout_s"], 1500.0)


class LeftOut(Fixture):
    def test_what_needs_the_build_machine_is_left_out_with_the_reason(self):
        setup = test("fault_readonly_setup", [os.path.join(self.source, "tests", "win32", "readonly-vesk"), "lock"],
                     FIXTURES_SETUP=["orvel_readonly_vesk"])
        cases = [
            (test("wine_start", [self.wine_run, "--start"], FIXTURES_SETUP=["wine"]), "wineserver"),
            (test("load_time_code", ["/usr/bin/python3", "-B", "/x/load_time_code.py", "--dll", "a.dll"]),
             "a Python script on the build machine (load_time_code.py)"),
            (test("orvel_dll_stripped_size", ["/usr/bin/cmake", "-DLIMIT=5", "-P", "/x/stripped-size.cmake"]),
             "a CMake script on the build machine (stripped-size.cmake)"),
            (setup, "a shell script on the build machine (readonly-vesk)"),
            (test("fault_readonly_test", [self.wine_run, self.program],
                  FIXTURES_REQUIRED=["orvel_readonly_vesk", "wine"]),
             "needs the fixture orvel_readonly_vesk, which fault_readonly_setup makes on the build machine"),
            (test("foreign", [self.wine_run, "/opt/other/program.exe"]), "not a program of the build"),
        ]
        bundled, left_out, _ = self.describe(*[case for case, _ in cases])
        self.assertEqual(bundled, [])
        reasons = {entry["name"]: entry["reason"] for entry in left_out}
        self.assertEqual(sorted(reasons), sorted(case["name"] for case, _ in cases))
        for case, reason in cases:
            with self.subTest(case["name"]):
                self.assertIn(reason, reasons[case["name"]])


if __name__ == "__main__":
    unittest.main()
