// The plug-in objects as the host sees them: the factory, every fixed answer, reference counts and the
// bus handover.
#include <gtest/gtest.h>

#include "host/host_bus.h"
#include "host/set_main_bus_call.h"
#include "plugin/domainfun.h"
#include "plugin/factory.h"
#include "tests/native/support/recording_bus_function.h"

namespace orvel {
namespace {

// Drives the plug-in objects through the interface a host uses: the factory hands them out, their
// count decides how long they live, and SetMainBusCall gives the process its bus function. One
// factory identifier returns a single process-wide object and the other a new object per request,
// so the tests balance each AddRef on the shared one. The bus function and its recorder are
// process-wide too. Tests therefore store the function they need and clear the recorder just
// before the calls they count.
IFunPlugin* AsPlugin(IVeskObject* object) {
  return static_cast<IFunPlugin*>(object);
}

TEST(Factory, AnswersOnlyTheTwoPluginIdentifiers) {
  // 0x201C501 is the id a policy object carries after an execute message, yet the factory does not
  // accept it; only 0x201C5 makes one.
  for (unsigned id : {0u, 0x201C501u, 0x201C4u, 0xFF000002u, 0xFFFFFFFFu})
    EXPECT_EQ(CreateFunPlugin(id), nullptr) << std::hex << id;

  IVeskObject* first = CreateFunPlugin(0xFF000001);
  IVeskObject* second = CreateFunPlugin(0xFF000001);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // Handing the object out adds no reference: after two requests the count is still 1, so this
  // AddRef gives 2. The Release below restores 1 for the tests that follow.
  EXPECT_EQ(first->AddRef(), 2) << "two handouts leave the count at 1";
  EXPECT_EQ(first->Release(), 1);
}

TEST(Factory, EveryPolicyRequestMakesAnIndependentObject) {
  IVeskObject* a = CreateFunPlugin(0x201C5);
  IVeskObject* b = CreateFunPlugin(0x201C5);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Setting the id on one object must leave the other at its initial -1, which shows they share no
  // id.
  a->SetObjectId(7);
  EXPECT_EQ(b->GetObjectId(), -1);
  EXPECT_EQ(a->Release(), 0);
  EXPECT_EQ(b->Release(), 0);
}

TEST(PluginObject, GivesTheFixedAnswers) {
  // The cast comes before the null check, which still works because a static_cast of a null
  // pointer stays null.
  auto* object = static_cast<Cdomainfun*>(AsPlugin(CreateFunPlugin(0x201C5)));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetObjectId(), -1);
  EXPECT_EQ(object->GetPluginId(), -1);
  EXPECT_EQ(object->QueryReserved(), 0);
  EXPECT_EQ(object->GetReservedWord(), 0u);
  EXPECT_EQ(object->ReservedCall(1, 2, 3, 4), 0);
  EXPECT_EQ(object->ReservedExtCall(1, 2, 3, 4, 5), 0);
  EXPECT_EQ(object->ReservedCheck(9), 1);
  EXPECT_STREQ(object->GetNarrowText(), "");
  EXPECT_EQ(object->GetPolicyFunctionId(), 0);
  EXPECT_EQ(object->GetPolicyIdText()[0], 0);

  // Starting at 55 makes the written 0 visible. A null out pointer is accepted and gives the same
  // answer, 4.
  int32_t out = 55;
  EXPECT_EQ(object->QueryReservedOut(3, &out), 4);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(object->QueryReservedOut(3, nullptr), 4);

  int value = 0;
  EXPECT_EQ(object->SetHostValue(nullptr), 1);
  EXPECT_EQ(object->SetHostValue(&value), 0);

  // Both id getters follow this one setter; before it, both answered -1.
  object->SetObjectId(0x201C501);
  EXPECT_EQ(object->GetObjectId(), 0x201C501);
  EXPECT_EQ(object->GetPluginId(), 0x201C501);
  EXPECT_EQ(object->HandleMessage(nullptr), 5);
  EXPECT_EQ(object->Release(), 0);
}

TEST(PluginObject, CountsReferencesAndEndsOnTheLastRelease) {
  IVeskObject* object = CreateFunPlugin(0x201C5);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->AddRef(), 2);
  EXPECT_EQ(object->Release(), 1);
  EXPECT_EQ(object->GetObjectId(), -1) << "still usable";
  EXPECT_EQ(object->Release(), 0);
}

