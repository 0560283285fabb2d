#include "policy/settings_reader.h"

#include <algorithm>
#include <vector>

#include "host/log_lines.h"

namespace orvel::policy {
namespace {

const HostWideChar* HostName(const char16_t* name) {
  return reinterpret_cast<const HostWideChar*>(name);
}

// A zero-filled buffer for the host to write `capacity` units into, with one zeroed unit more: a host whose
// capacity does not count the terminating zero writes it there, inside the block.
template <typename Unit>
std::vector<Unit> HostBuffer(int32_t capacity) {
  return std::vector<Unit>(static_cast<size_t>(capacity) + 1, Unit{0});
}

// The buffer's text up to its first zero, at most `capacity` units: the host may fill it to the last unit
// without a terminating zero, and what it wrote into the spare unit is not part of the value.
std::u16string TextOf(const std::vector<HostWideChar>& buffer, int32_t capacity) {
  const auto last = buffer.begin() + capacity;
  const auto end = std::find(buffer.begin(), last, HostWideChar{0});
  std::u16string text;
  text.reserve(static_cast<size_t>(end - buffer.begin()));
  for (auto unit = buffer.begin(); unit != end; ++unit)
    text.push_back(static_cast<char16_t>(*unit));
  return text;
}

std::u16string Attribute(PolicyMessage& message, const char16_t* name, int32_t capacity) {
  std::vector<HostWideChar> buffer = HostBuffer<HostWideChar>(capacity);
  int32_t size = capacity;
  message.GetAttribute(HostName(name), buffer.data(), &size, 1);
  return TextOf(buffer, capacity);
}

std::u16string Parameter(ParamNode& node, const char16_t* name) {
  std::vector<HostWideChar> buffer = HostBuffer<HostWideChar>(kParameterCapacity);
  int32_t size = kParameterCapacity;
  node.GetParamValue(HostName(name), buffer.data(), &size);
  return TextOf(buffer, kParameterCapacity);
}

std::u16string ZeroWhenEmpty(std::u16string text) {
  return text.empty() ? std::u16string(u"0") : text;
}

}  // namespace

PolicySettings ReadPolicyContent(PolicyMessage* message, const PolicySettings& previous, HostBus& bus) {
  PolicySettings next = previous;
  next.policyEnabled = false;
  next.cycleTime.clear();
  next.forceTime.clear();
  next.stepName.clear();
  next.reValue.clear();
  next.registType.assign(1, u'0');
  if (message == nullptr)
    return next;

  // The content is asked for because the host expects the call; nothing of it is used.
  std::vector<char> content = HostBuffer<char>(kContentCapacity);
  int32_t contentSize = kContentCapacity;
  message->GetContent(content.data(), &contentSize, 1);

  next.policyId = Attribute(*message, u"plcId", kPolicyIdCapacity);
  message->GetFunctionId(&next.functionId);
  next.policyCrc = Attribute(*message, u"plcCRC", kPolicyCrcCapacity);
  Log(bus, ORVEL_HERE, log_lines::kPolicyReceived, next.policyId, static_cast<int32_t>(next.functionId));

  next.policyEnabled = Attribute(*message, u"state", kStateCapacity) == u"enabled";

  ParamNode* node = message->GetParamNode(1);
  if (node == nullptr)
    return next;
  next.cycleTime = ZeroWhenEmpty(Parameter(*node, u"cycleTime"));
  next.forceTime = ZeroWhenEmpty(Parameter(*node, u"forcetime"));
  // The host still sends "isregist"; the mode follows "registtype" alone, and a policy with parameters that
  // names no valid mode runs the domain-account mode.
  Parameter(*node, u"isregist");
  const std::u16string registType = Parameter(*node, u"registtype");
  next.registType = registType == u"0" || registType == u"1" ? registType : u"1";
  next.stepName = Parameter(*node, u"stepname");
  next.reValue = Parameter(*node, u"revalue");
  next.sendOrg = Parameter(*node, u"org");
  next.sendName = Parameter(*node, u"name");
  next.sendWorkId = Parameter(*node, u"workid");
  next.sendTel = Parameter(*node, u"tel");
  next.sendMail = Parameter(*node, u"mail");
  return next;
}

}  // namespace orvel::policy
