"""THIRD-PARTY-NOTICES: the copyright files of the linked components' Debian packages, and the
licence texts from /usr/share/common-licenses that those files refer to."""

import os
import re

_COMMON_LICENSE = re.compile(r"/usr/share/common-licenses/([A-Za-z0-9+_-]+(?:\.[0-9]+)*)")
_RULE = "=" * 100


def _referenced_licenses(texts):
    """The common-licences files the texts name, each once (GPL and GPL-3 are one file)."""
    found = {}
    for text in texts:
        for name in _COMMON_LICENSE.findall(text):
            path = os.path.join("/usr/share/common-licenses", name)
            if os.path.isfile(path):
                found.setdefault(os.path.realpath(path), path)
    return sorted(found.items(), key=lambda item: os.path.basename(item[0]))


def write_notices(components, version):
    groups = {}  # copyright text -> components that share it (libgcc and libstdc++ come from one source)
    for component in components:
        with open(component.copyright_path, encoding="utf-8") as file:
            groups.setdefault(file.read(), []).append(component)

    out = [
        f"Third-party software in orvel.dll {version} and its kit",
        "",
        "orvel.dll and the programs of tools/ link the following components statically. Each section",
        "below names the components, the Debian packages they were taken from, and gives those packages'",
        "copyright files as installed; the licence texts that the copyright files refer to follow at the end.",
        "",
    ]
    for component in components:
        out.append(f"  {component.kind.name} {component.version} ({component.package})")
    for text, members in groups.items():
        names = " and ".join(member.kind.name for member in members)
        out += ["", _RULE, names, ""]
        out += [member.origin for member in members]
        out += [f"Copyright file: {members[0].copyright_label}", _RULE, "", text.rstrip("\n")]
    for real, path in _referenced_licenses(groups):
        out += ["", _RULE, f"Licence text {path}", _RULE, ""]
        with open(real, encoding="utf-8") as file:
            out.append(file.read().rstrip("\n"))
    return "\n".join(out) + "\n"
