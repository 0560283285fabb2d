"""What third-party code is linked into orvel.dll, and which Debian package each piece comes from.

Every input of the link outside the project's own folders must belong to one of the components below,
and so must every header-only library the build compiles in (maps/<target>.headers beside each link map
names one header of each); one that does not stops the release, so that the notices and the bill of
materials cannot silently miss something that a toolchain or dependency change brought in.
"""

import os
import subprocess
from dataclasses import dataclass, field

from licenses import Scope, read_license


@dataclass(frozen=True)
class Kind:
    name: str
    # Where the component's code lies in its Debian source package: its licence is read from there in the
    # package's copyright file (licenses.py).
    scope: Scope = Scope()


KINDS = {
    "rapidjson": Kind("RapidJSON", Scope(folders=("include/",))),
    "nlohmann-json": Kind("nlohmann-json", Scope(folders=("include/", "single_include/"))),
    "cli11": Kind("CLI11", Scope(folders=("include/",))),
    "mingw-w64-crt": Kind("MinGW-w64 runtime", Scope(folders=("mingw-w64-crt/",))),
    "winpthreads": Kind("winpthreads", Scope(folders=("mingw-w64-libraries/winpthreads/",),
                                             excluded=("mingw-w64-libraries/winpthreads/tests_pthread/",))),
    "libgcc": Kind("libgcc", Scope(gcc_runtime="libgcc")),
    "libstdc++": Kind("libstdc++", Scope(gcc_runtime="libstdc++-v3")),
}


@dataclass
class Component:
    key: str
    kind: Kind
    package: str  # the Debian package the code was taken from
    version: str
    architecture: str  # "source" for a library built here from a Debian source package
    copyright_path: str
    copyright_label: str  # how the notices name that file (no folder of the building machine)
    origin: str  # one sentence: where the linked code comes from
    inputs: list = field(default_factory=list)
    shipped_as: str = ""  # for a file the archive carries as Debian ships it: its name in the archive

    def title(self):
        """How the notices name the component: a shipped file by its name, with the code it holds."""
        return f"{os.path.basename(self.shipped_as)} ({self.kind.name})" if self.shipped_as else self.kind.name

    def license(self):
        """The component's licence (licenses.License), from its Debian copyright file."""
        with open(self.copyright_path, encoding="utf-8") as file:
            return read_license(file.read(), self.kind.scope)


class UnknownInput(Exception):
    pass


def _dpkg_owners(paths):
    """Maps each path to the Debian package that installed it (paths no package owns are left out)."""
    result = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True)
    owners = {}
    for line in result.stdout.splitlines():
        packages, _, path = line.partition(": ")
        owners[path] = packages.split(",")[0].strip().split(":")[0]
    return owners


def _installed(package):
    fields = subprocess.run(
        ["dpkg-query", "-W", "-f=${Version}\t${Architecture}", package],
        capture_output=True, text=True, check=True).stdout.split("\t")
    return fields[0], fields[1]


def _kind_of(path, package):
    base = os.path.basename(path)
    if base in ("libpthread.a", "libwinpthread.a", "libwinpthread-1.dll"):
        return "winpthreads"
    if package.startswith("mingw-w64-"):
        return "mingw-w64-crt"
    if package.startswith("gcc-mingw-w64-"):
        return "libgcc"
    if package.startswith("g++-mingw-w64-"):
        return "libstdc++"
    if package == "rapidjson-dev":
        return "rapidjson"
    if package == "nlohmann-json3-dev":
        return "nlohmann-json"
    if package == "libcli11-dev":
        return "cli11"
    return None


def read_compiled_in_headers(map_path):
    """The headers of the header-only libraries compiled into the program of a link map, one path a line in
    the .headers file beside it (none without the file)."""
    path = os.path.splitext(map_path)[0] + ".headers"
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as file:
        return [line.strip() for line in file if line.strip()]


def _is_own(path, roots):
    """Inputs of the project itself: relative paths (the build folder) and files under the given roots."""
    if not os.path.isabs(path):
        return True
    real = os.path.realpath(path)
    return any(real == root or real.startswith(root + os.sep) for root in roots)


def find_components(inputs, own_roots, headers=()):
    """The components of the given link inputs and compiled-in headers, in a fixed order; UnknownInput for
    one that fits none."""
    roots = [os.path.realpath(root) for root in own_roots]
    foreign = [path for path in inputs if not _is_own(path, roots)] + list(headers)
    real = {path: os.path.realpath(path) for path in foreign}
    owners = _dpkg_owners(sorted(set(real.values())))
    components = {}
    for path in foreign:
        package = owners.get(real[path])
        key = _kind_of(path, package) if package else None
        if key is None:
            owner = f" (package {package})" if package else " (no Debian package owns it)"
            raise UnknownInput(f"linked into orvel.dll but not a known component: {real[path]}{owner}")
        component = components.get(key)
        if component is None:
            version, architecture = _installed(package)
            how = "Compiled in from the headers of" if path in headers else "Linked in statically from"
            component = Component(key, KINDS[key], package, version, architecture,
                                  f"/usr/share/doc/{package}/copyright",
                                  f"/usr/share/doc/{package}/copyright",
                                  f"{how} the Debian package {package} {version}.")
        elif component.package != package:
            raise UnknownInput(f"{KINDS[key].name} comes from two packages: {component.package} and {package}")
        component.inputs.append(real[path])
        components[component.key] = component
    return [components[key] for key in KINDS if key in components]


def find_shipped_file(path, archive_name):
    """The component of a file the archive carries as a Debian package installed it (`path`, the installed
    file, under `archive_name` in the archive), with its licence scope; UnknownInput for a file no known
    component covers."""
    real = os.path.realpath(path)
    package = _dpkg_owners([real]).get(real)
    key = _kind_of(real, package) if package else None
    if key is None:
        owner = f" (package {package})" if package else " (no Debian package owns it)"
        raise UnknownInput(f"shipped as {archive_name} but not a known component: {real}{owner}")
    version, architecture = _installed(package)
    return Component(os.path.basename(archive_name), KINDS[key], package, version, architecture,
                     f"/usr/share/doc/{package}/copyright", f"/usr/share/doc/{package}/copyright",
                     f"Shipped unchanged as installed by the Debian package {package} {version} ({real}).",
                     [real], archive_name)
