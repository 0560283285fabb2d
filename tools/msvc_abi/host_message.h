// The agent's message object and parameter node, compiled in MSVC mode: truth values are 32-bit BOOLs,
// texts are written into the plug-in's buffers up to the capacity it hands over. Each message records the
// attribute and parameter reads the plug-in makes, with the capacity it passed and whether the buffer
// arrived zero-filled.
#pragma once

#include "tools/msvc_abi/windows_api.h"

namespace msvc_abi {

struct NamedText {
  const wchar_t* name;
  const wchar_t* value;
};

struct TextRead {
  const wchar_t* name;
  int capacity;
  int bufferWasZero;
};

class HostParamNode {
 public:
  HostParamNode(const NamedText* values, int count, TextRead* reads, int* readCount);
  virtual int GetParamValue(const wchar_t* name, wchar_t* buffer, int* capacity);

 private:
  const NamedText* values_;
  int count_;
  TextRead* reads_;
  int* readCount_;
};

class HostMessage {
 public:
  static constexpr int kMaxReads = 32;

  // A message with an event code, or (`hasEventCode` false) one whose GetEventCode answers FALSE.
  HostMessage(bool hasEventCode, int eventCode);
  // The node points into the message: a message stays where it was made.
  HostMessage(const HostMessage&) = delete;
  HostMessage& operator=(const HostMessage&) = delete;
  HostMessage& FunctionId(short id);
  HostMessage& Attributes(const NamedText* values, int count);
  // Gives the message a parameter node.
  HostMessage& Parameters(const NamedText* values, int count);

  virtual BOOL GetContent(char* buffer, int* capacity, int flag);
  virtual HostParamNode* GetParamNode(int which);
  virtual BOOL GetEventCode(int* code);
  virtual int GetAttribute(const wchar_t* name, wchar_t* buffer, int* capacity, int flag);
  virtual int GetFunctionId(short* id);

  // Attribute reads first-to-last, then parameter reads, in the order the plug-in made them.
  const TextRead* Reads() const { return reads_; }
  int ReadCount() const { return readCount_; }
  int ContentCapacity() const { return contentCapacity_; }
  int ContentFlag() const { return contentFlag_; }

 private:
  bool hasEventCode_;
  int eventCode_;
  short functionId_ = 0;
  const NamedText* attributes_ = nullptr;
  int attributeCount_ = 0;
  bool hasNode_ = false;
  HostParamNode node_;
  TextRead reads_[kMaxReads] = {};
  int readCount_ = 0;
  int contentCapacity_ = -1;
  int contentFlag_ = -1;
};

}  // namespace msvc_abi
