// The thread and diagnostics interfaces' contracts: a thread runs its body on its own, a stop event is
// manual-reset, and the system's messages come without the line break the system ends them with.
#include <gtest/gtest.h>

#include "tests/contracts/contract_text.h"
#include "tests/contracts/contract_world.h"

namespace orvel::contracts {

void CheckThreads(platform::Threads& threads) {
  platform::Result<std::unique_ptr<platform::StopEvent>> created = threads.CreateStopEvent();
  ASSERT_EQ(Outcome(created), "ok");
  std::unique_ptr<platform::StopEvent> release = std::move(*created);
  created = threads.CreateStopEvent();
  ASSERT_EQ(Outcome(created), "ok");
  std::unique_ptr<platform::StopEvent> stopped = std::move(*created);
  EXPECT_FALSE(release->WaitFor(0)) << "a new event is not signalled";

  bool ranOnItsOwnThread = false;
  platform::Thread* self = nullptr;
  platform::Result<std::unique_ptr<platform::Thread>> started = threads.StartThread([&] {
    EXPECT_TRUE(release->WaitFor(60000));
    ranOnItsOwnThread = self != nullptr && self->IsCurrent();
    stopped->Signal();
  });
  ASSERT_EQ(Outcome(started), "ok");
  self = started->get();
  EXPECT_FALSE((*started)->IsCurrent());
  EXPECT_FALSE((*started)->WaitForExit(50)) << "the thread waits for its release";
  release->Signal();
  EXPECT_TRUE((*started)->WaitForExit(60000));
  EXPECT_TRUE(ranOnItsOwnThread);
  // Manual reset: a signalled event stays signalled for every later wait.
  EXPECT_TRUE(stopped->WaitFor(0));
  EXPECT_TRUE(stopped->WaitFor(0));
  EXPECT_TRUE((*started)->WaitForExit(0)) << "an ended thread stays ended";
}

void CheckDiagnostics(platform::Diagnostics& diagnostics) {
  diagnostics.DebugOutput("orvel contract: the debugger channel takes a line\n");
  for (const uint32_t code : {2u, 3u, 5u, 126u, 127u, 193u}) {
    const std::u16string message = diagnostics.ErrorMessage(code);
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_EQ(message.find_first_of(u"\r\n"), std::u16string::npos) << code;
  }
  EXPECT_EQ(diagnostics.ErrorMessage(0x2A3B4C5D), u"") << "a number the system has no message for";
}

}  // namespace orvel::contracts
