"""The SPDX 2.3 bill of materials (JSON): the programs of the archive and the components linked into
them, and the files the archive carries as Debian ships them, each third-party one with the licence its
Debian copyright file gives."""

import json
import re
import time
import uuid
from dataclasses import dataclass

ORVEL_LICENSE = "Apache-2.0"
ORVEL_COPYRIGHT = "Copyright The Orvel authors"


@dataclass
class Shipped:
    """A program of the archive that Orvel builds."""
    name: str
    file_name: str  # its path in the archive's folder
    purpose: str  # SPDX primaryPackagePurpose
    sha256: str
    components: list  # the components.Component objects linked into it


def _spdx_id(name):
    return "SPDXRef-Package-" + re.sub(r"[^A-Za-z0-9.-]", "-", name)


def _purl(component):
    version = component.version.replace("+", "%2B")
    return f"pkg:deb/debian/{component.package}@{version}?arch={component.architecture}"


def _extracted_licenses(components):
    """hasExtractedLicensingInfos for every LicenseRef- the components' licences use; the same name with
    another text in a second copyright file gets an identifier of its own. Returns (infos, expressions by
    component key)."""
    infos = {}
    expressions = {}
    for component in components:
        license = component.license()
        expression = license.expression
        for identifier, (name, text) in license.extracted.items():
            unique = identifier
            if unique in infos and infos[unique]["extractedText"] != text:
                unique = f"{identifier}-{re.sub(r'[^A-Za-z0-9.-]', '-', component.key)}"
                expression = re.sub(rf"\b{re.escape(identifier)}\b(?!-)", unique, expression)
            infos.setdefault(unique, {
                "licenseId": unique,
                "name": name,
                "extractedText": text or f'{component.copyright_label} names the licence "{name}" without its text.',
                "comment": f"The licence \"{name}\" of {component.copyright_label}.",
            })
        expressions[component.key] = expression
    return list(infos.values()), expressions


@dataclass
class DebianFile:
    """A file of the archive that comes unchanged from a Debian package."""
    component: object  # components.Component with shipped_as, its name in the archive
    sha256: str


def write_spdx(shipped, debian_files, version, commit, created_epoch):
    packages = []
    relationships = []
    components = {}
    for program in shipped:
        program_id = _spdx_id(program.name)
        packages.append({
            "name": program.name,
            "SPDXID": program_id,
            "versionInfo": version,
            "supplier": "Organization: Orvel",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "packageFileName": program.file_name,
            "checksums": [{"algorithm": "SHA256", "checksumValue": program.sha256}],
            "sourceInfo": f"Built from commit {commit}.",
            "primaryPackagePurpose": program.purpose,
            "licenseConcluded": ORVEL_LICENSE,
            "licenseDeclared": ORVEL_LICENSE,
            "copyrightText": ORVEL_COPYRIGHT,
        })
        relationships.append({"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                              "relatedSpdxElement": program_id})
        for component in program.components:
            components.setdefault(component.key, component)
            relationships.append({"spdxElementId": program_id, "relationshipType": "STATIC_LINK",
                                  "relatedSpdxElement": _spdx_id(component.key)})

    extracted, expressions = _extracted_licenses([*components.values(), *(f.component for f in debian_files)])
    for debian_file in debian_files:
        component = debian_file.component
        file_id = _spdx_id(component.key)
        packages.append({
            "name": component.key,
            "SPDXID": file_id,
            "versionInfo": component.version,
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "packageFileName": component.shipped_as,
            "checksums": [{"algorithm": "SHA256", "checksumValue": debian_file.sha256}],
            "sourceInfo": component.origin,
            "primaryPackagePurpose": "LIBRARY",
            "licenseConcluded": expressions[component.key],
            "licenseDeclared": expressions[component.key],
            "licenseComments": f"{component.kind.name}, as {component.copyright_label} gives it; that file and the "
                               "licence texts it refers to are in THIRD-PARTY-NOTICES.",
            "copyrightText": "NOASSERTION",
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": _purl(component)}],
        })
        relationships.append({"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                              "relatedSpdxElement": file_id})
    for component in components.values():
        packages.append({
            "name": component.kind.name,
            "SPDXID": _spdx_id(component.key),
            "versionInfo": component.version,
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "sourceInfo": component.origin,
            "primaryPackagePurpose": "LIBRARY",
            "licenseConcluded": expressions[component.key],
            "licenseDeclared": expressions[component.key],
            "licenseComments": f"As {component.copyright_label} gives it for the linked code; that file and the "
                               "licence texts it refers to are in THIRD-PARTY-NOTICES.",
            "copyrightText": "NOASSERTION",
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": _purl(component)}],
        })

    # The namespace is unique to this exact set of programs, and the same every time they are described.
    namespace_id = uuid.uuid5(uuid.NAMESPACE_URL, f"orvel/{version}/" +
                              "/".join(p.sha256 for p in [*shipped, *debian_files]))
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"orvel-{version}-win32",
        "documentNamespace": f"https://spdx.org/spdxdocs/orvel-{version}-{namespace_id}",
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(created_epoch)),
            "creators": ["Organization: Orvel", f"Tool: orvel-release-{version}"],
        },
        "documentDescribes": [_spdx_id(program.name) for program in shipped] +
                             [_spdx_id(f.component.key) for f in debian_files],
        "packages": packages,
        "relationships": relationships,
    }
    if extracted:
        document["hasExtractedLicensingInfos"] = extracted
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"
