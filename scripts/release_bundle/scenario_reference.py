"""The kit's scenario-key reference, tools/scenario-keys.md: the part of the project's README that says
how a scenario file is written and which sections and keys it takes, so that the kit's user, who has no
source tree, can write one."""

_FIRST = "Scenario files are UTF-8 INI files"
_AFTER = "Under Wine the domain-account mode"


def scenario_reference(readme):
    start = readme.find(_FIRST)
    end = readme.find(_AFTER, start)
    if start < 0 or end < 0 or "| section | keys |" not in readme[start:end]:
        raise SystemExit(f"release: the README has no scenario reference from {_FIRST!r} to {_AFTER!r}")
    return ("# orvel-host's scenario files\n\n"
            "How a scenario is written, every section and key it takes, and how a failed expectation reads. "
            "The scenarios in `examples\\` show them in use.\n\n" + readme[start:end].rstrip() + "\n")
