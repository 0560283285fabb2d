#!/usr/bin/env python3
"""Tests of guide_check.py on small project trees: the check must fail for each way the guide can drift
from the code, and pass when it does not."""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_check  # noqa: E402

P = guide_check.LOG_PREFIX

CATALOGUE_SOURCE = textwrap.dedent('''\
    // "%(p)s-不是日志" in a comment is no entry
    #include "host/host_bus.h"
    namespace orvel::log_lines {
    inline constexpr LogLine<> kOpened{kLifecycleLevel, u"%(p)s:Open"};
    inline constexpr LogLine<> kEmployeeNumberMode{kDetailLevel, u"%(p)s-策略开启"};
    inline constexpr LogLine<> kDomainAccountMode{kDetailLevel,
                                                  u"%(p)s-Quessa"};
    inline constexpr LogLine<Text> kServerAnswer{kDetailLevel, u"%(p)s-服务器返回-%%s"};
    /* inline constexpr LogLine<> kOld{kDetailLevel, u"%(p)s-旧的文字"}; stays out too */
    inline constexpr LogLine<> kLong{
        kDetailLevel,
        u"%(p)s-很长的"
        u"一行"};
    inline constexpr LogLine<Text, Number> kNoPrefix{kDetailLevel, u"no prefix-%%s-%%d"};
    }
    ''') % {"p": P}

# Code that writes the lines by name, with literals of its own that are no log texts.
CYCLE_SOURCE = textwrap.dedent('''\
    void Run(Services& services, bool first) {
      Log(services.bus, ORVEL_HERE, first ? log_lines::kEmployeeNumberMode : log_lines::kDomainAccountMode);
      const char* path = "a/b(c)//d";
      const char16_t* other = u"not a log text";
      const char* titles = u8"%(p)s-u8 is no log format";
    }
    ''') % {"p": P}

# Each text with the level word its line is written with.
CODE_TEXTS = {P + ":Open": "0x10000", P + "-策略开启": "0x10001", P + "-Quessa": "0x10001",
              P + "-服务器返回-%s": "0x10001", P + "-很长的一行": "0x10001", "no prefix-%s-%d": "0x10001"}
LEVELS_SOURCE = "constexpr uint32_t kLifecycleLevel = 0x10000;\nconstexpr uint32_t kDetailLevel = 0x10001;\n"

SCENARIO = "; a scenario\n[host]\nruns = 1\n"


def guide(log_rows, extra="", troubleshooting=None):
    """A guide whose log table lists `log_rows` ({text: level}, or texts with the level of CODE_TEXTS)."""
    levels = log_rows if isinstance(log_rows, dict) else {text: CODE_TEXTS.get(text, "0x10001") for text in log_rows}
    rows = "\n".join("| `%s` | %s | when | meaning |" % item for item in levels.items())
    if troubleshooting is None:
        troubleshooting = "### Nothing is registered\n\nRun `scripts/run-example examples/first.ini`.\n"
    return textwrap.dedent('''\
        # Operating Orvel

        ## Log lines

        | text | level | when | meaning |
        |---|---|---|---|
        %s

        ## Troubleshooting

        %s
        %s
        ''') % (rows, troubleshooting, extra)


class Tree:
    """A project folder with plug-in code, a tools/ folder, an example and a guide."""

    def __init__(self, guide_text, sources=None):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        files = {"reregist/cycle.cpp": CYCLE_SOURCE,
                 "host/log_lines.h": CATALOGUE_SOURCE,
                 "host/host_bus.h": LEVELS_SOURCE,
                 "tools/orvel_host/report.cpp": 'auto t = u"%s-只在模拟器里";\n' % P,
                 "tests/native/cycle_test.cpp": 'Expect(u"%s-只在测试里");\n' % P,
                 "build/win32/generated.cpp": 'auto t = u"%s-生成的";\n' % P,
                 "examples/first.ini": SCENARIO,
                 "docs/operations.md": guide_text}
        files.update(sources or {})
        for name, text in files.items():
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def problems(self):
        return guide_check.check_logs(self.root)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.folder.cleanup()


