/*
 * Answers the plug-in's reads from arrays of name and value pairs and logs each attribute or
 * parameter read for later checks. A case fills a message with the chained setters, the plug-in
 * reads it through the virtual methods, and the case then inspects the log. The message and its
 * node append to the same array and counter inside the message, so the order of reads across both
 * is kept. The name and value arrays are borrowed and have to outlive the message.
 */
#include "tools/msvc_abi/host_message.h"

#include "tools/msvc_abi/freestanding.h"

namespace msvc_abi {
namespace {

// Looks `name` up and writes its value, terminated, into at most `*capacity` units of `buffer`; a name
// the message does not have leaves the buffer as it is.
int WriteNamed(const NamedText* values,
               int count,
               const wchar_t* name,
               wchar_t* buffer,
               const int* capacity,
               TextRead* reads,
               int* readCount) {
  const int room = capacity != nullptr ? *capacity : 0;
  // Once kMaxReads entries are stored, a read is still answered but no longer logged.
  if (*readCount < HostMessage::kMaxReads) {
    int zero = 1;
    // Scanned before CopyText overwrites the buffer; with a room of 0 there is nothing to scan and
    // the flag stays 1.
    for (int i = 0; i < room; ++i)
      zero = zero && buffer[i] == 0;
    reads[(*readCount)++] = {name, room, zero};
  }
  for (int i = 0; i < count; ++i) {
    if (SameText(values[i].name, name)) {
      CopyText(buffer, room, values[i].value);
      return 1;
    }
  }
  return 0;
}

}  // namespace

HostParamNode::HostParamNode(const NamedText* values, int count, TextRead* reads, int* readCount)
    : values_(values), count_(count), reads_(reads), readCount_(readCount) {}

int HostParamNode::GetParamValue(const wchar_t* name, wchar_t* buffer, int* capacity) {
  return WriteNamed(values_, count_, name, buffer, capacity, reads_, readCount_);
}

// node_ is built before reads_ and readCount_ are initialised, which works because it only stores
// their addresses.
HostMessage::HostMessage(bool hasEventCode, int eventCode)
    : hasEventCode_(hasEventCode), eventCode_(eventCode), node_(nullptr, 0, reads_, &readCount_) {}

HostMessage& HostMessage::FunctionId(short id) {
  functionId_ = id;
  return *this;
}

HostMessage& HostMessage::Attributes(const NamedText* values, int count) {
  attributes_ = values;
  attributeCount_ = count;
  return *this;
}

HostMessage& HostMessage::Parameters(const NamedText* values, int count) {
  hasNode_ = true;
  node_ = HostParamNode(values, count, reads_, &readCount_);
  return *this;
}

BOOL HostMessage::GetContent(char* buffer, int* capacity, int flag) {
  // -1 records that the plug-in passed no capacity pointer.
  contentCapacity_ = capacity != nullptr ? *capacity : -1;
  contentFlag_ = flag;
  if (buffer != nullptr && contentCapacity_ > 0)
    buffer[0] = 0;
  return 1;
}

HostParamNode* HostMessage::GetParamNode(int) {
  return hasNode_ ? &node_ : nullptr;
}

BOOL HostMessage::GetEventCode(int* code) {
  if (!hasEventCode_ || code == nullptr)
    return 0;
  *code = eventCode_;
  return 1;
}

int HostMessage::GetAttribute(const wchar_t* name, wchar_t* buffer, int* capacity, int) {
  return WriteNamed(attributes_, attributeCount_, name, buffer, capacity, reads_, &readCount_);
}

int HostMessage::GetFunctionId(short* id) {
  if (id != nullptr)
    *id = functionId_;
  return 1;
}

}  // namespace msvc_abi
