// Reading the policy's settings out of an execute message: the order of the host calls, the buffers, and
// the values each kind of message gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "policy/settings_reader.h"
#include "tests/native/support/capture_bus.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

using policy::PolicySettings;
using sim::MessageBuilder;
using sim::MessageCall;
using sim::ScriptedMessage;
using Op = MessageCall::Operation;

// Checks how a host message becomes a PolicySettings value. ReadPolicyContent takes the message,
// the previous settings and a bus; it asks the host for attributes, function id and parameters,
// writes an identity line on the way, and returns the new settings. What the host does not supply
// is either reset or carried over from the previous settings, so several tests feed one result
// into the next read. A scripted message answers and records the calls, and a hand-written host
// covers a terminator written past the stated capacity.
PolicySettings Read(const MessageBuilder& builder, const PolicySettings& previous = {}) {
  testing::CaptureBus bus;
  ScriptedMessage message(builder.Script());
  return policy::ReadPolicyContent(message.AsHostMessage(), previous, bus);
}

// Supplies every value the reader asks for, so a test changes just the one it is about: setting a
// name again replaces the earlier value. The tel parameter is present but empty, which differs
// from being absent.
MessageBuilder FullExecute() {
  return MessageBuilder::Execute()
      .FunctionId(12)
      .Attribute(u"plcId", u"P-1")
      .Attribute(u"plcCRC", u"CRC-1")
      .Attribute(u"state", u"enabled")
      .Parameter(u"cycleTime", u"60")
      .Parameter(u"forcetime", u"4")
      .Parameter(u"isregist", u"1")
      .Parameter(u"registtype", u"0")
      .Parameter(u"stepname", u"step")
      .Parameter(u"revalue", u"key")
      .Parameter(u"org", u"1")
      .Parameter(u"name", u"0")
      .Parameter(u"workid", u"1")
      .Parameter(u"tel", u"")
      .Parameter(u"mail", u"yes");
}

// Records how many host calls the message had seen when the identity line was written.
class OrderBus final : public HostBus {
 public:
  explicit OrderBus(ScriptedMessage& message) : message_(message) {}
  // These two forms and Notify are not expected during a read; counting them lets the test demand
  // zero.
  void Log(SourceLine, uint32_t, const char16_t*) override { ++otherLines; }
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&) override { ++otherLines; }
  // The identity line is the one with a text and a number, so this overload alone notes the
  // position.
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&, int32_t) override {
    callsAtLine.push_back(message_.Calls().size());
  }
  int32_t Notify(int32_t, int32_t, void*, int32_t) override { return ++otherLines; }

  std::vector<size_t> callsAtLine;
  int otherLines = 0;

 private:
  ScriptedMessage& message_;
};

TEST(PolicySettingsReader, AsksTheHostInItsFixedOrderWithFreshZeroFilledBuffers) {
  ScriptedMessage message(FullExecute().Script());
  OrderBus bus(message);
  // Only the calls on the host's message count here, not the settings read.
  static_cast<void>(policy::ReadPolicyContent(message.AsHostMessage(), {}, bus));

  // Capacity is 0 for the calls that pass no buffer.
  struct Expected {
    Op operation;
    std::u16string name;
    int32_t capacity;
    int32_t argument;
  };
  // Seventeen calls in all: six on the message itself, then eleven parameter values from its node.
  // The isregist value is asked for like the rest, so leaving it out would change what the host
  // sees.
  const std::vector<Expected> expected = {
      {Op::kGetContent, u"", 1024, 1},
      {Op::kGetAttribute, u"plcId", 200, 1},
      {Op::kGetFunctionId, u"", 0, 0},
      {Op::kGetAttribute, u"plcCRC", 260, 1},
      {Op::kGetAttribute, u"state", 20, 1},
      {Op::kGetParamNode, u"", 0, 1},
      {Op::kGetParamValue, u"cycleTime", 512, 0},
      {Op::kGetParamValue, u"forcetime", 512, 0},
      {Op::kGetParamValue, u"isregist", 512, 0},
      {Op::kGetParamValue, u"registtype", 512, 0},
      {Op::kGetParamValue, u"stepname", 512, 0},
      {Op::kGetParamValue, u"revalue", 512, 0},
      {Op::kGetParamValue, u"org", 512, 0},
      {Op::kGetParamValue, u"name", 512, 0},
      {Op::kGetParamValue, u"workid", 512, 0},
      {Op::kGetParamValue, u"tel", 512, 0},
      {Op::kGetParamValue, u"mail", 512, 0},
  };
  const std::vector<MessageCall> calls = message.Calls();
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].operation, expected[i].operation);
    EXPECT_EQ(calls[i].name, expected[i].name);
    EXPECT_EQ(calls[i].capacity, expected[i].capacity);
    EXPECT_EQ(calls[i].argument, expected[i].argument);
    // A fresh buffer matters because a host may write no terminator; leftovers of an earlier value
    // would then be read as part of this one.
    EXPECT_TRUE(calls[i].bufferWasZero);
  }
  // Four calls come before the line: content, plcId, function id and plcCRC.
  EXPECT_EQ(bus.callsAtLine, std::vector<size_t>{4}) << "the identity line comes after plcCRC, before state";
  EXPECT_EQ(bus.otherLines, 0);
}