class CodeTextsTest(unittest.TestCase):
    def test_reads_every_entry_of_the_catalogue_with_its_level(self):
        with Tree(guide(CODE_TEXTS)) as tree:
            texts, _, problems = guide_check.code_log_texts(tree.root)
            self.assertEqual(problems, [])
            self.assertEqual({text: "0x%X" % level for text, (_, _, level, _) in texts.items()}, CODE_TEXTS)
            self.assertEqual(texts[P + "-Quessa"], ("host/log_lines.h", 6, 0x10001, "kDomainAccountMode"))

    def test_escapes_are_read_as_the_compiler_reads_them(self):
        source = 'inline constexpr LogLine<> kA{kDetailLevel, u"%s-\\x41\\u4E2D\\"q\\""};' % P
        entries, problems = guide_check.catalogue_entries(source)
        self.assertEqual(([e.text for e in entries], problems), ([P + '-A中"q"'], []))

    def test_a_declaration_it_cannot_read_is_a_problem(self):
        for wrong in ('inline constexpr LogLine<> kA{kDetailLevel, kSomeText};',
                      'inline constexpr LogLine<> kA{kDetailLevel, u8"%s-x"};' % P,
                      'inline constexpr LogLine<> kA{kDetailLevel, u"%s-x", 3};' % P,
                      'inline constexpr LogLine<> kA{0x10001, u"%s-x"};' % P):
            with self.subTest(wrong=wrong):
                entries, problems = guide_check.catalogue_entries(wrong)
                self.assertEqual(entries, [])
                self.assertEqual(len(problems), 1, problems)
                self.assertIn("host/log_lines.h:1: a declaration that is not of the form", problems[0])

    def test_a_log_text_outside_the_catalogue_is_a_problem_in_any_plugin_folder(self):
        stray = {"newlayer/extra.cpp": 'bus.Log(ORVEL_HERE, kDetailLevel, u"%s-绕过目录");\n' % P}
        with Tree(guide(CODE_TEXTS), stray) as tree:
            problems = tree.problems()
            self.assertEqual(len(problems), 1, problems)
            self.assertIn("newlayer/extra.cpp:1: the log text '%s-绕过目录' is written outside the catalogue" % P,
                          problems[0])

    def test_a_text_declared_twice_or_with_an_unknown_level_is_a_problem(self):
        twice = CATALOGUE_SOURCE.replace("}\n", 'inline constexpr LogLine<> kAgain{kDetailLevel, u"%s:Open"};\n}\n' % P)
        unknown = CATALOGUE_SOURCE.replace("kOpened{kLifecycleLevel", "kOpened{kLoudLevel")
        for catalogue, expected in ((twice, "is declared twice"), (unknown, "names the level kLoudLevel")):
            with self.subTest(expected=expected), Tree(guide(CODE_TEXTS), {"host/log_lines.h": catalogue}) as tree:
                problems = tree.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])


class LogCheckTest(unittest.TestCase):
    def test_a_guide_that_lists_every_text_passes(self):
        with Tree(guide(CODE_TEXTS)) as tree:
            self.assertEqual(tree.problems(), [])

    def test_fails_when_a_log_text_of_the_code_is_missing(self):
        for missing in CODE_TEXTS:
            rest = [t for t in CODE_TEXTS if t != missing]
            with self.subTest(missing=missing), Tree(guide(rest)) as tree:
                problems = tree.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn("'%s' (k" % missing, problems[0])
                self.assertIn("is missing from the table", problems[0])
                self.assertIn("host/log_lines.h:", problems[0])

    def test_a_text_named_only_outside_the_table_counts_as_missing(self):
        text = P + "-Quessa"
        rest = [t for t in CODE_TEXTS if t != text]
        with Tree(guide(rest, extra="The mode's first line is `%s`.\n" % text)) as tree:
            self.assertEqual(len(tree.problems()), 1)
            self.assertIn("'%s' (kDomainAccountMode) is missing" % text, tree.problems()[0])

    def test_fails_on_a_text_the_code_no_longer_writes(self):
        for stale_guide in (guide(list(CODE_TEXTS) + [P + "-旧的文字"]),
                            guide(CODE_TEXTS, extra="If `%s-只在模拟器里` appears, ...\n" % P)):
            with self.subTest(stale_guide=stale_guide), Tree(stale_guide) as tree:
                problems = tree.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn("is no log text of the plug-in's code", problems[0])

    def test_excerpt_lines_must_come_from_a_format(self):
        good = "```text\n  0x10001  .\\reregist\\cycle.cpp:177  %s-服务器返回-{\"user\":[]}\n```\n" % P
        bad = "```text\n  0x10001  .\\reregist\\cycle.cpp:80  %s-获取员工编号和本地记录的不同\n```\n" % P
        with Tree(guide(CODE_TEXTS, extra=good)) as tree:
            self.assertEqual(tree.problems(), [])
        with Tree(guide(CODE_TEXTS, extra=bad)) as tree:
            self.assertEqual(len(tree.problems()), 1)
            self.assertIn("matches no log text", tree.problems()[0])

    def test_fails_when_the_table_gives_a_line_another_level(self):
        for level in ("0x10001", "", "info"):
            wrong = dict(CODE_TEXTS, **{P + ":Open": level})
            with self.subTest(level=level), Tree(guide(wrong)) as tree:
                problems = tree.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn("'%s:Open' is written with the level 0x10000, the table says '%s'" % (P, level),
                              problems[0])

    def test_no_text_found_in_the_code_fails_instead_of_passing_vacuously(self):
        with Tree(guide(CODE_TEXTS), {"host/log_lines.h": "namespace orvel::log_lines {}\n"}) as tree:
            self.assertIn("no log line found", tree.problems()[0])


