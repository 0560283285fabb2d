// Loading and freeing the real orvel.dll (a test build with a short wait step and the exception probe)
// again and again in one process, as an agent does that restarts its policy plug-in: each round loads the
// module, creates a policy object, runs one whole cycle to its notification, throws and catches an
// exception inside the module, closes, releases and frees the module. A thousand rounds must leave no
// handle, no heap block, no thread-local slot and no address space of the module's behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/win32/agent_layout.h"
#include "tools/host_support/bus_call.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

using namespace hostview;
using sim::MessageBuilder;
using sim::ScriptedMessage;

constexpr int kRounds = 1000;
constexpr int kWarmUpRounds = 3;
// The registration double numbers its files by trying names from 1 up; emptying its folder now and then
// keeps a round's cost from growing with the rounds before it.
constexpr int kRoundsPerReset = 50;
constexpr size_t kSystemBlocks = 16;
constexpr size_t kSystemBytes = 4096;

// The bus of the host: counts notifications and signals the one a round waits for. It allocates nothing,
// so that the test's own heap stays as it was between the measurements.
HANDLE notified = nullptr;

int Receive(const sim::BusCall& call) {
  if (call.code == sim::kBusNotify)
    SetEvent(notified);
  return 0;
}

// What the process holds at one moment.
struct Holdings {
  uintptr_t nextHandle = 0;
  // Open handles by value / 4; not on the heap, which is being counted.
  std::bitset<16384> handles;
  size_t heapBlocks = 0;
  size_t heapBytes = 0;
  size_t addressSpace = 0;  // reserved or committed, in bytes
  DWORD nextTlsSlot = 0;
};

// The slot the system gives the next TlsAlloc (the lowest free one): a slot left allocated takes it.
DWORD NextTlsSlot() {
  const DWORD slot = TlsAlloc();
  TlsFree(slot);
  return slot;
}

// The value the system gives the next handle: a handle left open takes a value that is not free again.
uintptr_t NextHandleValue() {
  HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const uintptr_t value = reinterpret_cast<uintptr_t>(probe);
  CloseHandle(probe);
  return value;
}

// Which of the handle values are open.
void FindOpenHandles(Holdings& holdings) {
  for (size_t index = 1; index < holdings.handles.size(); ++index) {
    DWORD flags = 0;
    holdings.handles[index] = GetHandleInformation(reinterpret_cast<HANDLE>(index * 4), &flags) != FALSE;
  }
}

// The kind of object behind a handle, as the system names it ("Event", "Thread", "Semaphore").
std::string KindOf(uintptr_t value) {
  using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  alignas(8) unsigned char buffer[512] = {};
  constexpr int kObjectTypeInformation = 2;
  if (query == nullptr ||
      query(reinterpret_cast<HANDLE>(value), kObjectTypeInformation, buffer, sizeof buffer, nullptr) != 0)
    return "?";
  // The information begins with the type's name as a counted UTF-16 string.
  struct CountedText {
    USHORT length;
    USHORT capacity;
    const wchar_t* text;
  };
  const auto* name = reinterpret_cast<const CountedText*>(buffer);
  return std::string(name->text, name->text + name->length / sizeof(wchar_t));
}

// Busy blocks of every heap of the process (the C runtime's among them), walked with each heap locked.
void CountHeaps(Holdings& holdings) {
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap))
      continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        ++holdings.heapBlocks;
        holdings.heapBytes += entry.cbData;
      }
    }
    HeapUnlock(heap);
  }
}

// Address space in use, reserved or committed, over the whole user range.
size_t AddressSpaceInUse(const void* moduleBase, bool* moduleRangeInUse) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  size_t inUse = 0;
  const auto* at = static_cast<const char*>(system.lpMinimumApplicationAddress);
  MEMORY_BASIC_INFORMATION region{};
  while (at < system.lpMaximumApplicationAddress &&
         VirtualQuery(at, &region, sizeof region) == sizeof region) {
    if (region.State != MEM_FREE) {
      inUse += region.RegionSize;
      if (moduleRangeInUse != nullptr && region.AllocationBase == moduleBase)
        *moduleRangeInUse = true;
    }
    at = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  }
  return inUse;
}

Holdings Measure() {
  Holdings holdings;
  holdings.nextHandle = NextHandleValue();
  holdings.nextTlsSlot = NextTlsSlot();
  FindOpenHandles(holdings);
  CountHeaps(holdings);
  holdings.addressSpace = AddressSpaceInUse(nullptr, nullptr);
  return holdings;
}

int32_t Send(void* object, const MessageBuilder& builder) {
  ScriptedMessage message(builder.Script());
  return Call<int32_t>(object, kHandleMessage, static_cast<void*>(message.AsHostMessage()));
}