// The 16-bit id is widened with its sign and then printed as unsigned 32-bit. So -1 becomes
// 4294967295, and 0x8001, which is -32767, becomes 4294967296 - 32767 = 4294934529. The settings
// keep the signed value.
TEST(PolicySettingsReader, WritesTheIdentityLineWithTheSignedFunctionId) {
  struct Case {
    int16_t functionId;
    std::u16string line;
  };
  for (const Case& c : std::vector<Case>{
           {12, u"域信息重新注册策略-plcId-P-1-funid-12l"},
           {-1, u"域信息重新注册策略-plcId-P-1-funid-4294967295l"},
           {static_cast<int16_t>(0x8001), u"域信息重新注册策略-plcId-P-1-funid-4294934529l"},
       }) {
    testing::CaptureBus bus;
    ScriptedMessage message(FullExecute().FunctionId(c.functionId).Script());
    const PolicySettings read = policy::ReadPolicyContent(message.AsHostMessage(), {}, bus);
    EXPECT_EQ(read.functionId, c.functionId);
    const auto lines = bus.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_EQ(lines[0].level, kDetailLevel);
    EXPECT_EQ(lines[0].file, ".\\policy\\settings_reader.cpp");
  }
}

TEST(PolicySettingsReader, TakesEveryValueOfAFullMessage) {
  const PolicySettings read = Read(FullExecute());
  EXPECT_EQ(read.policyId, u"P-1");
  EXPECT_EQ(read.policyCrc, u"CRC-1");
  EXPECT_EQ(read.functionId, 12);
  EXPECT_TRUE(read.policyEnabled);
  EXPECT_EQ(read.cycleTime, u"60");
  EXPECT_EQ(read.forceTime, u"4");
  EXPECT_EQ(read.registType, u"0");
  EXPECT_EQ(read.stepName, u"step");
  EXPECT_EQ(read.reValue, u"key");
  EXPECT_EQ(read.sendOrg, u"1");
  EXPECT_EQ(read.sendName, u"0");
  EXPECT_EQ(read.sendWorkId, u"1");
  EXPECT_EQ(read.sendTel, u"");
  EXPECT_EQ(read.sendMail, u"yes");
}

// The word is compared whole and with its case: no trimming, no prefix match. A missing state
// counts as not enabled.
TEST(PolicySettingsReader, OnlyTheExactStateWordEnables) {
  for (const std::u16string state :
       {u"Enabled", u"ENABLED", u"enabled ", u" enabled", u"enable", u"disable", u"enabledx", u""}) {
    EXPECT_FALSE(Read(FullExecute().Attribute(u"state", state)).policyEnabled)
        << std::string(state.begin(), state.end());
  }
  EXPECT_FALSE(Read(MessageBuilder::Execute().Attribute(u"plcId", u"P")).policyEnabled) << "no state at all";
  EXPECT_TRUE(Read(FullExecute()).policyEnabled);
}