class ScenarioCheckTest(unittest.TestCase):
    def test_each_troubleshooting_entry_names_an_existing_scenario(self):
        cases = {
            "missing file": ("### Close takes three seconds\n\nSee `examples/slow.ini`.\n",
                             "examples/slow.ini does not exist"),
            "no scenario": ("### Close takes three seconds\n\nWait longer.\n", "names no scenario"),
        }
        for name, (entry, expected) in cases.items():
            with self.subTest(name), Tree(guide(CODE_TEXTS, troubleshooting=entry)) as tree:
                problems = tree.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])


OBJDUMP = textwrap.dedent('''\
    The Import Tables (interpreted .idata section contents)
     vma:            Hint    Time      Forward  DLL       First
     0015f000\t0015f050 00000000 00000000 0015fdd8 0015f2a8

    \tDLL Name: ADVAPI32.dll
    \tvma:  Hint/Ord Member-Name Bound-To
    \t15f500\t 1353  GetTokenInformation

     0015f014\t0015f060 00000000 00000000 0015ff00 0015f2b8

    \tDLL Name: KERNEL32.dll
    \tvma:  Hint/Ord Member-Name Bound-To
    \t15f53e\t   21  GetTickCount64
    \t15f55c\t  136  CloseHandle
     0015f03c\t00000000 00000000 00000000 00000000 00000000

    The Export Tables (interpreted .edata section contents)
    \t[   0] +base[   2]  0000 CreateFunPlugin
    ''')

IMPORTS_GUIDE = textwrap.dedent('''\
    ## Windows versions and what orvel.dll imports

    | library | functions | needed for | oldest Windows |
    |---|---|---|---|
    | KERNEL32.dll | `CloseHandle` | handles | 2000 |
    | KERNEL32.dll | `GetTickCount64` | the runtime's waits | Vista |
    | ADVAPI32.dll | `GetTokenInformation` | the console user | 2000 |

    ## Next section

    | KERNEL32.dll | `Sleep` | outside the section: not read | |
    ''')


class ImportCheckTest(unittest.TestCase):
    def test_reads_the_import_tables_of_objdump(self):
        self.assertEqual(guide_check.dll_imports(OBJDUMP),
                         {"ADVAPI32.DLL": {"GetTokenInformation"}, "KERNEL32.DLL": {"GetTickCount64", "CloseHandle"}})

    def test_the_guide_table_matching_the_imports_passes(self):
        listed, problems = guide_check.guide_imports(IMPORTS_GUIDE)
        self.assertEqual(problems, [])
        self.assertEqual(guide_check.compare_imports(guide_check.dll_imports(OBJDUMP), listed), [])

    def test_fails_on_a_new_import_and_on_one_that_is_gone(self):
        actual = guide_check.dll_imports(OBJDUMP)
        actual["KERNEL32.DLL"].add("LoadLibraryExW")
        actual["KERNEL32.DLL"].discard("CloseHandle")
        listed, _ = guide_check.guide_imports(IMPORTS_GUIDE)
        problems = guide_check.compare_imports(actual, listed)
        self.assertEqual(len(problems), 2, problems)
        self.assertIn("imports LoadLibraryExW from KERNEL32.DLL, which the guide's table does not list", problems[0])
        self.assertIn("lists CloseHandle from KERNEL32.DLL, which orvel.dll does not import", problems[1])

    def test_a_function_listed_twice_is_reported(self):
        twice = IMPORTS_GUIDE.replace("`GetTickCount64`", "`GetTickCount64`, `CloseHandle`")
        self.assertIn("CloseHandle is listed twice", guide_check.guide_imports(twice)[1][0])


