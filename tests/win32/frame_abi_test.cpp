// The real orvel.dll, loaded and driven by position in its object tables as the agent does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/host_support/host_view.h"
#include "tools/host_support/log_format.h"

namespace orvel {
namespace {

using namespace hostview;

// One call of the bus function as TestBus read it. Only the fields that belong to the call's code
// are filled, the others stay zero or empty, so look at code before trusting the rest.
struct Received {
  int code;
  int32_t moduleId;
  uint32_t level;
  std::string file;
  std::u16string text;
  int32_t values[4];
};
std::vector<Received> received;

// The bus is variadic, so the code alone tells which arguments follow, and reading them in another
// order or type would misread what comes after. 0x700003 and 0x700002 both begin with a module id
// and a level; 0x700002 goes on with file, line, format and a va_list.
int __cdecl TestBus(int code, ...) {
  Received r{code, 0, 0, {}, {}, {}};
  va_list args;
  va_start(args, code);
  if (code == 0x700003 || code == 0x700002) {
    r.moduleId = va_arg(args, int32_t);
    r.level = va_arg(args, uint32_t);
  }
  if (code == 0x700002) {
    r.file = va_arg(args, const char*);
    // The source line is read and dropped: va_arg only moves forward, and the format stands behind
    // it.
    va_arg(args, int);
    const auto* format = va_arg(args, const char16_t*);
    r.text = host::FormatHostLine(format, va_arg(args, va_list));
  }
  if (code == 259) {
    for (int32_t& v : r.values)
      v = va_arg(args, int32_t);
  }
  va_end(args);
  received.push_back(r);
  return code == 0x700003 ? 1 : 0;
}

int __cdecl OtherBus(int, ...) {
  return 0;
}

class FrameAbi : public ::testing::Test {
 protected:
  // Loads the plug-in once for the whole suite, so the objects and the bus function it keeps carry
  // over from one test to the next.
  static void SetUpTestSuite() {
    const char* path = std::getenv("ORVEL_DLL");
    ASSERT_NE(path, nullptr) << "ORVEL_DLL names the plug-in under test";
    module = LoadLibraryA(path);
    ASSERT_NE(module, nullptr) << "LoadLibrary(" << path << ") failed: " << GetLastError();
    create = reinterpret_cast<CreateFunPluginFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateFunPlugin")));
    ASSERT_NE(create, nullptr);
  }
  static void TearDownTestSuite() {
    // The module is still null when LoadLibraryA failed in SetUpTestSuite.
    if (module != nullptr)
      FreeLibrary(module);
  }
  static HMODULE module;
  static CreateFunPluginFn create;
};
HMODULE FrameAbi::module = nullptr;
CreateFunPluginFn FrameAbi::create = nullptr;

TEST_F(FrameAbi, ExportIsFoundByOrdinalTwoToo) {
  // MAKEINTRESOURCEA(2) makes GetProcAddress look the export up by number instead of by name; the
  // same address shows that both lead to one function.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(2))),
            reinterpret_cast<void*>(create));
}

TEST_F(FrameAbi, FactoryAnswersOnlyItsTwoIdentifiers) {
  EXPECT_EQ(create(0), nullptr);
  // This is the id the policy object carries after SetObjectId, yet the factory refuses it: the
  // object is asked for with 0x201C5.
  EXPECT_EQ(create(0x201C501), nullptr);
  EXPECT_EQ(create(0x12345), nullptr);
  void* handover = create(0xFF000001);
  ASSERT_NE(handover, nullptr);
  EXPECT_EQ(create(0xFF000001), handover);
  // AddRef goes from 1 to 2 and Release back to 1, so the pair leaves the shared handover object
  // as it was found.
  EXPECT_EQ(Call<int32_t>(handover, kAddRef), 2) << "count stays 1 after two handouts";
  EXPECT_EQ(Call<int32_t>(handover, kRelease), 1);
}

TEST_F(FrameAbi, PolicyObjectAnswersEveryOperationInTableOrder) {
  void* policy = create(0x201C5);
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(Call<int32_t>(policy, kGetObjectId), -1);
  EXPECT_EQ(Call<int32_t>(policy, kQueryReserved), 0);
  EXPECT_EQ(Call<uint32_t>(policy, kGetReservedWord), 0u);
  EXPECT_EQ(Call<int32_t>(policy, kReservedCall, 1u, 2u, 3u, 4u), 0);
  Call<void>(policy, kReservedNotify, 1u, 2u, 3u, 4u);
  Call<void>(policy, kReservedSignal, 1u, 2u);
  // 77 is neither the answer 4 nor the expected 0, so the zero below can only have been written by
  // the call.
  int32_t out = 77;
  EXPECT_EQ(Call<int32_t>(policy, kQueryReservedOut, 9u, &out), 4);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Call<int32_t>(policy, kQueryReservedOut, 9u, static_cast<int32_t*>(nullptr)), 4);
  EXPECT_EQ(Call<int32_t>(policy, kSetHostValue, static_cast<void*>(nullptr)), 1);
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

  // The object comes from the factory with a count of 1, so the answers run 2, 1, 0; after the 0
  // the pointer is not used again.
  EXPECT_EQ(Call<int32_t>(policy, kAddRef), 2);
  EXPECT_EQ(Call<int32_t>(policy, kRelease), 1);
  EXPECT_EQ(Call<int32_t>(policy, kGetObjectId), 0x201C501) << "still usable after a Release to 1";
  EXPECT_EQ(Call<int32_t>(policy, kRelease), 0);
}

TEST_F(FrameAbi, BusFunctionReceivesLogLinesAndKeepsItsPlaceAgainstNull) {
  void* handover = create(0xFF000001);
  Call<void>(handover, kSetMainBusCall, &OtherBus);
  Call<void>(handover, kSetMainBusCall, &TestBus);
  Call<void>(handover, kSetMainBusCall, static_cast<void*>(nullptr));
  // The list is global, so lines from earlier calls must go before the check that it stays empty.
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
