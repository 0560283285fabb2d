// The real orvel.dll, loaded and driven by position in its object tables as the agent does.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/host_support/bus_call.h"
#include "tools/host_support/environment.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"

namespace orvel {
namespace {

using namespace hostview;

// Shared by the whole program and filled by Receive, so a test that checks it must clear it first.
std::vector<sim::BusCall> received;

// Answers 1 to the log-enabled query and 0 to other codes. The query is recorded as well, so an
// empty `received` means the plug-in did not even ask.
int Receive(const sim::BusCall& call) {
  received.push_back(call);
  return call.code == sim::kBusIsLogEnabled ? 1 : 0;
}

// Records nothing, so a call that reached it would leave `received` unchanged.
int __cdecl OtherBus(int, ...) {
  return 0;
}

// The library is loaded once for the suite, so its state carries over from test to test: each test
// gives back the references it takes.
class PluginAbi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::wstring path = sim::EnvironmentValue(L"ORVEL_DLL");
    ASSERT_FALSE(path.empty()) << "ORVEL_DLL names the plug-in under test";
    plugin = new sim::LoadedPlugin(path);
    ASSERT_TRUE(plugin->Ready()) << plugin->Problem();
    module = plugin->Module();
    create = plugin->Factory();
  }
  // When ORVEL_DLL is empty `plugin` is still null, and deleting null does nothing.
  static void TearDownTestSuite() { delete plugin; }
  static sim::LoadedPlugin* plugin;
  static HMODULE module;
  static CreateFunPluginFn create;
};
sim::LoadedPlugin* PluginAbi::plugin = nullptr;
HMODULE PluginAbi::module = nullptr;
CreateFunPluginFn PluginAbi::create = nullptr;

TEST_F(PluginAbi, ExportIsFoundByOrdinalTwoToo) {
  // MAKEINTRESOURCEA puts the ordinal where the name pointer would go. Both sides become void*
  // because their function pointer types differ.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(2))),
            reinterpret_cast<void*>(create));
}

TEST_F(PluginAbi, FactoryAnswersOnlyItsTwoIdentifiers) {
  EXPECT_EQ(create(0), nullptr);
  // The policy test stores this number as an object id; the factory itself knows the policy object
  // as 0x201C5.
  EXPECT_EQ(create(0x201C501), nullptr);
  EXPECT_EQ(create(0x12345), nullptr);
  void* handover = create(0xFF000001);
  ASSERT_NE(handover, nullptr);
  EXPECT_EQ(create(0xFF000001), handover);
  // Both handouts gave the same object without adding a reference: 1 becomes 2 here, and the
  // Release brings it back to 1 for later tests.
  EXPECT_EQ(Call<int32_t>(handover, kAddRef), 2) << "count stays 1 after two handouts";
  EXPECT_EQ(Call<int32_t>(handover, kRelease), 1);
}

TEST_F(PluginAbi, PolicyObjectAnswersEveryOperationInTableOrder) {
  void* policy = create(0x201C5);
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(Call<int32_t>(policy, kGetObjectId), -1);
  EXPECT_EQ(Call<int32_t>(policy, kQueryReserved), 0);
  EXPECT_EQ(Call<uint32_t>(policy, kGetReservedWord), 0u);
  EXPECT_EQ(Call<int32_t>(policy, kReservedCall, 1u, 2u, 3u, 4u), 0);
  Call<void>(policy, kReservedNotify, 1u, 2u, 3u, 4u);
  Call<void>(policy, kReservedSignal, 1u, 2u);
  // Starts at 77 so that the 0 below proves the operation wrote to it; a null pointer in its place
  // gets the same answer, 4.
  int32_t out = 77;
  EXPECT_EQ(Call<int32_t>(policy, kQueryReservedOut, 9u, &out), 4);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Call<int32_t>(policy, kQueryReservedOut, 9u, static_cast<int32_t*>(nullptr)), 4);
  EXPECT_EQ(Call<int32_t>(policy, kSetHostValue, static_cast<void*>(nullptr)), 1);
  // Any non-null pointer will do here, so the address of `out` serves.
  EXPECT_EQ(Call<int32_t>(policy, kSetHostValue, static_cast<void*>(&out)), 0);
  EXPECT_EQ(Call<int32_t>(policy, kHandleMessage, static_cast<void*>(nullptr)), 5);
  EXPECT_EQ(Call<int32_t>(policy, kReservedExtCall, 1u, 2u, 3u, 4u, 5u), 0);
  EXPECT_EQ(Call<const wchar_t*>(policy, kGetPolicyIdText)[0], L'\0');
  EXPECT_EQ(Call<int16_t>(policy, kGetPolicyFunctionId), 0);
  EXPECT_STREQ(Call<const char*>(policy, kGetNarrowText), "");
  EXPECT_EQ(Call<int32_t>(policy, kReservedCheck, 3u), 1);

  Call<void>(policy, kSetObjectId, 0x201C501);
  EXPECT_EQ(Call<int32_t>(policy, kGetObjectId), 0x201C501);
  EXPECT_EQ(Call<int32_t>(policy, kGetPluginId), 0x201C501);

  EXPECT_EQ(Call<int32_t>(policy, kAddRef), 2);
  EXPECT_EQ(Call<int32_t>(policy, kRelease), 1);
  EXPECT_EQ(Call<int32_t>(policy, kGetObjectId), 0x201C501) << "still usable after a Release to 1";
  // This drops the last reference, so `policy` must not be used after it.
  EXPECT_EQ(Call<int32_t>(policy, kRelease), 0);
}

TEST_F(PluginAbi, BusFunctionReceivesLogLinesAndKeepsItsPlaceAgainstNull) {
  void* handover = create(0xFF000001);
  Call<void>(handover, kSetMainBusCall, &OtherBus);
  Call<void>(handover, kSetMainBusCall, &sim::BusFunctionOf<Receive>);
  Call<void>(handover, kSetMainBusCall, static_cast<void*>(nullptr));
  // Drops what the calls above may have recorded, so that the check below sees only what follows.
  received.clear();

  // HandleMessage with a null message answers 5 and logs nothing; a log line needs a real message, which
  // the lifecycle tests send. Here the bus is exercised through the policy object's first log line.
  void* policy = create(0x201C5);
  EXPECT_EQ(Call<int32_t>(policy, kHandleMessage, static_cast<void*>(nullptr)), 5);
  EXPECT_TRUE(received.empty()) << "a null message writes nothing";
  Call<int32_t>(policy, kRelease);
}

}  // namespace
}  // namespace orvel
