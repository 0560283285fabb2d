#!/usr/bin/env python3
"""Keeps the operator's guide (docs/operations.md) true to the plug-in.

  guide_check.py logs [--root DIR]
      Every log text the plug-in's code can write stands in the guide's table of log lines with the level
      it is written with, the guide names no log text the code no longer writes, every log line quoted in
      an excerpt comes from one of the code's formats, and every troubleshooting entry names a scenario
      of examples/ that exists, and the row of the cause line names exactly the lines a cause line may
      follow.

  guide_check.py imports --dll orvel.dll [--objdump PROGRAM] [--root DIR]
      The functions orvel.dll imports are exactly those of the guide's table of imports.

The log texts are the entries of the plug-in's catalogue of log lines (host/log_lines.h), each with the
level it names (defined in host/host_bus.h). A wide literal with the policy's log prefix anywhere else in
the plug-in's code (every C++ file of the tree except the host simulator, the tests and the other folders
that do not go into orvel.dll, NOT_PLUGIN) is a problem of its own: such a line would escape the check. Exit status 0 when the guide is true, 1 with
one line per problem when it is not, 2 when the check cannot run.
"""

import argparse
import os
import re
import subprocess
import sys

LOG_PREFIX = "域信息重新注册策略"
GUIDE = os.path.join("docs", "operations.md")
# Top-level folders whose code does not go into orvel.dll; build folders start with "build".
NOT_PLUGIN = {"tools", "tests", "fuzz", "bench", "examples", "docs", "scripts", "cmake"}
SOURCE_SUFFIXES = (".cpp", ".h")
LEVEL_NAME = r"k[A-Z]\w*Level"

LOG_SECTION = "Log lines"
TROUBLESHOOTING_SECTION = "Troubleshooting"
IMPORTS_SECTION = "Windows versions"


# ---------------------------------------------------------------------------------------------------
# The code's log texts


class Literal:
    def __init__(self, prefix, text, start, end, line):
        self.prefix = prefix  # "", "u", "u8", "U" or "L"
        self.text = text  # decoded, adjacent literals joined
        self.start = start  # offsets in the source
        self.end = end
        self.line = line


_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?",
            "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def _decode(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 == len(body):
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)) if m else "x")
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in "uU":
            width = 4 if e == "u" else 8
            out.append(chr(int(body[i + 2:i + 2 + width], 16)))
            i += 2 + width
        else:
            out.append(_ESCAPES.get(e, e))
            i += 2
    return "".join(out)


_LITERAL_START = re.compile(r"(u8|u|U|L)?(?:(R)\"|([\"']))")


def string_literals(source):
    """The string literals of C++ source outside comments, with adjacent literals joined."""
    pieces = []  # (prefix, text, start, end)
    i = 0
    n = len(source)
    while i < n:
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
            continue
        if source.startswith("/*", i):
            i = source.find("*/", i + 2)
            i = n if i < 0 else i + 2
            continue
        m = _LITERAL_START.match(source, i)
        after_name = i > 0 and (source[i - 1].isalnum() or source[i - 1] == "_")
        # A prefix letter that ends a name is no prefix; a quote after a digit is a digit separator (1'000).
        if not m or (after_name and (m.group(1) or m.group(2) or m.group(3) == "'")):
            i += 1
            continue
        prefix, raw, quote = m.group(1) or "", m.group(2), m.group(3) or '"'
        if raw:
            delimiter = re.compile(r'[^()\\\s]{0,16}\(').match(source, m.end())
            close = ")" + delimiter.group(0)[:-1] + '"'
            body_start = delimiter.end()
            body_end = source.find(close, body_start)
            body_end = n if body_end < 0 else body_end
            pieces.append((prefix, source[body_start:body_end], i, min(n, body_end + len(close))))
            i = body_end + len(close)
            continue
        j = m.end()
        while j < n and source[j] != quote:
            j += 2 if source[j] == "\\" else 1
        if quote == '"':
            pieces.append((prefix, _decode(source[m.end():j]), i, j + 1))
        i = j + 1

    literals = []
    for prefix, text, start, end in pieces:
        last = literals[-1] if literals else None
        between = source[last.end:start] if last else None
        if last and re.fullmatch(r"(\s|//[^\n]*\n|/\*.*?\*/)*", between, re.S):
            last.prefix = last.prefix or prefix
            last.text += text
            last.end = end
        else:
            literals.append(Literal(prefix, text, start, end, source.count("\n", 0, start) + 1))
    return literals


