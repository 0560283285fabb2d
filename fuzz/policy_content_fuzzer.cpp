// A policy message whose attributes, parameters, function identifier and content come from the fuzz input,
// through two reads of the policy content (the second starting from the first's result).
//
// The message double fills each buffer with any number of units up to the capacity it is given, often to
// the last unit with no terminating zero, and may write any value back into the capacity. It checks that
// every buffer has the capacity the host is promised; AddressSanitizer checks that nothing is read beyond
// it. Each member must then hold exactly what the double wrote, up to its first zero.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/policy_message.h"
#include "policy/settings_reader.h"
#include "tests/native/support/capture_bus.h"

namespace {

using namespace orvel;

// Aborts rather than returning an error, since the fuzzing engine reports an input by its crash.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "policy_content_fuzzer: %s\n", what);
    std::abort();
  }
}

// Values the reader treats specially, offered beside arbitrary units.
const char16_t* const kInteresting[] = {u"enabled", u"Enabled", u"enabled ", u"0",  u"1", u"01",
                                        u"60",      u" 7",      u"15abc",    u"-3", u""};

std::u16string NameOf(const HostWideChar* name) {
  std::u16string text;
  for (; *name != 0; ++name)
    text.push_back(static_cast<char16_t>(*name));
  return text;
}

// Writes up to `capacity` units into `buffer` and returns what the reader should see: the units up to the
// first zero.
std::u16string Fill(FuzzedDataProvider& input, HostWideChar* buffer, int32_t capacity) {
  // No terminating zero is added to a short fill. The expected text therefore matches only if the
  // reader zeroed the buffer before the call.
  std::u16string units;
  if (input.ConsumeBool()) {
    units = kInteresting[input.ConsumeIntegralInRange<size_t>(0, std::size(kInteresting) - 1)];
  } else {
    const size_t count = input.ConsumeIntegralInRange<size_t>(0, static_cast<size_t>(capacity));
    // The count may exceed what the input still holds; the fill then ends early.
    for (size_t i = 0; i < count && input.remaining_bytes() > 0; ++i)
      units.push_back(input.ConsumeIntegral<char16_t>());
  }
  // Repeats the last unit up to the capacity: "60" in a buffer of 5 becomes "60000", and that is
  // the text then expected.
  if (input.ConsumeBool())  // fill to the last unit, unterminated
    units.resize(static_cast<size_t>(capacity), units.empty() ? u'x' : units.back());
  // Cuts a listed value that is longer than a small buffer, so the copy below stays within the
  // capacity.
  units.resize(std::min(units.size(), static_cast<size_t>(capacity)));
  std::copy(units.begin(), units.end(), buffer);
  // Without a zero, find gives npos and substr keeps all the units.
  return units.substr(0, units.find(u'\0'));
}

// The value may be negative or far above the buffer's size. The expected text ignores it, so a
// reader that took it as the length would fail the checks or read out of bounds.
void MaybeOverwriteCapacity(FuzzedDataProvider& input, int32_t* capacity) {
  if (input.ConsumeBool())
    *capacity = input.ConsumeIntegral<int32_t>();
}

// Plays the parameter node and keeps, by name, the text each buffer should be read as. A name
// asked for twice keeps the later text.
class FuzzNode final : public ParamNode {
 public:
  explicit FuzzNode(FuzzedDataProvider& input) : input_(input) {}
  int32_t GetParamValue(const HostWideChar* name, HostWideChar* buffer, int32_t* capacity) override {
    Require(*capacity == policy::kParameterCapacity, "a parameter buffer of the wrong capacity");
    seen[NameOf(name)] = Fill(input_, buffer, *capacity);
    MaybeOverwriteCapacity(input_, capacity);
    // An arbitrary result: the checks expect the written text whatever is returned here.
    return input_.ConsumeIntegral<int32_t>();
  }
  std::map<std::u16string, std::u16string> seen;

 private:
  FuzzedDataProvider& input_;
};

// Plays the host's message. It shares one input with its node, so the bytes are used up in the
// order in which the reader makes its calls.
class FuzzMessage final : public PolicyMessage {
 public:
  explicit FuzzMessage(FuzzedDataProvider& input) : node(input), input_(input) {}

