"""A component's licence as an SPDX expression, read from the Debian copyright file its notice comes from.

Two kinds of copyright file occur:
- the machine-readable format (https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/):
  the licence is that of the Files paragraphs that apply to the component's folders of the source package
  (the last paragraph matching a file wins, as the format says), with Debian's short names turned into
  SPDX identifiers; a name the SPDX list does not have becomes a LicenseRef- with its text from the file;
- the free-form file of the GCC cross compilers, which names the runtime libraries that are under the GPL
  version 3 or later with the GCC Runtime Library Exception 3.1.
A copyright file that gives no licence for the component yields NOASSERTION.
"""

import re
from dataclasses import dataclass, field

NOASSERTION = "NOASSERTION"

# Debian short names (compared without letter case) whose SPDX identifier is not the same text.
_SPDX_NAMES = {
    "expat": "MIT",
    "mit": "MIT",
    "zpl-2.1": "ZPL-2.1",
    "zope-2.1": "ZPL-2.1",
    "isc": "ISC",
    "zlib": "Zlib",
    "bsd-2-clause": "BSD-2-Clause",
    "bsd-3-clause": "BSD-3-Clause",
    "bsd-4-clause": "BSD-4-Clause",
    "boost-1.0": "BSL-1.0",
    "bsl-1.0": "BSL-1.0",
    "apache-2.0": "Apache-2.0",
    "cc0-1.0": "CC0-1.0",
    "mpl-2.0": "MPL-2.0",
}
# GNU licences: "GPL-3+" is GPL-3.0-or-later, "LGPL-2.1" LGPL-2.1-only.
_GNU = re.compile(r"^(A?GPL|LGPL|GFDL)-([0-9])(?:\.([0-9]))?(\+?)$", re.IGNORECASE)

_GCC_RUNTIME = re.compile(
    r"The\s+following\s+runtime\s+libraries\s+are\s+licensed\s+under\s+the\s+terms\s+of\s+the\s+GNU\s+General\s+"
    r"Public\s+License\s+\(v3\s+or\s+later\)\s+with\s+version\s+3\.1\s+of\s+the\s+GCC\s+Runtime\s+Library\s+"
    r"Exception[^:]*:\s*\n")


@dataclass
class License:
    expression: str
    extracted: dict = field(default_factory=dict)  # LicenseRef- id -> (Debian name, text)


@dataclass(frozen=True)
class Scope:
    """Where a component's code lies in its Debian source package: folders of the machine-readable
    format ("" for the whole package but debian/), folders left out (tests that are not linked), or,
    for GCC's free-form file, the runtime library's name in its list."""
    folders: tuple = ("",)
    excluded: tuple = ()
    gcc_runtime: str = ""


def _paragraphs(text):
    """The machine-readable file's paragraphs as {field name (lower case): (first line, continuation)}."""
    result = []
    for block in re.split(r"\n[ \t]*\n", text):
        fields = {}
        name = None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name][1].append(line[1:] if line[1:2] != "\t" else line.strip())
            elif ":" in line:
                name, _, value = line.partition(":")
                name = name.strip().lower()
                fields[name] = (value.strip(), [])
        if fields:
            result.append(fields)
    return result


def _license_ref(name):
    return "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]+", "-", name).strip("-")


def spdx_identifier(name):
    """The SPDX identifier of one Debian short name, or None when the SPDX list has none for it."""
    known = _SPDX_NAMES.get(name.lower())
    if known:
        return known
    gnu = _GNU.match(name)
    if gnu:
        family, major, minor, later = gnu.groups()
        return f"{family.upper()}-{major}.{minor or 0}-{'or-later' if later else 'only'}"
    return None


def _expression(field_value, texts, extracted):
    """One License field ("GPL-2+", "BSD-2-clause-NetBSD and ISC", "A or B") as an SPDX expression."""
    terms = []
    for token in re.split(r"\s+(and|or)\s+", field_value.strip(), flags=re.IGNORECASE):
        if token.lower() in ("and", "or"):
            terms.append(token.upper())
            continue
        identifier = spdx_identifier(token)
        if identifier is None:
            identifier = _license_ref(token)
            extracted.setdefault(identifier, (token, texts.get(token, "")))
        terms.append(identifier)
    return " ".join(terms)


def _inside(pattern, folder):
    return folder == "" or pattern.startswith(folder)


def _covers(pattern, folder):
    """Whether the Files pattern matches every file of the folder."""
    if pattern == "*":
        return True
    return pattern.endswith("/*") and "*" not in pattern[:-2] and folder.startswith(pattern[:-1])


def _machine_readable(text, scope):
    paragraphs = _paragraphs(text)
    texts = {}  # licence name -> its text, from any paragraph that gives one
    for paragraph in paragraphs:
        if "license" in paragraph:
            name, body = paragraph["license"]
            if body:
                texts.setdefault(name, "\n".join("" if line.strip() == "." else line for line in body))
    files = [(paragraph["files"], paragraph["license"][0]) for paragraph in paragraphs
             if "files" in paragraph and "license" in paragraph]

    chosen = []
    for folder in scope.folders:
        # The last paragraph that matches the whole folder, and every later one for files inside it.
        start = max((index for index, ((first, more), _) in enumerate(files)
                     if any(_covers(p, folder) for p in " ".join([first, *more]).split())), default=0)
        for files_field, license_field in files[start:]:
            patterns = " ".join([files_field[0], *files_field[1]]).split()
            relevant = [p for p in patterns if (_covers(p, folder) or _inside(p, folder))
                        and not p.startswith("debian/") and not any(p.startswith(x) for x in scope.excluded)]
            if relevant and license_field not in chosen:
                chosen.append(license_field)
    if not chosen:
        return License(NOASSERTION)
    extracted = {}
    parts = []
    for license_field in chosen:
        part = _expression(license_field, texts, extracted)
        if " OR " in part and len(chosen) > 1:
            part = f"({part})"
        if part not in parts:
            parts.append(part)
    return License(" AND ".join(parts), extracted)


def _gcc_free_form(text, scope):
    match = _GCC_RUNTIME.search(text)
    if match:
        # The list runs to the next blank line: " - libgcc (libgcc/, ...", continued lines, " - libstdc++-v3".
        listed = text[match.end():].lstrip("\n").split("\n\n")[0]
        names = [line.strip()[1:].split()[0] for line in listed.splitlines() if line.strip().startswith("- ")]
        if scope.gcc_runtime in names:
            return License("GPL-3.0-or-later WITH GCC-exception-3.1")
    return License(NOASSERTION)


def read_license(copyright_text, scope):
    if copyright_text.startswith("Format:"):
        return _machine_readable(copyright_text, scope)
    return _gcc_free_form(copyright_text, scope)