def _blank_literals(source, literals):
    """The source with every literal's body blanked, so parentheses inside texts do not count."""
    chars = list(source)
    for literal in literals:
        for k in range(literal.start, literal.end):
            if chars[k] != "\n":
                chars[k] = " "
    return "".join(chars)


CATALOGUE = os.path.join("host", "log_lines.h")
LEVELS = os.path.join("host", "host_bus.h")
_ENTRY_START = re.compile(r"\binline\s+constexpr\s+LogLine\b")
_ENTRY = re.compile(r"inline\s+constexpr\s+LogLine\s*<([^<>]*)>\s*(k\w+)\s*\{\s*(%s)\s*,\s*" % LEVEL_NAME)


class Entry:
    def __init__(self, name, level_name, text, line):
        self.name = name  # kServerAnswer
        self.level_name = level_name  # kDetailLevel
        self.text = text  # the format, decoded
        self.line = line


def catalogue_entries(source):
    """([Entry], [problems]) of the catalogue's declarations, in order. A declaration of the catalogue's
    form that cannot be read is a problem, so that no line escapes the check."""
    literals = string_literals(source)
    code = _blank_literals(source, literals)
    code = re.sub(r"//[^\n]*|/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), code, flags=re.S)
    entries, problems = [], []
    for start in _ENTRY_START.finditer(code):
        line = code.count("\n", 0, start.start()) + 1
        brace = code.find("{", start.end())
        closing = code.find("}", brace)
        inside = [literal for literal in literals if brace < literal.start < closing]
        head = _ENTRY.fullmatch(code, start.start(), inside[0].start) if inside else None
        if not head or len(inside) != 1 or inside[0].prefix != "u" or code[inside[0].end:closing].strip() or \
                not code[closing + 1:].lstrip().startswith(";"):
            problems.append("%s:%d: a declaration that is not of the form "
                            "'inline constexpr LogLine<...> kName{kLevel, u\"format\"};'" % (CATALOGUE, line))
            continue
        entries.append(Entry(head.group(2), head.group(3), inside[0].text, line))
    return entries, problems


def level_constants(source):
    """{name: value} of the level words a source file defines (constexpr ... kDetailLevel = 0x10001)."""
    return {m.group(1): int(m.group(2), 16)
            for m in re.finditer(r"\b(%s)\s*=\s*(0x[0-9A-Fa-f]+)\b" % LEVEL_NAME, source)}


def plugin_sources(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative == ".":
            subfolders[:] = [s for s in subfolders if s not in NOT_PLUGIN]
        subfolders[:] = sorted(s for s in subfolders if not s.startswith((".", "build")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def texts_outside_catalogue(root):
    """[(file, line, text)] of the plug-in's wide literals with the log prefix outside the catalogue: a line
    the code writes around the catalogue would escape the guide's check."""
    found = []
    for path in plugin_sources(root):
        relative = os.path.relpath(path, root)
        if relative == CATALOGUE:
            continue
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for literal in string_literals(source):
            if literal.prefix == "u" and literal.text.startswith(LOG_PREFIX):
                found.append((relative, literal.line, literal.text))
    return found


def code_log_texts(root):
    """({text: (file, line, level word, name)} of the catalogue, {level name: value}, [problems])."""
    with open(os.path.join(root, CATALOGUE), encoding="utf-8") as f:
        entries, problems = catalogue_entries(f.read())
    with open(os.path.join(root, LEVELS), encoding="utf-8") as f:
        levels = level_constants(f.read())
    texts = {}
    for entry in entries:
        if entry.text in texts:
            problems.append("%s:%d: '%s' (%s) is declared twice" % (CATALOGUE, entry.line, entry.text, entry.name))
        if entry.level_name not in levels:
            problems.append("%s:%d: %s names the level %s, which %s does not define" %
                            (CATALOGUE, entry.line, entry.name, entry.level_name, LEVELS))
        texts.setdefault(entry.text, (CATALOGUE, entry.line, levels.get(entry.level_name), entry.name))
    for path, line, text in texts_outside_catalogue(root):
        problems.append("%s:%d: the log text '%s' is written outside the catalogue %s" % (path, line, text, CATALOGUE))
    return texts, levels, problems


# The cause line: written by LogFailureCause right after the line of the step that failed. Its own
# definitions are no such call.
CAUSE_CALL = re.compile(r"\bLogFailureCause\s*\(")
CAUSE_SOURCES = {os.path.join("reregist", "failure_cause.h"), os.path.join("reregist", "failure_cause.cpp")}
CAUSE_NAME = "kFailureCause"


def lines_with_cause(root):
    """({catalogue name: (file, line)}, [problems]) of the lines a cause line may follow: for each call of
    LogFailureCause in the plug-in's code, the line its function logged last before it."""
    names, problems = {}, []
    for path in plugin_sources(root):
        relative = os.path.relpath(path, root)
        if relative in CAUSE_SOURCES or relative == CATALOGUE:
            continue
        with open(path, encoding="utf-8") as f:
            source = f.read()
        code = _blank_literals(source, string_literals(source))
        code = re.sub(r"//[^\n]*|/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), code, flags=re.S)
        for call in CAUSE_CALL.finditer(code):
            line = code.count("\n", 0, call.start()) + 1
            # The function begins after the last brace that closes one at the start of a line.
            begin = code.rfind("\n}", 0, call.start())
            logged = re.findall(r"\blog_lines::(k\w+)", code[max(begin, 0):call.start()])
            if logged:
                names.setdefault(logged[-1], (relative, line))
            else:
                problems.append("%s:%d: a cause line with no line of its function before it" % (relative, line))
    return names, problems


def check_cause_row(code, guide_lines, root):
    """Problems of the cause line's row in the table of log lines: it must name (as the whole text, or the
    text after the prefix and its dash) every line a cause line may follow, and no other line."""
    by_name = {name: text for text, (_, _, _, name) in code.items()}
    followed, problems = lines_with_cause(root)
    cause_text = by_name.get(CAUSE_NAME)
    row = next((cells for number, cells in guide_lines if cause_text in code_spans(cells[0])), None) \
        if cause_text else None
    if row is None:
        return problems  # a missing row is reported as a missing line of the table
    named = set()
    for span in (span for cell in row[1:] for span in code_spans(cell)):
        for text in (span, LOG_PREFIX + "-" + span, LOG_PREFIX + span):
            if text in code and text != cause_text:
                named.add(code[text][3])
    for name, (path, line) in sorted(followed.items(), key=lambda item: item[1]):
        if name not in named:
            problems.append("%s:%d: a cause line follows '%s' (%s), which the cause line's row of '## %s' "
                            "does not name" % (path, line, by_name.get(name, name), name, LOG_SECTION))
    for name in sorted(named - set(followed)):
        problems.append("%s: the cause line's row names '%s' (%s), which no cause line follows" %
                        (GUIDE, by_name[name], name))
    return problems


# ---------------------------------------------------------------------------------------------------
# The guide


def guide_sections(guide):
    """[(heading, [lines])] for the guide's "## " sections; text before the first heading is dropped."""
    sections = []
    for line in guide.split("\n"):
        if line.startswith("## "):
            sections.append((line[3:].strip(), []))
        elif sections:
            sections[-1][1].append(line)
    return sections


def section(guide, title):
    for heading, lines in guide_sections(guide):
        if heading.startswith(title):
            return lines
    return None


def split_fences(lines):
    """(prose lines, fenced lines) with each line's index."""
    prose, fenced = [], []
    inside = False
    for index, line in enumerate(lines):
        if line.lstrip().startswith("```"):
            inside = not inside
            continue
        (fenced if inside else prose).append((index, line))
    return prose, fenced


def code_spans(line):
    return re.findall(r"`([^`]+)`", line)


def table_cells(line):
    stripped = line.strip()
    if not stripped.startswith("|") or re.fullmatch(r"\|[\s:|-]*\|", stripped):
        return None
    return [cell.strip() for cell in stripped.strip("|").split("|")]


def _format_pattern(fmt):
    """A regular expression for the lines a printf-style wide format gives."""
    pattern = ""
    for piece in re.split(r"(%l?s|%[ud])", fmt):
        if piece in ("%s", "%ls"):
            pattern += ".*"
        elif piece in ("%u", "%d"):
            pattern += "-?[0-9]+"
        else:
            pattern += re.escape(piece)
    return re.compile(pattern)


def check_logs(root):
    code, levels, problems = code_log_texts(root)
    if not code:
        return problems + ["no log line found in %s: the check cannot see them" % os.path.join(root, CATALOGUE)]
    guide_path = os.path.join(root, GUIDE)
    with open(guide_path, encoding="utf-8") as f:
        guide = f.read()

    # Texts named in the guide (prose and tables), the texts of the log-line table's first column (also one
    # that lacks the prefix), and the log lines quoted in excerpts.
    named, listed, quoted, rows = {}, {}, [], []
    heading, has_log_section, fenced = None, False, False
    for number, line in enumerate(guide.split("\n"), start=1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            at = line.find(LOG_PREFIX)
            if at >= 0:
                quoted.append((number, line[at:].rstrip()))
            continue
        if line.startswith("## "):
            heading = line[3:].strip()
            has_log_section = has_log_section or heading.startswith(LOG_SECTION)
        cells = table_cells(line)
        if cells and heading and heading.startswith(LOG_SECTION):
            rows.append((number, cells))
            for text in code_spans(cells[0]):
                listed[text] = (number, cells[1] if len(cells) > 1 else "")
                named.setdefault(text, number)
        for span in code_spans(line):
            if span.startswith(LOG_PREFIX):
                named.setdefault(span, number)
    if not has_log_section:
        problems.append("%s has no section '## %s'" % (GUIDE, LOG_SECTION))

    for text, (path, line, level, name) in sorted(code.items(), key=lambda item: item[1][:2]):
        if text not in listed:
            problems.append("%s:%d: the log text '%s' (%s) is missing from the table of '## %s'" %
                            (path, line, text, name, LOG_SECTION))
            continue
        row, level_cell = listed[text]
        if level is None:
            continue  # reported with the catalogue
        if not re.fullmatch(r"0x[0-9A-Fa-f]+", level_cell) or int(level_cell, 16) != level:
            problems.append("%s:%d: '%s' is written with the level 0x%X, the table says '%s'" %
                            (GUIDE, row, text, level, level_cell))
    for text, line in sorted(named.items(), key=lambda item: item[1]):
        if text not in code:
            problems.append("%s:%d: '%s' is no log text of the plug-in's code" % (GUIDE, line, text))

    patterns = [_format_pattern(text) for text in code]
    for number, line in quoted:
        if not any(pattern.fullmatch(line) for pattern in patterns):
            problems.append("%s:%d: the excerpt line '%s' matches no log text of the code" % (GUIDE, number, line))

    problems.extend(check_cause_row(code, rows, root))
    problems.extend(check_scenarios(root, guide))
    return problems


def check_scenarios(root, guide):
    problems = []
    for index, line in enumerate(guide.split("\n")):
        for name in re.findall(r"examples/[\w.-]+\.ini", line):
            if not os.path.isfile(os.path.join(root, name)):
                problems.append("%s:%d: %s does not exist" % (GUIDE, index + 1, name))
    lines = section(guide, TROUBLESHOOTING_SECTION)
    if lines is None:
        return problems + ["%s has no section '## %s'" % (GUIDE, TROUBLESHOOTING_SECTION)]
    entries = []
    for line in lines:
        if line.startswith("### "):
            entries.append((line[4:].strip(), []))
        elif entries:
            entries[-1][1].append(line)
    if not entries:
        problems.append("'## %s' has no entries ('### symptom')" % TROUBLESHOOTING_SECTION)
    for title, body in entries:
        if not any(re.search(r"examples/[\w.-]+\.ini", line) for line in body):
            problems.append("the troubleshooting entry '%s' names no scenario of examples/" % title)
    return problems


# ---------------------------------------------------------------------------------------------------
# Imports


def dll_imports(objdump_output):
    """{DLL name in upper case: {function}} from `objdump -p`."""
    imports = {}
    current = None
    inside = False
    for line in objdump_output.split("\n"):
        if line.startswith("The Import Tables"):
            inside = True
            continue
        if inside and line.startswith("The ") and not line.startswith("The Import Tables"):
            break
        if not inside:
            continue
        m = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if m:
            current = imports.setdefault(m.group(1).upper(), set())
            continue
        m = re.fullmatch(r"\s*[0-9a-fA-F]+\s+(\d+)\s+(\S+)\s*", line)
        if m and current is not None:
            current.add(m.group(2))
    return imports


def guide_imports(guide):
    """({DLL: {function}}, [problems]) from the table of the guide's imports section."""
    lines = section(guide, IMPORTS_SECTION)
    if lines is None:
        return {}, ["%s has no section '## %s'" % (GUIDE, IMPORTS_SECTION)]
    imports, problems = {}, []
    for _, line in split_fences(lines)[0]:
        cells = table_cells(line)
        if not cells or len(cells) < 2 or not re.fullmatch(r"`?[\w.-]+\.dll`?", cells[0], re.I):
            continue
        dll = cells[0].strip("`").upper()
        functions = imports.setdefault(dll, set())
        for name in code_spans(cells[1]):
            if name in functions:
                problems.append("%s: %s is listed twice for %s" % (GUIDE, name, dll))
            functions.add(name)
    if not imports:
        problems.append("'## %s' has no table of imports" % IMPORTS_SECTION)
    return imports, problems


def check_imports(root, dll, objdump):
    with open(os.path.join(root, GUIDE), encoding="utf-8") as f:
        listed, problems = guide_imports(f.read())
    result = subprocess.run([objdump, "-p", dll], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s -p %s failed: %s" % (objdump, dll, result.stderr.strip()))
    actual = dll_imports(result.stdout)
    if not actual:
        raise RuntimeError("%s shows no imports of %s" % (objdump, dll))
    return problems + compare_imports(actual, listed)


def compare_imports(actual, listed):
    problems = []
    for dll in sorted(set(actual) | set(listed)):
        for name in sorted(actual.get(dll, set()) - listed.get(dll, set())):
            problems.append("orvel.dll imports %s from %s, which the guide's table does not list" % (name, dll))
        for name in sorted(listed.get(dll, set()) - actual.get(dll, set())):
            problems.append("the guide lists %s from %s, which orvel.dll does not import" % (name, dll))
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(here)),
                        help="the project folder (default: the one this script belongs to)")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("logs")
    imports = commands.add_parser("imports")
    imports.add_argument("--dll", required=True)
    imports.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    args = parser.parse_args(argv)
    try:
        if args.command == "logs":
            problems = check_logs(args.root)
        else:
            problems = check_imports(args.root, args.dll, args.objdump)
    except (OSError, RuntimeError) as e:
        print("guide_check: %s" % e, file=sys.stderr)
        return 2
    for problem in problems:
        print("guide_check: %s" % problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
