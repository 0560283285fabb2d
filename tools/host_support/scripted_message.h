// A host message as the agent would deliver it, scripted from plain values: the event code, the function
// id, the message's attributes and, when it has one, its parameter node. It records every call the
// plug-in makes on it, in order, with the capacity it was handed and whether the buffer arrived
// zero-filled, so a test can check the reading order and the buffer rules.
//
// Like the agent, it writes a value into the plug-in's buffer up to the capacity it is given, with a
// terminating zero only when there is room: a value as long as the buffer arrives unterminated. Neither
// object is ever released by the plug-in; both live as long as the ScriptedMessage. Safe to call from
// several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/policy_message.h"

namespace orvel::sim {

struct MessageCall {
  enum class Operation {
    kGetContent,
    kGetParamNode,
    kGetEventCode,
    kGetAttribute,
    kGetFunctionId,
    kGetParamValue
  };
  Operation operation;
  std::u16string name;        // the attribute or parameter asked for
  int32_t capacity = 0;       // as handed in (GetContent, GetAttribute, GetParamValue)
  int32_t argument = 0;       // the flag of GetContent/GetAttribute, the argument of GetParamNode
  bool bufferWasZero = true;  // every unit of the buffer was 0 when it arrived
};

struct MessageScript {
  std::optional<int32_t> eventCode;   // empty: GetEventCode answers false
  std::optional<int16_t> functionId;  // empty: GetFunctionId writes nothing
  std::string content;                // what GetContent writes
  std::map<std::u16string, std::u16string> attributes;
  // Empty: the message has no parameter node. Parameters that are missing write nothing.
  std::optional<std::map<std::u16string, std::u16string>> parameters;
};

class ScriptedMessage final : public PolicyMessage, private ParamNode {
 public:
  explicit ScriptedMessage(MessageScript script) : script_(std::move(script)) {}

  // The plug-in's view: pass `AsHostMessage()` wherever the agent passes its message.
  PolicyMessage* AsHostMessage() { return this; }

  std::vector<MessageCall> Calls();
  // The names of the attributes and parameters asked for, in order.
  std::vector<std::u16string> NamesAsked();

  bool GetContent(char* buffer, int32_t* capacity, int32_t flag) override;
  ParamNode* GetParamNode(int32_t which) override;
  bool GetEventCode(int32_t* code) override;
  int32_t GetAttribute(const HostWideChar* name,
                       HostWideChar* buffer,
                       int32_t* capacity,
                       int32_t flag) override;
  int32_t GetFunctionId(int16_t* id) override;

 private:
  int32_t GetParamValue(const HostWideChar* name, HostWideChar* buffer, int32_t* capacity) override;
  int32_t WriteText(MessageCall::Operation operation,
                    const std::map<std::u16string, std::u16string>& values,
                    const HostWideChar* name,
                    HostWideChar* buffer,
                    int32_t* capacity,
                    int32_t argument);
  void Record(MessageCall call);

  const MessageScript script_;
  std::mutex mutex_;
  std::vector<MessageCall> calls_;
};

// Builds a script step by step: Execute().Attribute(u"plcId", u"p1").Parameter(u"cycleTime", u"60").
class MessageBuilder {
 public:
  static MessageBuilder Open() { return WithCode(3); }
  static MessageBuilder Close() { return WithCode(4); }
  static MessageBuilder Execute() { return WithCode(0x201C501); }
  static MessageBuilder WithCode(int32_t code);
  static MessageBuilder WithoutCode() { return MessageBuilder(); }

  MessageBuilder& FunctionId(int16_t id);
  MessageBuilder& Attribute(std::u16string name, std::u16string value);
  // Gives the message a parameter node (an empty one until parameters are added).
  MessageBuilder& Node();
  MessageBuilder& Parameter(std::u16string name, std::u16string value);

  MessageScript Script() const { return script_; }

 private:
  MessageScript script_;
};

}  // namespace orvel::sim
