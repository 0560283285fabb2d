#!/usr/bin/env python3
"""orvel-host as a script sees it: exit statuses, the --json document against docs/orvel-host.schema.json for
every status, bytes that are not UTF-8, --stable, a hanging and a crashing plug-in, Ctrl-C and the signals of a
CI runner, and a CI job's use: folders of scenarios, the JUnit report and golden copies. Runs orvel-host.exe under
Wine (cmake/wine-run) on scenario files it writes itself."""

import argparse
import json
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree

import jsonschema
import junitparser

ARGS = None
VALIDATOR = None
EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

ENROLL = """[policy]
plcId = 员工编号注册-华东
plcCRC = 77E0B4D2
state = enabled
functionId = 7
[params]
cycleTime = 30
forcetime = 2
registtype = 0
org = 1
name = 1
workid = 0
tel = 1
mail = 0
[user]
employee_number = E20417
[server]
answer = {"user":{"name":"李娜","tel":"021-55501234","orgPath":"华东分公司/财务部","workId":"E20417"}}
"""


def wine_path(path):
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


class Host:
    """Runs orvel-host.exe with arguments; scenario files are written into a temporary folder."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)

    def scenario(self, name, text):
        path = self.folder / name
        path.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)
        return wine_path(path)

    def command(self, *arguments):
        return [ARGS.wine_run, ARGS.host, *arguments]

    def run(self, *arguments, env=None):
        started = time.monotonic()
        done = subprocess.run(self.command(*arguments), capture_output=True, timeout=240, env=env)
        return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace"), time.monotonic() - started

    def json(self, *arguments, env=None):
        code, out, err, seconds = self.run("--json", *arguments, env=env)
        # Strict: any byte that is not UTF-8 fails here.
        document = json.loads(out.decode("utf-8"))
        errors = sorted(VALIDATOR.iter_errors(document), key=str)
        if errors:
            raise AssertionError("not valid against the schema: %s\n%s" % (errors[0], out.decode("utf-8")))
        return code, document, err, seconds


def unix_folder(windows_path):
    """A folder inside the Wine prefix (C:\\...) as a Unix path."""
    match = re.match(r"^[Cc]:\\(.*)$", windows_path)
    assert match, windows_path
    return pathlib.Path(os.environ["ORVEL_WINEPREFIX"]) / "drive_c" / match.group(1).replace("\\", "/")


def processes_of_prefix(prefix):
    """The processes that run in the Wine prefix (WINEPREFIX in their environment): wineserver, Wine's
    services and programs."""
    prefix = os.path.realpath(prefix)
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            environment = pathlib.Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
            command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if any(entry.startswith(b"WINEPREFIX=") and os.path.realpath(entry[11:].decode(errors="replace")) == prefix
               for entry in environment):
            found.append(f"{pid} {command.strip()}")
    return found


def processes_mentioning(text):
    listing = subprocess.run(["ps", "-eo", "stat=,args="], capture_output=True, text=True).stdout
    return [line for line in listing.splitlines() if text in line and not line.lstrip().startswith("Z")]


class ExitStatusesAndSchema(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.host = Host(self.temp.name)

    def tearDown(self):
        self.temp.cleanup()

    def test_every_exit_status_gives_one_valid_document(self):
        folder_as_file = self.host.scenario("not-a-folder", "")
        empty_folder = pathlib.Path(self.temp.name) / "no-scenarios"
        empty_folder.mkdir()
        cases = [
            # name, arguments, exit status, status, a text the error holds
            ("expectations hold", ["--pretty", self.host.scenario("ok.ini", ENROLL + "[expect]\nnotifications = 1\n"
                                                      "record.usercode = E20417\nrecord.name = absent\n"
                                                      "log = 重新注册成功\n")], 0, "ok", None),
            ("an expectation fails", [self.host.scenario("fails.ini", ENROLL + "[expect]\nnotifications = 2\n"
                                                         "log = 重新注册成功\n")],
             1, "expectation_failed", None),
            ("unknown key", [self.host.scenario("bad.ini", "[server]\nstauts = 0\n")], 2, "scenario_error",
             "bad.ini:2: [server] stauts: unknown key"),
            ("unterminated quotation mark", [self.host.scenario("quote.ini", '[server]\nanswer = "{}\n')], 2,
             "scenario_error", "quote.ini:2: [server] answer: unterminated quotation mark"),
            ("UTF-16 file", [self.host.scenario("utf16.ini", "[host]\nruns = 1\n".encode("utf-16"))], 2,
             "scenario_error", "utf16.ini:1: not UTF-8 text"),
            ("binary file", [self.host.scenario("binary.ini", b"[host]\nruns\x00\x01\x02\n")], 2, "scenario_error",
             "binary.ini:2: [host] not UTF-8 text: byte 0x00 at column 5"),
            ("a folder without scenarios", [wine_path(empty_folder)], 2, "scenario_error",
             "holds no scenario (*.ini)"),
            ("unknown option", ["--jsn", self.host.scenario("x.ini", ENROLL)], 2, "scenario_error",
             "unknown option --jsn"),
            ("--keep-record without --layout", ["--keep-record", self.host.scenario("k.ini", ENROLL)], 2,
             "scenario_error", "--keep-record needs --layout DIR"),
            ("--layout names a file", ["--layout", folder_as_file, self.host.scenario("y.ini", ENROLL)], 2,
             "scenario_error", "is a file, not a folder"),
            ("plug-in crashes", ["--plugin", wine_path(ARGS.crashing_plugin), self.host.scenario("c.ini", ENROLL)],
             3, "run_failed", "the plug-in crashed (exception 0xC0000005) during HandleMessage(execute) in run 1"),
            ("plug-in missing", ["--plugin", wine_path(pathlib.Path(self.temp.name) / "none.dll"),
                                 self.host.scenario("z.ini", ENROLL)], 3, "run_failed", "does not exist"),
        ]
        for name, arguments, exit_code, status, error in cases:
            with self.subTest(name):
                code, document, err, _ = self.host.json(*arguments)
                self.assertEqual(code, exit_code, err)
                self.assertEqual(document["exit_code"], exit_code)
                self.assertEqual(document["status"], status)
                if status != "run_failed":
                    self.assertIsNone(document["unfinished"])
                if error is None:
                    self.assertIsNone(document["error"])
                    self.assertEqual(len(document["runs"]), 1)
                    self.assertEqual(document["systemCodePage"], 936, "936 by default, whatever LANG says")
                else:
                    self.assertIn(error, document["error"])
                    self.assertIn(error, err, "standard error says it too")

    def test_expectations_report_expected_and_actual(self):
        code, document, err, _ = self.host.json(self.host.scenario("e.ini", ENROLL + "[expect]\nnotifications = 2\n"
                                                                   "record.crc = 77E0B4D2\nlog = 没有这一行\n"))
        self.assertEqual(code, 1, err)
        results = {e["key"]: (e["expected"], e["actual"], e["held"]) for e in document["expectations"]}
        self.assertEqual(results["notifications"], ("2", "1", False))
        self.assertEqual(results["record.crc"], ("77E0B4D2", "77E0B4D2", True))
        self.assertEqual(results["log"], ("没有这一行", "(no log line contains it)", False))
        self.assertEqual(document["summary"]["expectations"], 3)
        self.assertEqual(document["summary"]["expectations_failed"], 2)

    def test_an_answer_of_invalid_bytes_is_shown_with_its_bytes(self):
        code, document, err, _ = self.host.json(self.host.scenario("ff.ini", ENROLL.replace(
            'answer = {"user"', 'answer = "\\xFF\\xFEok"\nx = {"user"').replace("x = ", "; ")))
        self.assertIn(code, (0, 1), err)
        self.assertEqual(document["server"]["answer"], "\ufffdok")
        self.assertEqual(document["server"]["answer_hex"], "FFFE6F6B")
        self.assertEqual(document["runs"][0]["server"]["answer_hex"], "FFFE6F6B")

    def test_stable_output_is_equal_across_two_runs(self):
        text = "[host]\nruns = 2\nquiet_ms = 300\n" + ENROLL
        scenario = self.host.scenario("stable.ini", text)
        # The same scenario from another folder, and the same plug-in from another folder too.
        (pathlib.Path(self.temp.name) / "elsewhere").mkdir()
        moved_plugin = pathlib.Path(self.temp.name) / "elsewhere" / "orvel.dll"
        moved_plugin.write_bytes((pathlib.Path(ARGS.host).parent / "orvel.dll").read_bytes())
        moved = self.host.scenario("elsewhere/stable.ini", text)
        for mode in ([], ["--json"]):
            with self.subTest(mode=mode):
                first = self.host.run("--stable", *mode, scenario)
                second = self.host.run("--stable", *mode, "--plugin", wine_path(moved_plugin), moved)
                self.assertEqual(first[0], 0, first[2])
                self.assertEqual(first[1], second[1])
                self.assertNotIn(b"Temp\\", first[1])
                self.assertNotIn(b" ms", first[1])
                self.assertNotIn(b"elsewhere", second[1], "no folder names")
                self.assertNotIn(b".cpp", first[1], "no source positions")
                sources = self.host.run("--stable", "--sources", *mode, scenario)
                self.assertIn(b"cycle.cpp", sources[1], "--sources keeps them")
        plain = [self.host.run("--json", scenario)[1] for _ in range(2)]
        self.assertNotEqual(plain[0], plain[1], "without --stable the folder and the times differ")

    def test_nothing_happened_is_asserted_and_a_request_is_compared_as_bytes(self):
        outage = ENROLL.replace("[server]\n", "[server]\nstatus = 500\n")
        cases = [
            # name, scenario, code page, exit status, {key: held}
            ("an outage sends one request and nothing else", outage + "[expect]\nrequests = 1\nreginfo = absent\n"
             "log.none = 重新注册成功\nlog.none.2 = 通知框架成功\n", 936, 1,
             {"requests": True, "reginfo": True, "log.none": True, "log.none.2": False}),
            ("a missing library sends no request", ENROLL.replace("[server]\n", "[server]\nlibrary = missing\n") +
             "[expect]\nrequest = absent\nreginfo = absent\nrequests = 0\n", 936, 0,
             {"request": True, "reginfo": True, "requests": True}),
            ("the report's bytes under 1252", ENROLL.replace("E20417", "Müller01") +
             '[expect]\nrequest = "{\\"step\\":\\"checkWorkId\\",\\"workId\\":\\"M\\xFCller01\\"}\\x0A"\n',
             1252, 0, {"request": True}),
            ("the text under 1252", ENROLL.replace("E20417", "Müller01") +
             '[expect]\nrequest = "{\\"step\\":\\"checkWorkId\\",\\"workId\\":\\"Müller01\\"}\\n"\n', 1252, 0,
             {"request": True}),
        ]
        for name, text, code_page, exit_code, held in cases:
            with self.subTest(name):
                code, document, err, _ = self.host.json("--codepage", str(code_page),
                                                        self.host.scenario("nothing.ini", text))
                self.assertEqual(code, exit_code, err)
                self.assertEqual({e["key"]: e["held"] for e in document["expectations"]}, held,
                                 json.dumps(document["expectations"], ensure_ascii=False))

    def test_texts_the_code_page_cannot_carry_are_warned_of(self):
        scenario = self.host.scenario("lossy.ini", ENROLL.replace("E20417", "张伟01"))
        code, document, err, _ = self.host.json("--codepage", "1252", scenario)
        self.assertIn(code, (0, 1), err)
        self.assertEqual([(w["key"], w["value"], w["codePage"], w["becomes"]) for w in document["warnings"]],
                         [("employee_number", "张伟01", 1252, "??01")])
        text = self.host.run("--stable", "--codepage", "1252", scenario)[1].decode("utf-8")
        self.assertIn('warning: lossy.ini:16: [user] employee_number: "张伟01" cannot be written in code page 1252',
                      text)
        self.assertEqual(self.host.json(scenario)[1]["warnings"], [], "936 carries it")

    def test_a_hanging_plugin_fails_the_run_within_the_timeout_and_leaves_nothing(self):
        scenario = self.host.scenario("hang.ini", "[host]\ncall_timeout_ms = 2000\n[policy]\nstate = enabled\n")
        # Under zh_CN.UTF-8 the driving copy is started directly, under C.UTF-8 through Wine's loader.
        for locale in ("zh_CN.UTF-8", "C.UTF-8"):
            with self.subTest(locale=locale):
                env = dict(os.environ, LANG=locale, LC_ALL=locale)
                code, document, err, seconds = self.host.json("--plugin", wine_path(ARGS.hanging_plugin), scenario,
                                                              env=env)
                self.assertEqual(code, 3, err)
                self.assertEqual(document["status"], "run_failed")
                self.assertIn("HandleMessage(execute) in run 1 within 2000 ms", document["error"])
                self.assertEqual(document["unfinished"]["run"], 1)
                self.assertEqual([line["text"] for line in document["unfinished"]["log"]], ["hanging in execute"],
                                 "the log of the run the hang cut short")
                self.assertLess(seconds, 60)
                folder = unix_folder(document["layout"])
                self.assertFalse(folder.exists(), "the temporary agent folder is removed")
                self.assertEqual(processes_mentioning(folder.name), [], "nothing of the run is left running")


class Suites(unittest.TestCase):
    """A CI job's use: several scenarios or a folder of them in one call, --stable reports compared run to run."""

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.host = Host(self.temp.name)

    def tearDown(self):
        self.temp.cleanup()

    def test_several_scenarios_run_in_turn_and_end_with_the_worst_status(self):
        folder = pathlib.Path(self.temp.name) / "suite"
        folder.mkdir()
        quick = "[host]\nquiet_ms = 300\n" + ENROLL
        (folder / "b-fails.ini").write_text(quick + "[expect]\nnotifications = 2\n", encoding="utf-8")
        (folder / "a-ok.ini").write_text(quick + "[expect]\nnotifications = 1\n", encoding="utf-8")
        (folder / "c-bad.ini").write_text("[server]\nstauts = 0\n", encoding="utf-8")
        (folder / "notes.txt").write_text("not a scenario", encoding="utf-8")
        single = self.host.scenario("d-single.ini", quick)
        order = ["a-ok.ini", "b-fails.ini", "c-bad.ini", "d-single.ini"]

        code, document, err, _ = self.host.json("--stable", wine_path(folder), single)
        self.assertEqual(code, 2, err)
        self.assertEqual((document["exit_code"], document["status"]), (2, "scenario_error"), "the worst of them")
        self.assertEqual([entry["scenario"] for entry in document["scenarios"]], order, "a folder in name order")
        self.assertEqual([entry["status"] for entry in document["scenarios"]],
                         ["ok", "expectation_failed", "scenario_error", "ok"])
        self.assertTrue(document["scenarios"][2]["error"].startswith("c-bad.ini:2: [server] stauts: unknown key"),
                        "--stable names the scenario by its file name: " + document["scenarios"][2]["error"])
        self.assertEqual(document["summary"], {"scenarios_planned": 4, "scenarios_run": 4, "ok": 2,
                                               "expectation_failed": 1, "scenario_error": 1, "run_failed": 0})

        code, out, err, _ = self.host.run("--stable", wine_path(folder), single)
        text = out.decode("utf-8")
        self.assertEqual(code, 2, err)
        self.assertEqual(re.findall(r"^scenario: +(\S+)$", text, re.M), ["a-ok.ini", "b-fails.ini", "d-single.ini"])
        self.assertEqual(len(re.findall(r"^== (ok|expectation_failed|scenario_error) \(exit \d\)", text, re.M)), 4)
        self.assertIn("c-bad.ini:2: [server] stauts: unknown key", err)
        self.assertTrue(text.endswith("\n=== scenario_error (exit 2): 4 of 4 scenarios ran: 2 ok, "
                                      "1 expectation_failed, 1 scenario_error\n"), text[-300:])


    def suite(self):
        """A folder of four scenarios: one holds, one fails an expectation, one cannot be used, one's run fails."""
        folder = pathlib.Path(self.temp.name) / "suite"
        folder.mkdir()
        quick = "[host]\nquiet_ms = 300\n" + ENROLL
        (folder / "a-ok.ini").write_text(quick + "[expect]\nnotifications = 1\nlog = 重新注册成功\n", encoding="utf-8")
        (folder / "b-fails.ini").write_text(quick + "[expect]\nnotifications = 2\nrecord.usercode = E<0>&\"\n",
                                            encoding="utf-8")
        (folder / "c-bad.ini").write_text("[server]\nstauts = 0\n", encoding="utf-8")
        (folder / "d-no-plugin.ini").write_text("[host]\nplugin = none.dll\n", encoding="utf-8")
        return folder

    def test_junit_report_has_a_suite_per_scenario_and_a_case_per_expectation(self):
        report = pathlib.Path(self.temp.name) / "junit.xml"
        code, _, err, _ = self.host.run("--stable", "--junit", wine_path(report), wine_path(self.suite()))
        self.assertEqual(code, 3, err)
        root = xml.etree.ElementTree.parse(report).getroot()  # well-formed XML, or this raises
        self.assertEqual(root.tag, "testsuites")
        suites = {suite.get("name"): suite for suite in root.findall("testsuite")}
        self.assertEqual(list(suites), ["a-ok.ini", "b-fails.ini", "c-bad.ini", "d-no-plugin.ini"])
        cases = {name: [(case.get("classname"), case.get("name"), [child.tag for child in case])
                        for case in suite.findall("testcase")] for name, suite in suites.items()}
        self.assertEqual(cases["a-ok.ini"], [("a-ok.ini", "notifications (line 22)", []),
                                             ("a-ok.ini", "log (line 23)", []), ("a-ok.ini", "runs", [])])
        self.assertEqual(cases["b-fails.ini"], [("b-fails.ini", "notifications (line 22)", ["failure"]),
                                                ("b-fails.ini", "record.usercode (line 23)", ["failure"]),
                                                ("b-fails.ini", "runs", [])])
        self.assertEqual(cases["c-bad.ini"], [("c-bad.ini", "scenario", ["error"])])
        self.assertEqual(cases["d-no-plugin.ini"], [("d-no-plugin.ini", "runs", ["error"])])
        failure = suites["b-fails.ini"].find("testcase/failure")
        self.assertEqual(failure.get("message"), 'expected "2", actual "1"')
        self.assertIn("expected: 2\nactual:   1", failure.text)
        special = suites["b-fails.ini"].findall("testcase/failure")[1]
        self.assertIn('expected: E<0>&"\nactual:   E20417', special.text, "special characters survive")
        self.assertIn("[server] stauts: unknown key", suites["c-bad.ini"].find("testcase/error").get("message"))
        self.assertEqual(suites["d-no-plugin.ini"].find("testcase/error").get("type"), "run_failed")
        for suite in suites.values():
            self.assertEqual(int(suite.get("tests")), len(suite.findall("testcase")))
            self.assertEqual(int(suite.get("failures")), len(suite.findall("testcase/failure")))
            self.assertEqual(int(suite.get("errors")), len(suite.findall("testcase/error")))
        self.assertEqual((root.get("tests"), root.get("failures"), root.get("errors")), ("8", "2", "2"))
        # As a JUnit reader of CI systems takes it.
        parsed = junitparser.JUnitXml.fromfile(str(report))
        read = {suite.name: (suite.tests, suite.failures, suite.errors) for suite in parsed}
        self.assertEqual(read, {"a-ok.ini": (3, 0, 0), "b-fails.ini": (3, 2, 0), "c-bad.ini": (1, 0, 1),
                                "d-no-plugin.ini": (1, 0, 1)})
        results = {case.name: [type(result).__name__ for result in case.result]
                   for suite in parsed for case in suite if suite.name == "b-fails.ini"}
        self.assertEqual(results["notifications (line 22)"], ["Failure"])

    def test_golden_copies_are_written_then_compared(self):
        folder = self.suite()
        (folder / "c-bad.ini").unlink()
        (folder / "d-no-plugin.ini").unlink()
        golden = pathlib.Path(self.temp.name) / "golden"
        code, out, err, _ = self.host.run("--golden", wine_path(golden), "--update-golden", wine_path(folder))
        self.assertEqual(code, 1, "b-fails.ini's expectation still fails: " + err)
        self.assertEqual(sorted(path.name for path in golden.iterdir()), ["a-ok.txt", "b-fails.txt"])
        written = (golden / "a-ok.txt").read_text(encoding="utf-8")
        self.assertIn("scenario:     a-ok.ini\n", written)
        self.assertTrue(written.endswith("expectations held, 0 failed\n"), written[-200:])
        self.assertNotIn(" ms", written, "a --stable report")

        code, document, err, _ = self.host.json("--golden", wine_path(golden), wine_path(folder / "a-ok.ini"))
        self.assertEqual(code, 0, err)
        self.assertEqual(document["golden"], {"file": "a-ok.txt", "held": True, "written": False, "missing": False})
        # A checkout with CR LF line ends holds too.
        (golden / "a-ok.txt").write_bytes(written.replace("\n", "\r\n").encode("utf-8"))
        self.assertEqual(self.host.run("--golden", wine_path(golden), wine_path(folder / "a-ok.ini"))[0], 0)

        changed = written.replace("0x10001  域信息重新注册策略-重新注册成功", "0x10001  域信息重新注册策略-重新注册失败")
        self.assertNotEqual(changed, written)
        (golden / "a-ok.txt").write_text(changed, encoding="utf-8")
        code, out, err, _ = self.host.run("--golden", wine_path(golden), wine_path(folder / "a-ok.ini"))
        line = changed[:changed.index("重新注册失败")].count("\n") + 1
        self.assertEqual(code, 1, err)
        self.assertIn("golden copy a-ok.txt: FAILED, differs from line %d (character " % line, out.decode("utf-8"))
        self.assertIn('重新注册失败\\x0A  -- notification…", actual "…0001  域信息重新注册策略-重新注册成功\\x0A',
                      out.decode("utf-8"), "the window around the difference, as for long values")
        code, document, err, _ = self.host.json("--golden", wine_path(golden), wine_path(folder / "a-ok.ini"))
        self.assertEqual((code, document["status"], document["golden"]["held"], document["golden"]["line"]),
                         (1, "expectation_failed", False, line))

        (golden / "a-ok.txt").unlink()
        code, out, err, _ = self.host.run("--golden", wine_path(golden), wine_path(folder / "a-ok.ini"))
        self.assertEqual(code, 1, err)
        self.assertIn("golden copy a-ok.txt: FAILED, there is none (--update-golden writes it)", out.decode("utf-8"))

    def test_stable_output_names_the_agent_folder_as_agent(self):
        # The record's path in the plug-in's log line names the temporary agent folder.
        example = wine_path(EXAMPLES / "record-folder-missing.ini")
        for mode in ([], ["--json"]):
            with self.subTest(mode=mode):
                first, second = (self.host.run("--stable", *mode, example) for _ in range(2))
                self.assertEqual(first[0], 0, first[2])
                self.assertIn("写入本地记录失败-<agent>\\vesk\\orvel.ini".encode() if not mode else
                              "写入本地记录失败-<agent>\\\\vesk\\\\orvel.ini".encode(), first[1])
                self.assertNotIn(b"orvel-host-", first[1], "no temporary folder's name")
                self.assertEqual(first[1], second[1])
        plain = self.host.run(example)[1]
        self.assertNotIn(b"<agent>", plain, "without --stable the folder is named")


