/*
 * Plays a fixed script back through the host's message interface and keeps a list of the calls
 * made on it. Each operation first records what it was handed and only then answers from the
 * script, so refused calls are listed too and the zero check sees the buffer before anything is
 * written. Attribute and parameter reads share WriteText and differ in the map they search. The
 * mutex guards the call list alone; the script is const and is read without it.
 */
#include "tools/host_support/scripted_message.h"

#include <algorithm>
#include <cstring>

namespace orvel::sim {
namespace {

std::u16string NameOf(const HostWideChar* name) {
  std::u16string text;
  for (; name != nullptr && *name != 0; ++name)
    text.push_back(static_cast<char16_t>(*name));
  return text;
}

// Capacity counts units, not bytes, and that many are read, so it must not exceed the real buffer.
// A null buffer or a capacity of zero or less counts as zero-filled.
template <typename Unit>
bool AllZero(const Unit* buffer, int32_t capacity) {
  return buffer == nullptr ||
         std::all_of(buffer, buffer + std::max(capacity, 0), [](Unit u) { return u == 0; });
}

}  // namespace

void ScriptedMessage::Record(MessageCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Hands out a copy made under the lock, so a caller can walk it while other threads go on
// recording.
std::vector<MessageCall> ScriptedMessage::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::u16string> ScriptedMessage::NamesAsked() {
  std::vector<std::u16string> names;
  for (const MessageCall& call : Calls()) {
    if (call.operation == MessageCall::Operation::kGetAttribute ||
        call.operation == MessageCall::Operation::kGetParamValue)
      names.push_back(call.name);
  }
  return names;
}

bool ScriptedMessage::GetContent(char* buffer, int32_t* capacity, int32_t flag) {
  const int32_t room = capacity != nullptr ? *capacity : 0;
  Record({MessageCall::Operation::kGetContent, {}, room, flag, AllZero(buffer, room)});
  if (buffer == nullptr || room <= 0)
    return false;
  // With room for 4, the content "abcdef" arrives as "abcd" without a terminator and the answer is
  // still true. The caller's capacity is left unchanged, so the cut is not reported.
  const size_t count = std::min(script_.content.size(), static_cast<size_t>(room));
  std::memcpy(buffer, script_.content.data(), count);
  if (count < static_cast<size_t>(room))
    buffer[count] = '\0';
  return true;
}

ParamNode* ScriptedMessage::GetParamNode(int32_t which) {
  Record({MessageCall::Operation::kGetParamNode, {}, 0, which, true});
  if (!script_.parameters)
    return nullptr;
  // The message is its own parameter node, so there is no separate object to own; `which` is
  // recorded but does not affect the answer.
  return this;
}

bool ScriptedMessage::GetEventCode(int32_t* code) {
  Record({MessageCall::Operation::kGetEventCode, {}, 0, 0, true});
  if (!script_.eventCode || code == nullptr)
    return false;
  *code = *script_.eventCode;
  return true;
}

int32_t ScriptedMessage::GetAttribute(const HostWideChar* name,
                                      HostWideChar* buffer,
                                      int32_t* capacity,
                                      int32_t flag) {
  return WriteText(MessageCall::Operation::kGetAttribute, script_.attributes, name, buffer, capacity, flag);
}

int32_t ScriptedMessage::GetFunctionId(int16_t* id) {
  Record({MessageCall::Operation::kGetFunctionId, {}, 0, 0, true});
  if (!script_.functionId || id == nullptr)
    return 0;
  *id = *script_.functionId;
  return 1;
}

int32_t ScriptedMessage::GetParamValue(const HostWideChar* name, HostWideChar* buffer, int32_t* capacity) {
  // Stands in for a missing node, so the read is still recorded and answers 0. It is static
  // because WriteText takes the map by reference.
  static const std::map<std::u16string, std::u16string> kNone;
  return WriteText(MessageCall::Operation::kGetParamValue, script_.parameters ? *script_.parameters : kNone,
                   name, buffer, capacity, 0);
}

int32_t ScriptedMessage::WriteText(MessageCall::Operation operation,
                                   const std::map<std::u16string, std::u16string>& values,
                                   const HostWideChar* name,
                                   HostWideChar* buffer,
                                   int32_t* capacity,
                                   int32_t argument) {
  const int32_t room = capacity != nullptr ? *capacity : 0;
  const std::u16string key = NameOf(name);
  Record({operation, key, room, argument, AllZero(buffer, room)});
  const auto found = values.find(key);
  if (found == values.end() || buffer == nullptr || room <= 0)
    return 0;
  // The value "60" in a buffer of 2 units fills it with no terminator; with 3 units a zero
  // follows. Both answer 1, while an unknown name answers 0 and leaves the buffer untouched.
  const size_t count = std::min(found->second.size(), static_cast<size_t>(room));
  for (size_t i = 0; i < count; ++i)
    buffer[i] = static_cast<HostWideChar>(found->second[i]);
  if (count < static_cast<size_t>(room))
    buffer[count] = 0;
  return 1;
}

MessageBuilder MessageBuilder::WithCode(int32_t code) {
  MessageBuilder builder;
  builder.script_.eventCode = code;
  return builder;
}

MessageBuilder& MessageBuilder::FunctionId(int16_t id) {
  script_.functionId = id;
  return *this;
}

MessageBuilder& MessageBuilder::Attribute(std::u16string name, std::u16string value) {
  script_.attributes[std::move(name)] = std::move(value);
  return *this;
}

MessageBuilder& MessageBuilder::Node() {
  // Only a missing node is created: an unconditional emplace would drop the parameters added so
  // far.
  if (!script_.parameters)
    script_.parameters.emplace();
  return *this;
}

MessageBuilder& MessageBuilder::Parameter(std::u16string name, std::u16string value) {
  Node();
  (*script_.parameters)[std::move(name)] = std::move(value);
  return *this;
}

}  // namespace orvel::sim
