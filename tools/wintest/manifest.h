// The bundle's list of tests, as the release writes it into orvel-wintest.json beside the runner: for each
// test the program, its arguments, environment and working folder, its time limit, the ANSI code page it
// needs and the locks it shares with other tests; and the tests of the build that the bundle leaves out,
// each with the reason.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel::wintest {

struct TestCase {
  std::string name;
  // Absolute Windows paths: "{root}" in the manifest stands for the bundle's folder.
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string workingDirectory;
  double timeoutSeconds = 0;
  // The ANSI code page the test expects the system to have; 0: any.
  unsigned codePage = 0;
  // No two tests that share a lock run at the same time.
  std::vector<std::string> locks;
};

struct LeftOut {
  std::string name;
  std::string reason;
};

struct Manifest {
  std::string version;
  std::vector<TestCase> tests;
  std::vector<LeftOut> leftOut;
};

// Reads the manifest's JSON text, putting `root` (no trailing backslash) for "{root}". Empty, with
// `error` naming what is wrong, when the text is not a manifest.
std::optional<Manifest> ParseManifest(const std::string& json, const std::string& root, std::string& error);

}  // namespace orvel::wintest
