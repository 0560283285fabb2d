"""The SPDX 2.3 bill of materials (JSON): orvel.dll and the components linked into it."""

import json
import re
import time
import uuid


def _spdx_id(name):
    return "SPDXRef-Package-" + re.sub(r"[^A-Za-z0-9.-]", "-", name)


def _purl(component):
    version = component.version.replace("+", "%2B")
    return f"pkg:deb/debian/{component.package}@{version}?arch={component.architecture}"


def write_spdx(components, version, commit, dll_sha256, created_epoch):
    orvel_id = _spdx_id("orvel")
    packages = [{
        "name": "orvel",
        "SPDXID": orvel_id,
        "versionInfo": version,
        "supplier": "Organization: Orvel",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "packageFileName": "orvel.dll",
        "checksums": [{"algorithm": "SHA256", "checksumValue": dll_sha256}],
        "sourceInfo": f"Built from commit {commit}.",
        "primaryPackagePurpose": "LIBRARY",
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": orvel_id}]
    for component in components:
        package = {
            "name": component.kind.name,
            "SPDXID": _spdx_id(component.key),
            "versionInfo": component.version,
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "sourceInfo": component.origin,
            "primaryPackagePurpose": "LIBRARY",
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": component.kind.license,
            "copyrightText": "NOASSERTION",
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": _purl(component)}],
        }
        if component.kind.license_comment:
            package["licenseComments"] = component.kind.license_comment
        packages.append(package)
        relationships.append({"spdxElementId": orvel_id, "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": package["SPDXID"]})

    # The namespace is unique to this exact DLL, and the same every time the same DLL is described.
    namespace_id = uuid.uuid5(uuid.NAMESPACE_URL, f"orvel/{version}/{dll_sha256}")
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
        "documentDescribes": [orvel_id],
        "packages": packages,
        "relationships": relationships,
    }
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"
