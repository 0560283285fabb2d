/*
 * Turns the manifest's JSON into plain structs. ParseManifest checks the outer object and hands
 * each entry of "tests" to ReadTest, which uses ReadStrings for lists and WithRoot for paths. The
 * first bad test rejects the whole manifest, and `error` is written only on failure. All texts are
 * copied into std::string, so the result does not depend on the JSON document, which ends with the
 * call.
 */
#include "tools/wintest/manifest.h"

#include <rapidjson/document.h>

namespace orvel::wintest {
namespace {

std::string WithRoot(std::string text, const std::string& root) {
  static const std::string kRoot = "{root}";
  // The search goes on behind the inserted root, so a root that itself contains "{root}" is not
  // expanded again and the loop ends. With root "D:\b", "{root}\x;{root}\y" becomes
  // "D:\b\x;D:\b\y".
  for (size_t at = text.find(kRoot); at != std::string::npos; at = text.find(kRoot, at + root.size()))
    text.replace(at, kRoot.size(), root);
  return text;
}

// A missing key is fine and leaves `out` as it was; a value that is no list, or an item that is no
// string, is an error. On failure `out` may already hold the items before the bad one.
bool ReadStrings(const rapidjson::Value& object, const char* key, std::vector<std::string>& out) {
  if (!object.HasMember(key))
    return true;
  const rapidjson::Value& list = object[key];
  if (!list.IsArray())
    return false;
  for (const rapidjson::Value& item : list.GetArray()) {
    if (!item.IsString())
      return false;
    out.emplace_back(item.GetString(), item.GetStringLength());
  }
  return true;
}

std::optional<TestCase> ReadTest(const rapidjson::Value& entry, const std::string& root, std::string& error) {
  TestCase test;
  // The order of these checks matters, here and below: RapidJSON's operator[] must not be used for
  // a member that does not exist.
  if (!entry.IsObject() || !entry.HasMember("name") || !entry["name"].IsString()) {
    error = "a test without a name";
    return std::nullopt;
  }
  test.name = entry["name"].GetString();
  // Needs test.name for its message, so it can serve only the checks after the name has been read.
  const auto fail = [&](const char* what) {
    error = "test " + test.name + ": " + what;
    return std::nullopt;
  };
  if (!entry.HasMember("program") || !entry["program"].IsString())
    return fail("no program");
  test.program = WithRoot(entry["program"].GetString(), root);
  if (!entry.HasMember("working_directory") || !entry["working_directory"].IsString())
    return fail("no working_directory");
  test.workingDirectory = WithRoot(entry["working_directory"].GetString(), root);
  if (!entry.HasMember("timeout_s") || !entry["timeout_s"].IsNumber() || entry["timeout_s"].GetDouble() <= 0)
    return fail("no timeout_s above 0");
  test.timeoutSeconds = entry["timeout_s"].GetDouble();
  if (entry.HasMember("code_page")) {
    // Refuses negative numbers and fractions as well as other types; without the key the code page
    // stays 0.
    if (!entry["code_page"].IsUint())
      return fail("code_page is not a number");
    test.codePage = entry["code_page"].GetUint();
  }
  if (!ReadStrings(entry, "arguments", test.arguments) || !ReadStrings(entry, "locks", test.locks))
    return fail("arguments and locks are lists of texts");
  // Only the arguments get the root put in; locks are kept exactly as written.
  for (std::string& argument : test.arguments)
    argument = WithRoot(argument, root);
  if (entry.HasMember("environment")) {
    const rapidjson::Value& environment = entry["environment"];
    if (!environment.IsObject())
      return fail("environment is not an object");
    for (const auto& variable : environment.GetObject()) {
      if (!variable.value.IsString())
        return fail("an environment value is not a text");
      test.environment.emplace_back(variable.name.GetString(), WithRoot(variable.value.GetString(), root));
    }
  }
  return test;
}

}  // namespace

std::optional<Manifest> ParseManifest(const std::string& json, const std::string& root, std::string& error) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (document.HasParseError() || !document.IsObject()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  Manifest manifest;
  if (document.HasMember("version") && document["version"].IsString())
    manifest.version = document["version"].GetString();
  if (!document.HasMember("tests") || !document["tests"].IsArray()) {
    error = "no list of tests";
    return std::nullopt;
  }
  for (const rapidjson::Value& entry : document["tests"].GetArray()) {
    std::optional<TestCase> test = ReadTest(entry, root, error);
    if (!test)
      return std::nullopt;
    manifest.tests.push_back(std::move(*test));
  }
  if (document.HasMember("left_out") && document["left_out"].IsArray()) {
    for (const rapidjson::Value& entry : document["left_out"].GetArray()) {
      // Unlike a bad test, an incomplete entry here is passed over without an error.
      if (entry.IsObject() && entry.HasMember("name") && entry["name"].IsString() &&
          entry.HasMember("reason") && entry["reason"].IsString())
        manifest.leftOut.push_back({entry["name"].GetString(), entry["reason"].GetString()});
    }
  }
  return manifest;
}

}  // namespace orvel::wintest