// A node and no node give different defaults. With a node, an absent or empty time becomes "0",
// and the mode is "0" only for exactly that text, anything else giving "1". Without a node the
// times are empty and the mode is "0".
TEST(PolicySettingsReader, FillsInTheTimesAndTheModeOfANode) {
  struct Case {
    const char* what;
    MessageBuilder message;
    std::u16string cycleTime, forceTime, registType;
  };
  const std::vector<Case> cases = {
      {"empty node", MessageBuilder::Execute().Node(), u"0", u"0", u"1"},
      {"empty times", MessageBuilder::Execute().Parameter(u"cycleTime", u"").Parameter(u"forcetime", u""),
       u"0", u"0", u"1"},
      {"texts kept as they come",
       MessageBuilder::Execute()
           .Parameter(u"cycleTime", u"15abc")
           .Parameter(u"forcetime", u" 7")
           .Parameter(u"registtype", u"1"),
       u"15abc", u" 7", u"1"},
      {"employee mode", MessageBuilder::Execute().Parameter(u"registtype", u"0"), u"0", u"0", u"0"},
      {"unknown mode", MessageBuilder::Execute().Parameter(u"registtype", u"2"), u"0", u"0", u"1"},
      {"mode with a blank", MessageBuilder::Execute().Parameter(u"registtype", u"0 "), u"0", u"0", u"1"},
      {"empty mode", MessageBuilder::Execute().Parameter(u"registtype", u""), u"0", u"0", u"1"},
      {"no node", MessageBuilder::Execute().Attribute(u"plcId", u"P"), u"", u"", u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PolicySettings read = Read(c.message);
    EXPECT_EQ(read.cycleTime, c.cycleTime);
    EXPECT_EQ(read.forceTime, c.forceTime);
    EXPECT_EQ(read.registType, c.registType);
  }
}

// Five values survive a message without a node: org, name, workid, tel and mail. The step name,
// the revalue text and both times are cleared, so an old value cannot stay in force unnoticed.
TEST(PolicySettingsReader, WithoutANodeKeepsTheSwitchesAndResetsTheRest) {
  const PolicySettings first = Read(FullExecute());
  // The first result goes in as the previous settings; that is the only way the earlier values
  // reach this read.
  const PolicySettings second =
      Read(MessageBuilder::Execute().Attribute(u"plcId", u"P-2").Attribute(u"state", u"disable"), first);
  EXPECT_EQ(second.policyId, u"P-2");
  EXPECT_EQ(second.policyCrc, u"") << "an attribute the host does not supply reads as empty";
  EXPECT_EQ(second.functionId, 12) << "the host wrote no function id";
  EXPECT_FALSE(second.policyEnabled);
  EXPECT_EQ(second.cycleTime, u"");
  EXPECT_EQ(second.forceTime, u"");
  EXPECT_EQ(second.registType, u"0");
  EXPECT_EQ(second.stepName, u"");
  EXPECT_EQ(second.reValue, u"");
  EXPECT_EQ(second.sendOrg, u"1");
  EXPECT_EQ(second.sendName, u"0");
  EXPECT_EQ(second.sendWorkId, u"1");
  EXPECT_EQ(second.sendTel, u"");
  EXPECT_EQ(second.sendMail, u"yes");

  // With a node, a switch the node lacks reads as empty again.
  const PolicySettings third = Read(MessageBuilder::Execute().Parameter(u"org", u"1"), first);
  EXPECT_EQ(third.sendOrg, u"1");
  EXPECT_EQ(third.sendMail, u"");
}

// The length of a value is bounded by its capacity and not by finding a zero. With plcId at 200
// units, 199 and 200 come back whole and 250 is cut to 200.
TEST(PolicySettingsReader, ReadsAtMostEachCapacityEvenWithoutATerminatingZero) {
  struct Case {
    const char* what;
    size_t length;
    size_t kept;
  };
  for (const Case& c :
       std::vector<Case>{{"shorter", 199, 199}, {"exactly full", 200, 200}, {"longer", 250, 200}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(FullExecute().Attribute(u"plcId", std::u16string(c.length, u'a'))).policyId,
              std::u16string(c.kept, u'a'));
  }
  // The other capacities cut the same way: 260 for the CRC and 512 for a parameter.
  EXPECT_EQ(Read(FullExecute().Attribute(u"plcCRC", std::u16string(300, u'c'))).policyCrc,
            std::u16string(260, u'c'));
  EXPECT_EQ(Read(FullExecute().Parameter(u"stepname", std::u16string(600, u's'))).stepName,
            std::u16string(512, u's'));
  EXPECT_EQ(Read(FullExecute().Parameter(u"cycleTime", std::u16string(512, u'9'))).cycleTime,
            std::u16string(512, u'9'));
  // The word's 7 letters and 13 blanks fill the 20 units of the state buffer exactly; the blanks
  // still count, so it does not enable.
  EXPECT_FALSE(Read(FullExecute().Attribute(u"state", u"enabled" + std::u16string(13, u' '))).policyEnabled);
}

// A host whose capacities do not count the terminating zero: it fills every unit it was told of and writes
// its terminator one unit further. It records whether that unit arrived zeroed.
class TerminatorPastCapacity final : public PolicyMessage, private ParamNode {
 public:
  bool GetContent(char* buffer, int32_t* capacity, int32_t) override {
    Fill(buffer, *capacity, 'c');
    return true;
  }
  // The object is its own parameter node, so the parameter calls land in the same record. The
  // private base still converts here because this is inside the class.
  ParamNode* GetParamNode(int32_t) override { return this; }
  bool GetEventCode(int32_t*) override { return false; }
  int32_t GetAttribute(const HostWideChar*, HostWideChar* buffer, int32_t* capacity, int32_t) override {
    Fill(buffer, *capacity, HostWideChar{u'a'});
    return 1;
  }
  // Writes no id, so the reader keeps the one it had.
  int32_t GetFunctionId(int16_t*) override { return 0; }

  // Collected in call order across all buffer kinds, so the whole list can be compared at once.
  std::vector<int32_t> capacities;
  // Once false it stays false, so one bad buffer among many is not hidden by later good ones.
  bool spareUnitsArrivedZero = true;

 private:
  int32_t GetParamValue(const HostWideChar*, HostWideChar* buffer, int32_t* capacity) override {
    Fill(buffer, *capacity, HostWideChar{u'7'});
    return 1;
  }
  // Needs a buffer of at least capacity + 1 units, because it both reads and writes the unit at
  // index capacity. A template, since the content is char and the other buffers are wide.
  template <typename Unit>
  void Fill(Unit* buffer, int32_t capacity, Unit unit) {
    capacities.push_back(capacity);
    // Must come before the writes below, or it would see the terminator this call stores itself.
    spareUnitsArrivedZero = spareUnitsArrivedZero && buffer[capacity] == Unit{0};
    std::fill(buffer, buffer + capacity, unit);
    buffer[capacity] = Unit{0};
  }
};

TEST(PolicySettingsReader, AHostWritingItsTerminatorPastTheCapacityStaysInsideTheBuffer) {
  TerminatorPastCapacity message;
  testing::CaptureBus bus;
  const PolicySettings read = policy::ReadPolicyContent(&message, {}, bus);
  // The reader therefore keeps one zeroed unit beyond what it announces: a 200-unit plcId has a
  // unit at index 200 for the terminator.
  EXPECT_TRUE(message.spareUnitsArrivedZero);
  // Fifteen buffers: the content, three attributes and eleven parameters.
  EXPECT_EQ(message.capacities,
            (std::vector<int32_t>{1024, 200, 260, 20, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512}))
      << "the host is told the capacities as before";
  EXPECT_EQ(read.policyId, std::u16string(200, u'a')) << "cut at the capacity";
  EXPECT_EQ(read.policyCrc, std::u16string(260, u'a'));
  // The state buffer holds twenty letters a, which is not the enabling word.
  EXPECT_FALSE(read.policyEnabled);
  EXPECT_EQ(read.cycleTime, std::u16string(512, u'7'));
  EXPECT_EQ(read.sendMail, std::u16string(512, u'7'));
}

// With no message there is nothing to ask, so the policy id keeps its previous value, unlike an
// attribute the host leaves out, which reads as empty. The enabled flag, times and mode are reset
// as they are without a node.
TEST(PolicySettingsReader, ANullMessageResetsThePerReadValuesOnly) {
  const PolicySettings first = Read(FullExecute());
  testing::CaptureBus bus;
  const PolicySettings read = policy::ReadPolicyContent(nullptr, first, bus);
  EXPECT_EQ(read.policyId, u"P-1");
  EXPECT_FALSE(read.policyEnabled);
  EXPECT_EQ(read.cycleTime, u"");
  EXPECT_EQ(read.registType, u"0");
  EXPECT_EQ(read.sendOrg, u"1");
  // The identity line is not written either, since no id was read.
  EXPECT_EQ(bus.CallCount(), 0u);
}

}  // namespace
}  // namespace orvel