// A policy whose checksum changes every round, so that every round's cycle registers and notifies. The
// domain-account mode: the user-lookup library of the employee-number mode is kept loaded for the rest of
// the process once a module loaded it, with the 8-byte object that holds it.
MessageBuilder Execute(int round) {
  const std::string crc = "C" + std::to_string(round);
  return MessageBuilder::Execute()
      .FunctionId(1)
      .Attribute(u"plcId", u"P-1")
      .Attribute(u"plcCRC", std::u16string(crc.begin(), crc.end()))
      .Attribute(u"state", u"enabled")
      .Parameter(u"cycleTime", u"60")
      .Parameter(u"forcetime", u"2")
      .Parameter(u"registtype", u"1")
      .Parameter(u"name", u"1");
}

class Unload : public ::testing::Test {
 protected:
  void SetUp() override {
    GetDesktopWindow();  // keeps Wine's explorer.exe, the console user's shell, alive for the account mode
    notified = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(layout_.Ready()) << "ORVEL_DLL, KELM_DOUBLE and NAX_DOUBLE name the libraries";
    // The agent's libraries stay loaded for the whole test, as in an agent that holds them itself: the
    // doubles are built with the same toolchain, and what their own load and unload cost is not the
    // plug-in's.
    registration_.reset(LoadLibraryW(layout_.RegistLibraryPath().c_str()));
    userLookup_.reset(LoadLibraryW(layout_.UserLookupLibraryPath().c_str()));
    ASSERT_TRUE(registration_ && userLookup_);
    ResetLayout();
  }
  void TearDown() override { CloseHandle(notified); }

  void ResetLayout() {
    layout_.Reset();
    layout_.ScriptRegistration(L"answer", L"{\"user\":{\"name\":\"A\"}}");
  }

  // One round; false (with the step in `problem`) when the module did not load, notify or leave.
  bool Round(int round, std::string& problem) {
    ResetEvent(notified);
    sim::LoadedPlugin plugin(layout_.PluginPath(), &sim::BusFunctionOf<Receive>);
    if (!plugin.Ready()) {
      problem = plugin.Problem();
      return false;
    }
    const auto probe = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(GetProcAddress(plugin.Module(), "OrvelProbeThrowAndCatch")));
    void* object = plugin.Create(0x201C5);
    if (object == nullptr || probe == nullptr) {
      problem = "no policy object or no exception probe";
      return false;
    }
    Send(object, MessageBuilder::Open());
    Send(object, Execute(round));
    const bool cycled = WaitForSingleObject(notified, 20000) == WAIT_OBJECT_0;
    const bool caught = probe() == 1;
    Send(object, MessageBuilder::Close());
    Call<int32_t>(object, kRelease);
    const void* base = plugin.Base();
    plugin.Unload();
    bool stillMapped = false;
    AddressSpaceInUse(base, &stillMapped);
    if (!cycled || !caught || stillMapped) {
      problem = !cycled   ? "no notification"
                : !caught ? "the probe's exception was not caught"
                          : "the module stayed mapped";
      return false;
    }
    return true;
  }

  testing::AgentLayout layout_{testing::SourcesFromEnvironment()};
  platform::win32::UniqueModule registration_;
  platform::win32::UniqueModule userLookup_;
};

TEST_F(Unload, AThousandRoundsLeaveNoHandleHeapBlockOrAddressSpaceBehind) {
  std::string problem;
  for (int round = 0; round < kWarmUpRounds; ++round)
    ASSERT_TRUE(Round(round, problem)) << "warm-up round " << round << ": " << problem;
  ResetLayout();
  const Holdings before = Measure();

  for (int round = kWarmUpRounds; round < kWarmUpRounds + kRounds; ++round) {
    ASSERT_TRUE(Round(round, problem)) << "round " << round << ": " << problem;
    if (round % kRoundsPerReset == 0)
      ResetLayout();
  }
  ResetLayout();
  const Holdings after = Measure();

  std::map<std::string, int> kinds;
  for (size_t index = 1; index < after.handles.size(); ++index) {
    if (after.handles[index] && !before.handles[index])
      ++kinds[KindOf(index * 4)];
  }
  std::string left;
  for (const auto& [kind, count] : kinds)
    left += " " + std::to_string(count) + " " + kind;
  std::printf(
      "unload: after %d rounds: next handle %#x -> %#x, heap %zu blocks/%zu bytes -> %zu/%zu, "
      "address space %zu -> %zu KiB\n",
      kRounds, static_cast<unsigned>(before.nextHandle), static_cast<unsigned>(after.nextHandle),
      before.heapBlocks, before.heapBytes, after.heapBlocks, after.heapBytes, before.addressSpace / 1024,
      after.addressSpace / 1024);
  std::fflush(stdout);
  EXPECT_EQ(after.nextHandle, before.nextHandle) << "handles left open:" << left;
  EXPECT_EQ(after.nextTlsSlot, before.nextTlsSlot) << "a thread-local slot stayed allocated";
  // The system's own lazily made blocks (Wine's profile cache and loader among them) may add a few once;
  // a block left by every round would add a thousand.
  EXPECT_LE(after.heapBlocks, before.heapBlocks + kSystemBlocks);
  EXPECT_LE(after.heapBytes, before.heapBytes + kSystemBytes);
  EXPECT_EQ(after.addressSpace, before.addressSpace);
}

}  // namespace
}  // namespace orvel