  bool GetContent(char* buffer, int32_t* capacity, int32_t) override {
    Require(*capacity == policy::kContentCapacity, "a content buffer of the wrong capacity");
    // The content is not recorded or compared later; this call tests only the capacity and the
    // reader's handling of up to a full buffer with no terminating zero.
    const std::string bytes = input_.ConsumeBytesAsString(
        input_.ConsumeIntegralInRange<size_t>(0, static_cast<size_t>(policy::kContentCapacity)));
    std::copy(bytes.begin(), bytes.end(), buffer);
    MaybeOverwriteCapacity(input_, capacity);
    return input_.ConsumeBool();
  }
  ParamNode* GetParamNode(int32_t) override {
    // Remembered because the expected settings differ with and without a node.
    hasNode = input_.ConsumeBool();
    return hasNode ? &node : nullptr;
  }
  bool GetEventCode(int32_t*) override { return false; }
  int32_t GetAttribute(const HostWideChar* name, HostWideChar* buffer, int32_t* capacity, int32_t) override {
    const std::u16string key = NameOf(name);
    // Names are matched exactly; an unknown one expects -1, which no real buffer size equals.
    const int32_t expected = key == u"plcId"    ? policy::kPolicyIdCapacity
                             : key == u"plcCRC" ? policy::kPolicyCrcCapacity
                             : key == u"state"  ? policy::kStateCapacity
                                                : -1;
    Require(*capacity == expected, "an attribute asked with the wrong capacity, or an unknown attribute");
    attributes[key] = Fill(input_, buffer, *capacity);
    MaybeOverwriteCapacity(input_, capacity);
    return input_.ConsumeIntegral<int32_t>();
  }
  int32_t GetFunctionId(int16_t* id) override {
    writesFunctionId = input_.ConsumeBool();
    if (writesFunctionId) {
      functionId = input_.ConsumeIntegral<int16_t>();
      *id = functionId;
    }
    // The result is 0 even when no id was written, so the reader can keep the earlier id only by
    // what it put in *id before the call.
    return 0;
  }

  FuzzNode node;
  std::map<std::u16string, std::u16string> attributes;
  bool hasNode = false;
  bool writesFunctionId = false;
  int16_t functionId = 0;

 private:
  FuzzedDataProvider& input_;
};

// The expected setting for a parameter: its recorded text, or the default when that is empty. A
// buffer whose first unit is zero counts as empty, so such a cycleTime is expected as "0".
std::u16string ParameterOr(const FuzzMessage& message, const char16_t* name, const char16_t* whenEmpty) {
  const auto found = message.node.seen.find(name);
  Require(found != message.node.seen.end(), "a parameter was not read");
  return found->second.empty() ? std::u16string(whenEmpty) : found->second;
}

void CheckRead(const FuzzMessage& message,
               const policy::PolicySettings& previous,
               const policy::PolicySettings& read) {
  // A required attribute that was never asked for makes at() throw, which also ends the run.
  Require(read.policyId == message.attributes.at(u"plcId"), "policyId differs from the attribute");
  Require(read.policyCrc == message.attributes.at(u"plcCRC"), "policyCrc differs from the attribute");
  // The comparison is exact: "Enabled" and "enabled " both leave the policy off.
  Require(read.policyEnabled == (message.attributes.at(u"state") == u"enabled"),
          "policyEnabled does not follow the state");
  Require(read.functionId == (message.writesFunctionId ? message.functionId : previous.functionId),
          "functionId is not what the host wrote");
  // Without a node the settings split in two: these members are reset on each read, while the item
  // switches carry over from the previous one.
  if (!message.hasNode) {
    Require(read.cycleTime.empty() && read.forceTime.empty() && read.stepName.empty() && read.reValue.empty(),
            "per-read members kept without a parameter node");
    Require(read.registType == u"0", "registType is not \"0\" without a parameter node");
    Require(read.sendOrg == previous.sendOrg && read.sendName == previous.sendName &&
                read.sendWorkId == previous.sendWorkId && read.sendTel == previous.sendTel &&
                read.sendMail == previous.sendMail,
            "item switches changed without a parameter node");
    return;
  }
  // Times are expected as text, unparsed: " 7" and "15abc" come through unchanged.
  Require(read.cycleTime == ParameterOr(message, u"cycleTime", u"0"), "cycleTime differs from the parameter");
  Require(read.forceTime == ParameterOr(message, u"forcetime", u"0"), "forceTime differs from the parameter");
  const std::u16string registType = ParameterOr(message, u"registtype", u"");
  // Anything but "0" or "1" becomes "1", so "01" and an empty parameter both give "1", unlike the
  // "0" expected without a node.
  Require(read.registType == (registType == u"0" || registType == u"1" ? registType : u"1"),
          "registType does not follow the parameter");
  Require(read.stepName == ParameterOr(message, u"stepname", u""), "stepName differs");
  Require(read.reValue == ParameterOr(message, u"revalue", u""), "reValue differs");
  // With a node, an empty switch replaces the previous value instead of keeping it.
  Require(read.sendOrg == ParameterOr(message, u"org", u""), "sendOrg differs");
  Require(read.sendName == ParameterOr(message, u"name", u""), "sendName differs");
  Require(read.sendWorkId == ParameterOr(message, u"workid", u""), "sendWorkId differs");
  Require(read.sendTel == ParameterOr(message, u"tel", u""), "sendTel differs");
  Require(read.sendMail == ParameterOr(message, u"mail", u""), "sendMail differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  testing::CaptureBus bus;
  policy::PolicySettings settings;
  for (int read = 0; read < 2; ++read) {
    // A new message for each read, so the records hold only what this read asked for; settings
    // carries the first result into the second, which gives the kept members earlier values to
    // keep.
    FuzzMessage message(input);
    const policy::PolicySettings next = policy::ReadPolicyContent(&message, settings, bus);
    CheckRead(message, settings, next);
    settings = next;
  }
  Require(bus.CallCount() == 2, "not one identity line per read");
  return 0;
}
