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


def write_notices(components, shipped, version):
    """`components`: what the programs link statically; `shipped`: the files of the archive that come as
    Debian installed them (components.find_shipped_file)."""
    groups = {}  # copyright text -> components that share it (libgcc and libstdc++ come from one source)
    for component in [*components, *shipped]:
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
    if shipped:
        out += ["", "The kit carries the following files as the Debian packages named install them:", ""]
        for component in shipped:
            out.append(f"  {component.shipped_as}: {component.kind.name} {component.version} ({component.package})")
    for text, members in groups.items():
        names = " and ".join(member.title() for member in members)
        out += ["", _RULE, names, ""]
        out += [member.origin for member in members]
        labels = list(dict.fromkeys(member.copyright_label for member in members))
        heading = "Copyright file: " if len(labels) == 1 else "Copyright files (one text): "
        out += [heading + ", ".join(labels), _RULE, "", text.rstrip("\n")]
    for real, path in _referenced_licenses(groups):
        out += ["", _RULE, f"Licence text {path}", _RULE, ""]
        with open(real, encoding="utf-8") as file:
            out.append(file.read().rstrip("\n"))
    return "\n".join(out) + "\n"
