"""scripts/release_bundle/licenses.py: the licence of a component's folders in a machine-readable Debian
copyright file (the last matching Files paragraph wins, debian/ and excluded folders do not count, Debian
short names become SPDX identifiers or LicenseRef- with their text), and the GCC runtime statement of the
free-form file.

  licenses_test.py  (run by ctest)
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release_bundle"))
from licenses import NOASSERTION, Scope, read_license, spdx_identifier  # noqa: E402

MACHINE_READABLE = """Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: example

Files: *
Copyright: 2020 Someone
License: ZPL-2.1

Files: lib/*
Copyright: 2021 Someone
License: expat

Files: lib/pd.c
Copyright: public-domain
License: public-domain
 This file has no copyright assigned and is placed in the Public
 Domain.

Files: lib/tests/*
Copyright: 2022 Someone
License: LGPL-2+

Files: lib/getopt.c
       other/x.c
Copyright: 2023 Someone
License: BSD-2-clause-NetBSD and ISC

Files: crt/*
Copyright: 2024 Someone
License: GPL-3+ or Custom-Thing

Files: debian/*
Copyright: 2025 A packager
License: GPL-2

License: Custom-Thing
 You may do anything.
"""

GCC = """The following runtime libraries are licensed under the terms of the
GNU General Public License (v3 or later) with version 3.1 of the GCC
Runtime Library Exception (included in this file):

 - libgcc (libgcc/, gcc/libgcc2.[ch], gcc/unwind*,
   gcc/tsystem.h, gcc/typeclass.h).
 - libstdc++-v3

The libbacktrace library is licensed under the following terms:
"""

CASES = [
    # (what, text, scope, expected expression, expected LicenseRef- ids with a text)
    ("a folder another paragraph covers whole", MACHINE_READABLE, Scope(folders=("lib/",), excluded=("lib/tests/",)),
     "MIT AND LicenseRef-public-domain AND LicenseRef-BSD-2-clause-NetBSD AND ISC",
     {"LicenseRef-public-domain", "LicenseRef-BSD-2-clause-NetBSD"}),
    ("the excluded tests count when not excluded", MACHINE_READABLE, Scope(folders=("lib/",)),
     "MIT AND LicenseRef-public-domain AND LGPL-2.0-or-later AND LicenseRef-BSD-2-clause-NetBSD AND ISC", None),
    ("a folder under the catch-all paragraph", MACHINE_READABLE, Scope(folders=("src/",)), "ZPL-2.1", set()),
    ("an alternative inside a conjunction", MACHINE_READABLE, Scope(folders=("crt/",)),
     "GPL-3.0-or-later OR LicenseRef-Custom-Thing", {"LicenseRef-Custom-Thing"}),
    ("the whole package but debian/", MACHINE_READABLE, Scope(),
     "ZPL-2.1 AND MIT AND LicenseRef-public-domain AND LGPL-2.0-or-later AND LicenseRef-BSD-2-clause-NetBSD AND "
     "ISC AND (GPL-3.0-or-later OR LicenseRef-Custom-Thing)", None),
    ("a runtime library of the GCC list", GCC, Scope(gcc_runtime="libstdc++-v3"),
     "GPL-3.0-or-later WITH GCC-exception-3.1", set()),
    ("a library the GCC list does not name", GCC, Scope(gcc_runtime="libbacktrace"), NOASSERTION, set()),
    ("a free-form file without the statement", "Copyright 2020 Someone.\n", Scope(gcc_runtime="libgcc"),
     NOASSERTION, set()),
]


def main():
    failures = []
    for what, text, scope, expression, refs in CASES:
        license = read_license(text, scope)
        if license.expression != expression:
            failures.append(f"{what}: {license.expression!r}, expected {expression!r}")
        if refs is not None and set(license.extracted) != refs:
            failures.append(f"{what}: LicenseRef- {sorted(license.extracted)}, expected {sorted(refs)}")
    # A licence's text comes from its stand-alone paragraph or from the Files paragraph that gives one.
    extracted = read_license(MACHINE_READABLE, Scope()).extracted
    for identifier, body in (("LicenseRef-Custom-Thing", "You may do anything."),
                             ("LicenseRef-public-domain", "This file has no copyright assigned and is placed in "
                                                          "the Public\nDomain."),
                             ("LicenseRef-BSD-2-clause-NetBSD", "")):
        if extracted[identifier][1] != body:
            failures.append(f"the text of {identifier}: {extracted[identifier][1]!r}, expected {body!r}")
    for name, identifier in (("GPL-2", "GPL-2.0-only"), ("LGPL-2.1+", "LGPL-2.1-or-later"), ("Expat", "MIT"),
                             ("BSD-3-clause", "BSD-3-Clause"), ("Apache-2.0", "Apache-2.0"), ("Lucent", None)):
        if spdx_identifier(name) != identifier:
            failures.append(f"{name}: {spdx_identifier(name)}, expected {identifier}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"licenses_test: {len(CASES)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