CAUSE_CATALOGUE = CATALOGUE_SOURCE.replace(
    "}\n", 'inline constexpr LogLine<Text> kFailureCause{kDetailLevel, u"%s-失败原因-%%s"};\n}\n' % P)
CAUSE_TEXTS = dict(CODE_TEXTS, **{P + "-失败原因-%s": "0x10001"})


def cause_guide(named):
    """A guide whose cause line's row names `named` (texts after the prefix and its dash)."""
    rows = {text: level for text, level in CAUSE_TEXTS.items()}
    text = guide(rows)
    row = "| `%s-失败原因-%%s` | 0x10001 |" % P
    return text.replace(row, "%s right after %s |" % (row, ", ".join("`%s`" % n for n in named)), 1)


class CauseRowTest(unittest.TestCase):
    """The cause line's row names exactly the lines that a cause line follows in the code."""

    SOURCE = textwrap.dedent('''\
        void Load(Services& services) {
          Log(services.bus, ORVEL_HERE, log_lines::kServerAnswer, text);
          if (!loaded) {
            Log(services.bus, ORVEL_HERE, log_lines::kDomainAccountMode);
            LogFailureCause(services.bus, ORVEL_HERE, platform, loaded.failure());
          }
        }
        void Other(Services& services) {
          LogFailureCause(services.bus, ORVEL_HERE, u"no line of its own before it");
        }
        ''')

    def problems(self, named, source):
        files = {"host/log_lines.h": CAUSE_CATALOGUE, "reregist/load.cpp": source}
        with Tree(cause_guide(named), files) as tree:
            return tree.problems()

    def test_the_row_names_the_line_each_cause_line_follows(self):
        one = self.SOURCE.split("void Other")[0]
        self.assertEqual(self.problems(["Quessa"], one), [])
        missing = self.problems([], one)
        self.assertEqual(len(missing), 1, missing)
        self.assertIn("reregist/load.cpp:5: a cause line follows '%s-Quessa' (kDomainAccountMode)" % P, missing[0])
        extra = self.problems(["Quessa", "服务器返回-%s"], one)
        self.assertEqual(len(extra), 1, extra)
        self.assertIn("names '%s-服务器返回-%%s' (kServerAnswer), which no cause line follows" % P, extra[0])

    def test_a_cause_line_without_a_line_before_it_is_a_problem(self):
        problems = self.problems(["Quessa"], self.SOURCE)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("reregist/load.cpp:9: a cause line with no line of its function before it", problems[0])


class ProjectGuideTest(unittest.TestCase):
    """The project's own catalogue and guide: every line of the catalogue is needed in the guide's table, the
    cause and expiry lines among them."""

    ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

    def tree_without(self, text):
        with open(os.path.join(self.ROOT, guide_check.GUIDE), encoding="utf-8") as f:
            lines = f.read().split("\n")
        kept = [line for line in lines if not line.startswith("| `%s` |" % text)]
        self.assertEqual(len(kept), len(lines) - (0 if text is None else 1), "the guide's row of %s" % text)
        files = {"docs/operations.md": "\n".join(kept)}
        sources = [os.path.relpath(path, self.ROOT) for path in guide_check.plugin_sources(self.ROOT)]
        for name in sources:
            with open(os.path.join(self.ROOT, name), encoding="utf-8") as f:
                files[name] = f.read()
        for name in os.listdir(os.path.join(self.ROOT, "examples")):
            files["examples/" + name] = SCENARIO
        return Tree(files.pop("docs/operations.md"), files)

    def test_the_guide_passes_and_fails_without_the_row_of_a_cause_or_expiry_line(self):
        with self.tree_without(None) as tree:
            self.assertEqual(tree.problems(), [])
        for text in (P + "-失败原因-%s", P + "-本地记录已过期-time-%s-forcetime-%d周"):
            with self.subTest(text=text), self.tree_without(text) as tree:
                problems = tree.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn("'%s'" % text, problems[0])
                self.assertIn("is missing from the table", problems[0])


if __name__ == "__main__":
    unittest.main()