TEST(BusHandover, KeepsTheProcessWideObjectAliveThroughEveryRelease) {
  IVeskObject* handover = CreateFunPlugin(0xFF000001);
  // A release at count 1 answers 1 again instead of 0, so a host that releases too often cannot
  // end this object.
  EXPECT_EQ(handover->Release(), 1);
  EXPECT_EQ(handover->Release(), 1);
  EXPECT_EQ(handover->AddRef(), 2);
  EXPECT_EQ(handover->Release(), 1);
  EXPECT_EQ(handover->GetObjectId(), -1);
}

// Answers 0 and records nothing, so calls routed here leave the recorder empty.
int ORVEL_CDECL OtherBus(int, ...) {
  return 0;
}

TEST(BusHandover, StoresTheFunctionAndIgnoresNull) {
  auto& recorder = testing::RecordingBusFunction::Instance();
  IVeskObject* handover = CreateFunPlugin(0xFF000001);
  handover->SetMainBusCall(&OtherBus);
  handover->SetMainBusCall(testing::RecordingBusFunction::Function);
  // Null must not replace the stored function; otherwise the calls below would never reach the
  // recorder.
  handover->SetMainBusCall(nullptr);
  recorder.Clear();

  // Log makes two bus calls, first asking whether the level is wanted and then sending the line;
  // Notify makes the third. The -2 is formatted as unsigned 32-bit: 4294967296 - 2 = 4294967294.
  ProcessBus().Log(ORVEL_HERE, kDetailLevel, u"line-%s-%u", u"text", -2);
  EXPECT_EQ(ProcessBus().Notify(768, 4, nullptr, 0), 0);

  const auto calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].code, 0x700003);
  EXPECT_EQ(calls[0].moduleId, 0x201C501);
  EXPECT_EQ(calls[0].level, 0x10001u);
  EXPECT_EQ(calls[1].code, 0x700002);
  EXPECT_EQ(calls[1].file, ".\\tests\\native\\plugin_objects_test.cpp");
  EXPECT_GT(calls[1].line, 0);
  EXPECT_EQ(calls[1].text, u"line-text-4294967294");
  EXPECT_EQ(calls[2].code, 259);
  EXPECT_EQ(calls[2].values[0], 768);
  EXPECT_EQ(calls[2].values[1], 4);
  EXPECT_EQ(calls[2].values[2], 0);
  EXPECT_EQ(calls[2].values[3], 0);

  // A policy object hands the bus function over with the same effect.
  IVeskObject* policy = CreateFunPlugin(0x201C5);
  policy->SetMainBusCall(&OtherBus);
  recorder.Clear();
  ProcessBus().Log(ORVEL_HERE, kDetailLevel, u"dropped");
  EXPECT_TRUE(recorder.Calls().empty());
  // Puts the recorder back, since the stored function outlives both this object and the test.
  policy->SetMainBusCall(testing::RecordingBusFunction::Function);
  policy->Release();
}

TEST(BusHandover, WritesNoLineTheHostDoesNotWant) {
  auto& recorder = testing::RecordingBusFunction::Instance();
  // Stores the function directly, so the test does not depend on what an earlier one left behind.
  StoreBusFunction(testing::RecordingBusFunction::Function);
  recorder.Clear();
  recorder.logEnabled = false;
  ProcessBus().Log(ORVEL_HERE, kLifecycleLevel, u"quiet");
  // The recorder is a shared instance, so the refusal must not leak into other tests. Only the
  // question about the level was sent, hence one call.
  recorder.logEnabled = true;
  const auto calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 0x700003);
  EXPECT_EQ(calls[0].level, 0x10000u);
}

}  // namespace
}  // namespace orvel