class CtrlC(unittest.TestCase):
    SCENARIO = "[host]\nruns = 20\nquiet_ms = 300\n[policy]\nstate = enabled\n"

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.host = Host(self.temp.name)

    def tearDown(self):
        self.temp.cleanup()

    def interrupt_after(self, arguments, ready):
        process = subprocess.Popen(self.host.command(*arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out = b""
        deadline = time.monotonic() + 60
        while not ready(out) and time.monotonic() < deadline:
            line = process.stdout.readline()
            if not line:
                break
            out += line
        process.send_signal(signal.SIGINT)
        rest, err = process.communicate(timeout=60)
        return process.returncode, out + rest, err.decode("utf-8", "replace")

    def test_ctrl_c_reports_the_finished_runs_and_cleans_up(self):
        scenario = self.host.scenario("long.ini", self.SCENARIO)
        code, out, err = self.interrupt_after([scenario], lambda out: b"== run 3 of 20" in out)
        text = out.decode("utf-8")
        self.assertRegex(text, r"== run \d+ of 20 did not finish; its log so far", "the run it cut short")
        self.assertEqual(code, 3, err)
        self.assertIn("== run 2 of 20", text, "runs are shown as they finish")
        summary = re.search(r"== run_failed \(exit 3\): (\d+) of 20 runs finished.*interrupted \(Ctrl-C\)", text)
        self.assertIsNotNone(summary, text)
        self.assertGreaterEqual(int(summary.group(1)), 2)
        self.assertLess(int(summary.group(1)), 20)
        folder = unix_folder(re.search(r"agent folder: (\S+)", text).group(1))
        self.assertFalse(folder.exists(), "the temporary agent folder is removed")
        self.assertEqual(processes_mentioning(folder.name), [])

    def test_sigterm_and_sighup_to_the_process_group_end_the_runs_as_ctrl_c_does(self):
        scenario = self.host.scenario("long.ini", self.SCENARIO)
        for sent in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sent.name):
                # A group of its own, as a CI runner's job: the signal goes to every process in it.
                process = subprocess.Popen(self.host.command("--json", scenario), stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, start_new_session=True)
                interrupt = threading.Timer(3, lambda: os.killpg(process.pid, sent))
                interrupt.start()
                out, err = process.communicate(timeout=120)
                interrupt.cancel()
                document = json.loads(out.decode("utf-8"))
                VALIDATOR.validate(document)
                self.assertEqual(process.returncode, 3, err)
                self.assertIn("interrupted (%s) after " % sent.name, document["error"])
                self.assertLess(document["summary"]["runs_finished"], 20)
                self.assertIsNotNone(document["unfinished"], "the run it cut short")
                self.assertEqual(document["unfinished"]["run"], document["summary"]["runs_finished"] + 1)
                folder = unix_folder(document["layout"])
                self.assertFalse(folder.exists(), "the temporary agent folder is removed")
                self.assertEqual(processes_mentioning(folder.name), [])

    def test_a_run_cut_short_by_sigterm_keeps_its_log_and_calls(self):
        # Hangs the watchdog would end only after a minute: the runner's timeout comes first.
        slow = ENROLL.replace("[server]\n", "[server]\ndelay_ms = 60000\n")
        cases = [
            # name, scenario, plug-in, a log line of the cut run, what the libraries received so far
            ("the plug-in hangs", "[host]\ncall_timeout_ms = 60000\n[policy]\nstate = enabled\n",
             ["--plugin", wine_path(ARGS.hanging_plugin)], "hanging in execute", []),
            ("the server does not answer", "[host]\nwait_ms = 120000\n" + slow, [], "域信息重新注册策略-ini 1",
             ["call", "code", "create", "request", "subcode", "value"]),
        ]
        for name, text, plugin, logged, received in cases:
            with self.subTest(name):
                scenario = self.host.scenario("cut.ini", text)
                process = subprocess.Popen(self.host.command("--json", *plugin, scenario), stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, start_new_session=True)
                interrupt = threading.Timer(4, lambda: os.killpg(process.pid, signal.SIGTERM))
                interrupt.start()
                started = time.monotonic()
                out, err = process.communicate(timeout=120)
                interrupt.cancel()
                document = json.loads(out.decode("utf-8"))
                VALIDATOR.validate(document)
                self.assertEqual(process.returncode, 3, err)
                self.assertEqual(document["error"], "interrupted (SIGTERM) after 0 of 1 runs")
                self.assertEqual(document["unfinished"]["run"], 1)
                self.assertIn(logged, [line["text"] for line in document["unfinished"]["log"]])
                self.assertEqual(sorted(call["what"] for call in document["unfinished"]["received"]), received)
                self.assertLess(time.monotonic() - started, 30, "the hang did not hold the report up")
                folder = unix_folder(document["layout"])
                self.assertFalse(folder.exists(), "the temporary agent folder is removed")
                self.assertEqual(processes_mentioning(folder.name), [])

    def test_ctrl_c_under_json_still_gives_the_document(self):
        scenario = self.host.scenario("long.ini", self.SCENARIO)
        process = subprocess.Popen(self.host.command("--json", scenario), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        interrupt = threading.Timer(3, lambda: process.send_signal(signal.SIGINT))
        interrupt.start()
        out, err = process.communicate(timeout=120)
        interrupt.cancel()
        code = process.returncode
        document = json.loads(out.decode("utf-8"))
        VALIDATOR.validate(document)
        self.assertEqual(code, 3, err)
        self.assertEqual(document["status"], "run_failed")
        self.assertIn("interrupted (Ctrl-C)", document["error"])
        self.assertEqual(len(document["runs"]), document["summary"]["runs_finished"])


class WineRun(unittest.TestCase):
    """cmake/wine-run finds the build's prefix by itself, gives a program outside any build (the release
    kit's) one in the user's cache, leaves nothing of Wine running, and its own failures exit 3 naming the
    cause."""

    def test_a_program_outside_any_build_gets_a_prefix_of_its_folder_and_leaves_nothing_running(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            cache = root / "cache"
            kits = [root / "kit-one" / "tools", root / "kit-two" / "tools"]
            for kit in kits:
                kit.mkdir(parents=True)
                (kit / "orvel-host.exe").write_bytes(pathlib.Path(ARGS.host).read_bytes())
            env = {k: v for k, v in os.environ.items() if k != "ORVEL_WINEPREFIX"}
            env["XDG_CACHE_HOME"] = str(cache)
            # First the set-up of a fresh prefix, then the same kit again, then another kit's own prefix.
            steps = [(kits[0], True), (kits[0], False), (kits[1], True)]
            for kit, fresh in steps:
                with self.subTest(kit=kit.parent.name, fresh=fresh):
                    done = subprocess.run(["bash", ARGS.wine_run, "orvel-host.exe", "--help"], cwd=kit, env=env,
                                          capture_output=True, timeout=240)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertIn(b"usage: orvel-host", done.stdout)
                    prefixes = sorted((cache / "orvel").glob("wineprefix-*"))
                    self.assertEqual(len(prefixes), 1 + (kit == kits[1]), prefixes)
                    prefix = prefixes[0] if kit == kits[0] else next(p for p in prefixes if str(p) in done.stderr.decode())
                    self.assertEqual(b"preparing the Wine prefix" in done.stderr, fresh, done.stderr)
                    self.assertEqual(processes_of_prefix(prefix), [], "left running after wine-run returned")

    def test_without_orvel_wineprefix_the_build_s_prefix_is_used(self):
        env = {k: v for k, v in os.environ.items() if k != "ORVEL_WINEPREFIX"}
        done = subprocess.run([ARGS.wine_run, ARGS.host, "--help"], capture_output=True, timeout=120, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"usage: orvel-host", done.stdout)
        self.assertEqual(done.stderr, b"", "the build's prefix exists: nothing to prepare")

    def test_its_own_failures_exit_3_and_name_the_cause(self):
        with tempfile.TemporaryDirectory() as folder:
            outside = pathlib.Path(folder) / "tool.exe"
            outside.write_bytes(b"MZ")
            env = {k: v for k, v in os.environ.items() if k != "ORVEL_WINEPREFIX"}
            cases = [
                ([], env, "no program given"),
                ([str(pathlib.Path(folder) / "none.exe"), "--json"], os.environ, "no such program"),
                ([str(outside)], dict(env, XDG_CACHE_HOME=str(outside)), "cannot create the Wine prefix"),
                (["--start"], env, "--start needs ORVEL_WINEPREFIX"),
                ([ARGS.host], dict(env, PATH=folder), "Wine is not installed"),
            ]
            for arguments, environment, cause in cases:
                with self.subTest(cause):
                    done = subprocess.run(["/bin/bash", ARGS.wine_run, *arguments], capture_output=True,
                                          timeout=60, env=environment)
                    self.assertEqual(done.returncode, 3, done.stderr)
                    self.assertIn(cause, done.stderr.decode("utf-8"))


def main():
    global ARGS, VALIDATOR
    parser = argparse.ArgumentParser()
    for option in ("--host", "--hanging-plugin", "--crashing-plugin", "--schema", "--wine-run"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("host", "hanging_plugin", "crashing_plugin", "schema", "wine_run"):
        setattr(ARGS, name, str(pathlib.Path(getattr(ARGS, name)).resolve()))
    schema = json.loads(pathlib.Path(ARGS.schema).read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    VALIDATOR = jsonschema.Draft202012Validator(schema)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
